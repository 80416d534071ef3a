// Strict and lenient code page conversions, and the UTF-8 codec behind 65001.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {
namespace {

// Whether the system converts GB18030 (code page 54936). Windows and the
// POSIX backend do; Wine has no table for it and refuses the code page with
// error 87.
bool SystemHasGb18030() {
  // Just one error counts as a missing table. After any other failure the answer is still true, so
  // the tests run and show the problem instead of being skipped.
  std::uint32_t error = 0;
  return ToWide(kCpGb18030, "a", &error).has_value() || error != kErrorInvalidParameter;
}

constexpr const char* kNoGb18030 =
    "this system has no GB18030 table (code page 54936), as under Wine";

// A row with ok false leaves wide empty, and the test then checks the error code instead. The
// label names the row in failure messages.
struct WideCase {
  const char* label;
  std::uint32_t codePage;
  std::string narrow;
  bool ok;
  std::u16string wide;
};

TEST(TextTest, ToWideTable) {
  // The invalid UTF-8 rows each break a different rule: C0 AF spells "/" in two bytes where one is
  // enough, ED A0 80 would be the surrogate U+D800, F4 90 80 80 would be U+110000, and E4 B8 lacks
  // its third byte. The text around FF is written as two literals, because the b would otherwise
  // be read as a further digit of the hex escape.
  const WideCase cases[] = {
      {"ascii", kCpUtf8, "abc", true, u"abc"},
      {"chinese utf-8", kCpUtf8, "\xE4\xB8\xAD\xE6\x96\x87", true, u"\u4E2D\u6587"},
      {"astral utf-8", kCpUtf8, "\xF0\x9F\x8E\xAE", true, u"\U0001F3AE"},
      {"lone FF", kCpUtf8,
       "a\xFF"
       "b",
       false, u""},
      {"overlong slash", kCpUtf8, "\xC0\xAF", false, u""},
      {"encoded surrogate", kCpUtf8, "\xED\xA0\x80", false, u""},
      {"above U+10FFFF", kCpUtf8, "\xF4\x90\x80\x80", false, u""},
      {"cut sequence", kCpUtf8, "\xE4\xB8", false, u""},
      {"gbk", 936, "\xD6\xD0\xCE\xC4", true, u"\u4E2D\u6587"},
      {"gbk lone lead byte", 936, "\xD6", false, u""},
      {"gb18030 four bytes", kCpGb18030, "\x90\x30\x81\x30", true, u"\U00010000"},
      {"cp1252 euro", 1252, "\x80", true, u"\u20AC"},
  };
  const bool hasGb18030 = SystemHasGb18030();
  // Collects the labels of the rows left out, so that the skip message can name them.
  std::string skipped;
  for (const WideCase& c : cases) {
    if (c.codePage == kCpGb18030 && !hasGb18030) {
      skipped += std::string(" \"") + c.label + "\"";
      continue;
    }
    // Set to zero for every row, so an error left by an earlier row cannot pass for this one.
    std::uint32_t error = 0;
    auto wide = ToWide(c.codePage, c.narrow, &error);
    // Fatal, because the next step reads the value, which must not happen when there is none.
    ASSERT_EQ(wide.has_value(), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(*wide, c.wide) << c.label;
    } else {
      EXPECT_EQ(error, kErrorNoUnicodeTranslation) << c.label;
    }
  }
  // Stands after the loop because GTEST_SKIP leaves the test at once: placed earlier, it would
  // drop the rows that can run.
  if (!skipped.empty()) GTEST_SKIP() << kNoGb18030 << "; the other cases ran; not run:" << skipped;
}

// The counterpart of WideCase for the other direction. For a row that must fail, narrow is empty,
// which the check of the encoder relies on.
struct NarrowCase {
  const char* label;
  std::uint32_t codePage;
  std::u16string wide;
  bool ok;
  std::string narrow;
};

TEST(TextTest, ToNarrowTable) {
  const NarrowCase cases[] = {
      {"chinese utf-8", kCpUtf8, u"\u4E2D\u6587.exe", true, "\xE4\xB8\xAD\xE6\x96\x87.exe"},
      {"astral utf-8", kCpUtf8, u"\U0001F3AE", true, "\xF0\x9F\x8E\xAE"},
      {"unpaired high surrogate utf-8", kCpUtf8, std::u16string(1, char16_t{0xD800}), false, ""},
      {"unpaired low surrogate gb18030", kCpGb18030, std::u16string(u"a") + char16_t{0xDC00}, false,
       ""},
      {"gbk", 936, u"\u4E2D\u6587", true, "\xD6\xD0\xCE\xC4"},
      {"no mapping in gbk", 936, u"\U0001F3AE", false, ""},
      {"hangul in gbk", 936, u"\uD55C", false, ""},
      {"cp1252 has no CJK", 1252, u"\u4E2D", false, ""},
  };
  const bool hasGb18030 = SystemHasGb18030();
  std::string skipped;
  for (const NarrowCase& c : cases) {
    if (c.codePage == kCpGb18030 && !hasGb18030) {
      skipped += std::string(" \"") + c.label + "\"";
      continue;
    }
    std::uint32_t error = 0;
    auto narrow = ToNarrow(c.codePage, c.wide, &error);
    ASSERT_EQ(narrow.has_value(), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(*narrow, c.narrow) << c.label;
    } else {
      EXPECT_EQ(error, kErrorNoUnicodeTranslation) << c.label;
    }
    // The encoder appends the same bytes, and leaves what it appends to as
    // it was when the text has no narrow form.
    NarrowEncoder encoder(c.codePage);
    std::string appended = "N=";
    EXPECT_EQ(encoder.Append(c.wide, appended), c.ok) << c.label;
    // For the gbk row the result is "N=" and four bytes. For a row that fails, "N=" alone must
    // remain.
    EXPECT_EQ(appended, "N=" + (c.ok ? c.narrow : std::string())) << c.label;
  }
  if (!skipped.empty()) GTEST_SKIP() << kNoGb18030 << "; the other cases ran; not run:" << skipped;
}

// One encoder converts text after text as ToNarrow converts each: a text
// without a narrow form (also one whose first characters have one) leaves
// nothing behind for the ones after it, and characters met before convert
// as they did.
TEST(TextTest, NarrowEncoderConvertsTextAfterText) {
  // Texts that fail stand between texts that convert. In code page 936 the second one fails after
  // its "a" has already been converted, and that "a" must not show up in front of the next text.
  // The characters of the first and fourth come back later, to be converted a second time by the
  // same encoder. D83C followed by "a" is the first half of a pair without its second.
  const std::u16string texts[] = {u"\u4E2D",
                                  u"a\U0001F3AE",
                                  u"",
                                  u"\u6587",
                                  u"abc",
                                  u"\uD55C",
                                  u"\u4E2D\u6587\uD55C",
                                  std::u16string(1, char16_t{0xDC00}),
                                  std::u16string{char16_t{0xD83C}, u'a'},
                                  u"\u0080\u4E2D\u00E9",
                                  std::u16string(300, u'\u6587'),
                                  u"\u6587\u4E2D a"};
  std::vector<std::uint32_t> codePages = {936u, kCpUtf8, kCpAnsi, 1252u};
  // GB18030 gives four bytes for some characters of the first plane.
  if (SystemHasGb18030()) codePages.push_back(kCpGb18030);
  for (const std::uint32_t codePage : codePages) {
    // Made once per code page and used for all texts, so whatever it carries over from one text to
    // the next would show.
    NarrowEncoder encoder(codePage);
    std::string appended;
    std::string expected;
    for (const std::u16string& text : texts) {
      const std::optional<std::string> narrow = ToNarrow(codePage, text);
      EXPECT_EQ(encoder.Append(text, appended), narrow.has_value()) << codePage;
      // A text without a narrow form adds nothing here, as it must add nothing to the encoder's
      // output.
      expected += narrow.value_or(std::string());
    }
    EXPECT_EQ(appended, expected) << codePage;
  }
}

TEST(TextTest, Gb18030RoundTripsEveryPlane) {
  if (!SystemHasGb18030()) GTEST_SKIP() << kNoGb18030;
  // Mixes characters of the first plane with one above it and one near the very end of Unicode, so
  // forms of different lengths follow one another.
  std::u16string wide = u"\u4E2D\u00E9\u20AC\U0001F3AE\U0010FFFD abc";
  auto narrow = ToNarrow(kCpGb18030, wide);
  ASSERT_TRUE(narrow.has_value());
  auto back = ToWide(kCpGb18030, *narrow);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, wide);
}

TEST(TextTest, EmptyInGivesEmptyOut) {
  for (std::uint32_t cp : {kCpUtf8, kCpGb18030, kCpAnsi, 936u}) {
    // Compared with an empty string and not just tested for emptiness: a result without a value
    // would be unequal, so empty input has to count as a success.
    EXPECT_EQ(ToWide(cp, ""), std::u16string()) << cp;
    EXPECT_EQ(ToNarrow(cp, u""), std::string()) << cp;
  }
}

TEST(TextTest, AnsiCodePageFollowsTheMachine) {
  std::uint32_t ansi = AnsiCodePage();
  // kCpAnsi stands for the machine's own code page, and AnsiCodePage gives its number. Both ways
  // must agree, also on a machine whose page has no such character, where both have to fail.
  auto viaAnsi = ToNarrow(kCpAnsi, u"\u4E2D");
  auto viaNumber = ToNarrow(ansi, u"\u4E2D");
  ASSERT_EQ(viaAnsi.has_value(), viaNumber.has_value());
  if (viaAnsi) {
    EXPECT_EQ(*viaAnsi, *viaNumber);
  }
}

TEST(TextTest, LenientConversionsNeverFail) {
  // Unlike the strict forms, these put U+FFFD in the place of what is invalid and keep the text
  // around it. In UTF-8 that character is the three bytes EF BF BD.
  EXPECT_EQ(LenientToWide(kCpUtf8,
                          "a\xFF"
                          "b"),
            u"a\uFFFD"
            u"b");
  EXPECT_EQ(LenientToNarrow(kCpUtf8, std::u16string(u"a") + char16_t{0xD800}), "a\xEF\xBF\xBD");
  // The replacements in other code pages are the backend's own: see
  // text_posix_test.cpp and the Win32 backend's tests.
  EXPECT_EQ(LenientToNarrow(936, u"\u4E2D"), "\xD6\xD0");
  EXPECT_EQ(LenientToWide(936, "\xD6\xD0"), u"\u4E2D");
  EXPECT_FALSE(LenientToNarrow(936, u"a\U0001F3AE\u4E2D").empty());
  EXPECT_FALSE(LenientToWide(936, "\xD6\xD0\xFF").empty());
}

TEST(TextTest, LenientConversionsKeepEveryCharacter) {
  // The bytes expected for kCpAnsi below are those of code page 936, so with any other ANSI code
  // page the test stops here.
  ASSERT_EQ(AnsiCodePage(), 936u);
  EXPECT_EQ(Utf16ToUtf8Lenient(u"ab"), "ab");
  EXPECT_EQ(Utf16ToUtf8Lenient(u"\u4E2D\u6587"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(Utf16ToUtf8Lenient(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8Lenient(std::u16string(1, char16_t{0xD800}) + u"a"),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(LenientToNarrow(kCpAnsi, u"ab"), "ab");
  EXPECT_EQ(LenientToNarrow(kCpAnsi, u"\u4E2D\u6587"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(Utf8ToUtf16Lenient("a\xFF"
                               "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16Lenient("\xE4\xB8\xAD\xE6\x96\x87"), u"\u4E2D\u6587");
  EXPECT_EQ(LenientToWide(kCpAnsi, "\xD6\xD0\xCE\xC4"), u"\u4E2D\u6587");
  EXPECT_EQ(Utf8ToUtf16Lenient(""), u"");
  EXPECT_EQ(LenientToWide(kCpAnsi, ""), u"");
  EXPECT_EQ(Utf16ToUtf8Lenient(u""), "");
  EXPECT_EQ(LenientToNarrow(kCpAnsi, u""), "");
}

TEST(TextTest, LenientUtf8ReplacesEachMaximalSubpart) {
  // A cut three-byte sequence is one replacement, a stray continuation one more.
  EXPECT_EQ(Utf8ToUtf16Lenient("\xE4\xB8"
                               "x\x80"),
            u"\uFFFDx\uFFFD");
  // Three bytes that correctly begin a four-byte character are replaced together, by one U+FFFD.
  // C0 can begin no valid sequence, so in the next line it and AF are replaced one by one.
  EXPECT_EQ(Utf8ToUtf16Lenient("\xF0\x9F\x8E"), u"\uFFFD");
  EXPECT_EQ(Utf8ToUtf16Lenient("\xC0\xAF"), u"\uFFFD\uFFFD");
}

TEST(TextTest, Utf8CodecRoundTripsLongMixedText) {
  std::string text;
  // One round is 8 + 3 + 8 + 4 = 23 bytes. As 23 and 16 have no common factor, the longer
  // characters fall on every position within a 16-byte block in the course of the 1000 rounds.
  for (int i = 0; i < 1000; ++i)
    text +=
        "abcdefgh\xE4\xB8\xAD"
        "12345678\xF0\x9F\x8E\xAE";
  auto wide = Utf8ToUtf16Strict(text);
  ASSERT_TRUE(wide.has_value());
  EXPECT_TRUE(IsValidUtf8(text));
  // The invalid byte is the very last one, so the check has to go through the whole text to find
  // it.
  EXPECT_FALSE(IsValidUtf8(text + "\xFF"));
  EXPECT_EQ(Utf16ToUtf8Strict(*wide), text);
}

// Texts of whole 16-byte ASCII blocks that end exactly where their memory
// ends: the block loop must not look at the byte after the last block.
TEST(TextTest, Utf8DecodedIntoABufferReadsNothingPastTheText) {
  for (std::size_t size : {std::size_t{16}, std::size_t{32}, std::size_t{48}}) {
    // An array of exactly this size has no zero behind it, as a std::string would. A memory
    // checker can therefore report a read of even one byte too many.
    std::unique_ptr<char[]> bytes(new char[size]);
    std::fill_n(bytes.get(), size, 'a');
    char16_t out[260];
    const std::optional<std::size_t> length =
        Utf8ToUtf16Into(std::string_view(bytes.get(), size), out, 260);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, size);
    EXPECT_EQ(out[size], u'\0');
  }
}

// Decoding into a buffer gives what decoding to a string and storing that
// in a field of the same width gives: the text up to its first zero, cut
// without splitting a pair, and nothing at all for invalid UTF-8 anywhere.
TEST(TextTest, Utf8DecodedIntoABufferEqualsDecodedThenStored) {
  const std::string long16(40, 'x');
  // Texts with a zero inside are given with their length, because the literal alone would end at
  // the zero. "a", zero, FF has its invalid byte after the point where storing stops, and must be
  // refused all the same.
  const std::string cases[] = {
      "",
      "abc",
      "\xE4\xB8\xAD\xE6\x96\x87 text",
      long16,
      long16 + "\xE4\xB8\xAD",
      "ab\xF0\x9F\x8E\xAE",
      "abc\xF0\x9F\x8E\xAE",
      std::string("a\0b", 3),
      std::string("a\0\xFF", 3),
      "\xFF",
      "abc\xC0\xAF",
      "abcd\xE4\xB8",
      long16 + "\xED\xA0\x80",
  };
  for (const std::string& text : cases) {
    // A capacity includes the closing zero. Capacity 1 has room for nothing else, 3 to 5 cut
    // around the surrogate pairs, 17 cuts the 40 x to 16, and 64 holds every text whole.
    for (std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5},
                                 std::size_t{17}, std::size_t{64}}) {
      std::u16string expected(capacity, u'\0');
      const auto strict = Utf8ToUtf16Strict(text);
      if (strict) {
        std::u16string_view view(*strict);
        view = view.substr(0, view.find(u'\0'));
        std::size_t count = std::min(view.size(), capacity - 1);
        // Steps back when the cut would keep just the first half of a pair. "ab" and an astral
        // character are 4 units: at capacity 4 three would fit, but the third is a high surrogate,
        // so two are kept. At capacity 5 all four fit.
        if (count < view.size() && count > 0 && view[count - 1] >= 0xD800 &&
            view[count - 1] <= 0xDBFF) {
          --count;
        }
        expected.replace(0, count, view.substr(0, count));
      }
      // Filled with a mark other than zero, so a closing zero that was not written is noticed.
      std::u16string out(capacity, u'#');
      const std::optional<std::size_t> length = Utf8ToUtf16Into(text, out.data(), capacity);
      ASSERT_EQ(length.has_value(), strict.has_value()) << text << " in " << capacity;
      // Invalid text counts as length 0, and the check below then asks for a zero in the first
      // place: a failure, too, must leave an empty text in the buffer.
      const std::size_t stored = length.value_or(0);
      ASSERT_LT(stored, capacity);
      EXPECT_EQ(out[stored], u'\0');
      EXPECT_EQ(out.substr(0, stored), std::u16string_view(expected).substr(0, stored));
      // The comparison above covers just the stored length, so a result that is too short would
      // pass it. The expected text must end at the same place.
      EXPECT_EQ(expected[stored], u'\0') << text << " in " << capacity;
    }
  }
  char16_t none = u'#';
  // With capacity 0 nothing may be written, not even the closing zero, so the mark stays. The
  // result still tells valid text, with length 0, from invalid text, with no value.
  EXPECT_EQ(Utf8ToUtf16Into("abc", &none, 0), std::optional<std::size_t>(0));
  EXPECT_FALSE(Utf8ToUtf16Into("\xFF", &none, 0).has_value());
  EXPECT_EQ(none, u'#');
}

TEST(TextTest, AsciiCaseInsensitiveComparisons) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase("GameMenu64.EXE", "gamemenu64.exe"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("abc", "abcd"));
  // These are the two cases of one letter outside ASCII. They stay different, since letters beyond
  // A to Z are not folded.
  EXPECT_FALSE(EqualsIgnoreAsciiCase("\xC3\xA4", "\xC3\x84"));
  EXPECT_TRUE(StartsWithIgnoreAsciiCase("/LIST?x=1", "/list"));
  // A text shorter than the prefix does not match, though its characters agree as far as they go.
  EXPECT_FALSE(StartsWithIgnoreAsciiCase("/li", "/list"));
}

}  // namespace
}  // namespace tsb
