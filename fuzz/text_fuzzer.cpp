// Fuzzes the text code the answers rest on, checking that its parts agree:
// UTF-8 validation, strict decoding (also into a field's buffer) and
// encoding, the JSON writer (whose output parses back to the same text), the
// GBK round trip of the Chinese cafe machines and the names' encoder, and
// both web hot-page parsers.
#include <rapidjson/document.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "online/hot_games.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace {

constexpr std::uint32_t kCpGbk = 936;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Utf8Agrees(std::string_view text) {
  const bool valid = tsb::IsValidUtf8(text);
  const auto wide = tsb::Utf8ToUtf16Strict(text);
  Check(valid == wide.has_value());
  tsb::JsonWriter writer;
  writer.BeginArray();
  writer.Text(text);
  writer.EndArray();
  const tsb::JsonText json = writer.Finish();
  Check(valid != json.empty());
  if (!valid) return;
  const auto back = tsb::Utf16ToUtf8Strict(*wide);
  Check(back.has_value() && *back == text);
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  Check(!document.HasParseError() && document.IsArray() && document.Size() == 1 &&
        document[0].IsString());
  Check(std::string_view(document[0].GetString(), document[0].GetStringLength()) == text);
}

// Decoding into a buffer stores the strict decoding up to its first zero,
// cut without splitting a pair, for a buffer with room for the whole text
// (a field value's plain loop) and for one that cuts it (the drivers).
void Utf8IntoBufferAgrees(std::string_view text) {
  const auto wide = tsb::Utf8ToUtf16Strict(text);
  for (const std::size_t capacity : {text.size() + 1, text.size() / 2 + 1}) {
    std::vector<char16_t> out(capacity);
    const auto stored = tsb::Utf8ToUtf16Into(text, out.data(), capacity);
    Check(stored.has_value() == wide.has_value());
    if (!stored) {
      Check(out[0] == 0);
      continue;
    }
    const std::u16string_view whole = std::u16string_view(*wide).substr(0, wide->find(u'\0'));
    std::size_t expected = std::min(whole.size(), capacity - 1);
    if (expected < whole.size() && expected > 0 && tsb::IsHighSurrogateUnit(whole[expected - 1])) {
      --expected;
    }
    Check(*stored == expected && out[expected] == 0);
    Check(std::u16string_view(out.data(), expected) == whole.substr(0, expected));
  }
}

/// The UTF-16 text the bytes spell, two bytes a unit.
std::u16string UnitsOf(std::string_view bytes) {
  std::u16string wide(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                    static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return wide;
}

// Any UTF-16 text the bytes spell: the wide writer gives "" exactly for a
// text without a UTF-8 form, and otherwise what the narrow writer gives for
// that form.
void Utf16Agrees(const std::u16string& wide) {
  const auto utf8 = tsb::Utf16ToUtf8Strict(wide);
  tsb::JsonWriter writer;
  writer.BeginArray();
  Check(writer.WideText(wide) == utf8.has_value());
  writer.EndArray();
  const tsb::JsonText json = writer.Finish();
  if (!utf8) Check(json == "[\"\"]");
  if (utf8) {
    tsb::JsonWriter narrow;
    narrow.BeginArray();
    narrow.Text(*utf8);
    narrow.EndArray();
    Check(json == narrow.Finish());
    const auto again = tsb::Utf8ToUtf16Strict(*utf8);
    Check(again.has_value() && *again == wide);
  }
}

// GBK bytes that decode give a text whose encoding, when it has one,
// decodes to the same text.
void GbkRoundTrip(std::string_view bytes) {
  const auto wide = tsb::ToWide(kCpGbk, bytes);
  if (!wide) return;
  const auto narrow = tsb::ToNarrow(kCpGbk, *wide);
  if (!narrow) return;
  const auto again = tsb::ToWide(kCpGbk, *narrow);
  Check(again.has_value() && *again == *wide);
}

// The names' encoder gives any UTF-16 text what ToNarrow gives, also after
// a text without a GBK form.
void GbkEncoderAgrees(const std::u16string& wide) {
  const auto narrow = tsb::ToNarrow(kCpGbk, wide);
  tsb::NarrowEncoder encoder(kCpGbk);
  std::string appended;
  Check(encoder.Append(wide, appended) == narrow.has_value());
  Check(encoder.Append(u"\u4E2D", appended));
  Check(appended == narrow.value_or(std::string()) + "\xD6\xD0");
}

void HotPages(std::string_view page) {
  std::vector<std::string> ids;
  tsb::ParseIcafe8HotIds(page, ids);
  for (const std::string& id : ids) Check(tsb::IsValidUtf8(id));
  ids.clear();
  tsb::ScanCloudHotIds(page, ids);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Check(tsb::IsValidUtf8(ids[i]));
    for (std::size_t j = 0; j < i; ++j) Check(ids[i] != ids[j]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Utf8Agrees(text);
  Utf8IntoBufferAgrees(text);
  const std::u16string units = UnitsOf(text);
  Utf16Agrees(units);
  GbkEncoderAgrees(units);
  GbkRoundTrip(text);
  HotPages(text);
  return 0;
}
