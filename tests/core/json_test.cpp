// The streaming JSON writer: order, separators, escaping, UTF-8 rules, and
// its output against RapidJSON's writer for the same values.
#include "core/json.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/utf.h"

namespace tsb {
namespace {

// Checks JsonWriter mainly through its finished text. Calls come in document order and the writer
// adds the commas; Finish then gives the bytes, which are compared with an expected string, with
// RapidJSON's output or with a second JsonWriter. The methods differ on text they cannot encode:
// Text makes the whole result empty, TextIfValid leaves the element out, and WideText writes ""
// and returns false.
TEST(JsonWriterTest, WritesInCallOrderWithSeparators) {
  JsonWriter json;
  json.BeginObject();
  json.Key("code");
  json.Int(0);
  json.Key("msg");
  json.Text("OK");
  json.Key("data");
  json.BeginObject();
  json.Key("diskless");
  json.Text("nds");
  json.Key("list");
  json.BeginArray();
  json.Text("b");
  json.Text("a");
  json.BeginObject();
  json.Key("id");
  json.WideText(u"7");
  json.Key("n");
  // The smallest int is written as a difference because 2147483648 is too large for an int literal
  // before the minus applies.
  json.Int(-2147483647 - 1);
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.EndArray();
  json.EndObject();
  json.EndObject();
  EXPECT_EQ(json.Finish(),
            R"({"code":0,"msg":"OK","data":{"diskless":"nds","list":["b","a",{"id":"7","n":-2147483648},[]]}})");
}

TEST(JsonWriterTest, EscapesLikeTheAnswersAlwaysDid) {
  JsonWriter json;
  json.BeginObject();
  json.Key("t");
  json.Text("D:\\Games/\xE6\xB8\xB8\xE6\x88\x8F\"q\"\n");
  json.Key("nul");
  json.Text(std::string_view("a\0b", 3));
  json.Key("ctl");
  json.Text("\b\t\n\f\r\x01\x1F\x7F");
  json.Key("w");
  json.WideText(u"\\\"\u0001\u6E38/");
  json.Key("empty");
  // A default view has a null data pointer and still has to give "".
  json.Text(std::string_view());
  json.EndObject();
  EXPECT_EQ(json.Finish(),
            "{\"t\":\"D:\\\\Games/\xE6\xB8\xB8\xE6\x88\x8F\\\"q\\\"\\n\",\"nul\":\"a\\u0000b\","
            "\"ctl\":\"\\b\\t\\n\\f\\r\\u0001\\u001F\x7F\",\"w\":\"\\\\\\\"\\u0001\xE6\xB8\xB8/\","
            "\"empty\":\"\"}");
}

TEST(JsonWriterTest, InvalidUtf8MakesTheWholeTextEmpty) {
  // A byte that UTF-8 never uses, an overlong slash, an encoded surrogate and a character cut
  // short. The calls that follow the bad text must not bring the result back.
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "abc\xE6\xB8"}) {
    JsonWriter json(8);
    json.BeginObject();
    json.Key("list");
    json.BeginArray();
    json.Text(bad);
    json.EndArray();
    json.EndObject();
    EXPECT_EQ(json.Finish(), "") << bad;
  }
}

TEST(JsonWriterTest, TextIfValidLeavesOutWhatIsNotUtf8) {
  JsonWriter json;
  json.BeginArray();
  EXPECT_TRUE(json.TextIfValid("a"));
  EXPECT_FALSE(json.TextIfValid("\xFF"));
  // Bad bytes after a plain ASCII start leave nothing of the text behind.
  EXPECT_FALSE(json.TextIfValid("/TitleShelfBridge/Ico?id=\xC3"));
  EXPECT_TRUE(json.TextIfValid("b"));
  EXPECT_TRUE(json.TextIfValid("/TitleShelfBridge/Ico?diskless=eyoo&id={0A}"));
  EXPECT_TRUE(json.TextIfValid("C:\\\xE6\xB8\xB8\"\x01"));
  json.EndArray();
  EXPECT_EQ(json.Finish(),
            "[\"a\",\"b\",\"/TitleShelfBridge/Ico?diskless=eyoo&id={0A}\","
            "\"C:\\\\\xE6\xB8\xB8\\\"\\u0001\"]");
}

TEST(JsonWriterTest, WideTextWithoutUtf8FormIsWrittenEmpty) {
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  JsonWriter json;
  json.BeginArray();
  EXPECT_FALSE(json.WideText(std::u16string_view(lone, 3)));
  EXPECT_TRUE(json.WideText(u"\U0001F3AE"));
  json.EndArray();
  EXPECT_EQ(json.Finish(), "[\"\",\"\xF0\x9F\x8E\xAE\"]");
}

// A wide text is written as its UTF-8 form would be, whichever way it
// takes: short texts (one pass) and long ones, with escapes, two- and
// three-byte characters and surrogate pairs at the ends, at the short
// length and one unit past it; a lone surrogate anywhere gives the empty
// text.
TEST(JsonWriterTest, WideTextIsWrittenAsItsUtf8Form) {
  // The pieces include characters at the limits of the UTF-8 lengths: U+007F is the last of one
  // byte, U+07FF of two and U+FFFF of three, with U+0800 the first of three.
  const std::u16string kPieces[] = {u"a", u"\"", u"\\", u"\n", u"\u0001", u"\u007F",
                                    u"\u00E9", u"\u07FF", u"\u0800", u"\u6E38", u"\uFFFF",
                                    u"\U0001F3AE"};
  std::vector<std::u16string> texts;
  for (const std::u16string& piece : kPieces) {
    for (std::size_t length : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}}) {
      std::u16string text(length, u'x');
      // The filler makes the text `length` units long, or one more for the emoji, which takes two
      // units: at 63 it gives 64.
      texts.push_back(piece + text.substr(0, length - 1));
      texts.push_back(text.substr(0, length - 1) + piece);
    }
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{30}, std::size_t{63}, std::size_t{64}}) {
    std::u16string lone(65, u'y');
    // A low surrogate with no high one before it; the cut copy below ends right on it, so for 63
    // the copy has 64 units.
    lone[at] = 0xDC00;
    texts.push_back(lone);
    texts.push_back(lone.substr(0, at + 1));
  }
  for (const std::u16string& text : texts) {
    const std::optional<std::string> utf8 = Utf16ToUtf8Strict(text);
    JsonWriter wide;
    wide.BeginArray();
    EXPECT_EQ(wide.WideText(text), utf8.has_value());
    wide.EndArray();
    JsonWriter narrow;
    narrow.BeginArray();
    narrow.Text(utf8.value_or(""));
    narrow.EndArray();
    EXPECT_EQ(wide.Finish(), narrow.Finish()) << text.size();
  }
}

TEST(JsonWriterTest, GrowsPastTheRoomTakenUpFront) {
  JsonWriter json(1);
  json.BeginArray();
  std::string expected = "[";
  for (int i = 0; i < 500; ++i) {
    // Lengths run from 0 to 39 characters of three bytes each, so the 500 texts come to 28650
    // bytes, far past the room of 1.
    const std::u16string wide(static_cast<std::size_t>(i % 40), u'\u6E38');
    json.WideText(wide);
    if (i > 0) expected += ",";
    expected += "\"" + *Utf16ToUtf8Strict(wide) + "\"";
  }
  json.EndArray();
  expected += "]";
  EXPECT_EQ(json.Finish(), expected);
}

/// What RapidJSON's validating writer (the answers' writer before) gives for
/// an array of texts; empty when it refuses one.
std::string RapidJsonArray(const std::vector<std::string>& texts) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
      writer(buffer);
  writer.StartArray();
  for (const std::string& text : texts) {
    // One refused text gives up the whole array, as JsonWriter's Text does.
    if (!writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()))) return {};
  }
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

TEST(JsonWriterTest, SameBytesAsRapidJsonForEveryByteValue) {
  // Every single byte, then random mixtures of ASCII, escapes and UTF-8.
  std::vector<std::string> texts;
  // Stops at 0x7F because a byte from 0x80 up is not UTF-8 alone and would empty both results,
  // leaving nothing to compare.
  for (int c = 0; c < 0x80; ++c) texts.push_back(std::string(1, static_cast<char>(c)));
  std::mt19937 random(9);
  const char* const kPieces[] = {"a", "\"", "\\", "/", "\x01", "\x1F", "\n", "\xE6\xB8\xB8",
                                 "\xC3\xA9", "\xF0\x9F\x8E\xAE", "plain text ", "\x7F"};
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const std::size_t pieces = random() % 30;
    for (std::size_t k = 0; k < pieces; ++k) text += kPieces[random() % std::size(kPieces)];
    texts.push_back(text);
  }
  JsonWriter json;
  json.BeginArray();
  for (const std::string& text : texts) json.Text(text);
  json.EndArray();
  EXPECT_EQ(json.Finish(), RapidJsonArray(texts));
}

}  // namespace
}  // namespace tsb
