// Reading the settings of section "TitleShelfBridge".
#include "core/settings.h"

#include "platform/profile.h"
#include "platform/text.h"

namespace tsb {

namespace {

// Each value is read as trimmed text and then goes through one of three converters: ASCII for
// hosts, a bounded number for numeric keys, or a narrow file name. ReadSettings starts from a
// default Settings and overwrites a field only when its converter gives a value. The exception is
// the cloud mask, which is assigned either way. A malformed value is dropped without any report to
// the caller.
constexpr std::u16string_view kSection = u"TitleShelfBridge";

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

/// Host names are ASCII; a value that is not gives the default.
std::optional<std::string> ReadAsciiValue(std::u16string_view iniPath, std::u16string_view key) {
  const std::u16string value = ReadSettingText(iniPath, key);
  if (value.empty()) return std::nullopt;
  std::string out;
  out.reserve(value.size());
  for (char16_t c : value) {
    // The range also shuts out the space, so "a b" is refused whole: Trim clears only the ends.
    if (c < 0x21 || c > 0x7E) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

std::u16string ReadSettingText(std::u16string_view iniPath, std::u16string_view key) {
  // Trim gives a view into the text just read, so the result is copied into a string that outlives
  // it.
  return std::u16string(Trim(ReadProfileString(iniPath, kSection, key)));
}

std::optional<std::uint32_t> ParseNumberSetting(std::u16string_view text, std::uint32_t maximum) {
  text = Trim(text);
  unsigned base = 10;
  // The prefix needs a digit after it: a bare "0x" stays decimal and fails at the "x".
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char16_t c : text) {
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = static_cast<unsigned>(c - u'0');
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = static_cast<unsigned>(c - u'a' + 10);
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = static_cast<unsigned>(c - u'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // Testing after each digit keeps the value within 32 bits, so the next multiplication cannot
    // overflow 64 bits however long the text is. With maximum 255, "256" goes 2, 25, 256 and is
    // refused at the last digit.
    if (value > maximum) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint8_t> ParseByteSetting(std::u16string_view text) {
  const std::optional<std::uint32_t> value = ParseNumberSetting(text, 0xFF);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

Settings ReadSettings(std::u16string_view iniPath) {
  Settings settings;
  if (auto v = ReadAsciiValue(iniPath, u"Icafe8ImageHost")) settings.iconUrls.icafe8ImageHost = *v;
  if (auto v = ReadAsciiValue(iniPath, u"SteamImageHost")) settings.iconUrls.steamImageHost = *v;
  if (auto v = ReadAsciiValue(iniPath, u"Icafe8ServiceHost")) {
    settings.online.icafe8ServiceHost = *v;
  }
  if (auto v = ReadAsciiValue(iniPath, u"CloudServiceHost")) settings.online.cloudServiceHost = *v;

  // The CA bundle is a file name that the HTTP library opens itself, so it
  // goes over in the code page of narrow file names.
  const std::u16string caBundle = ReadSettingText(iniPath, u"CaBundle");
  if (!caBundle.empty()) {
    if (auto narrow = ToNarrow(FileSystemCodePage(), caBundle)) settings.online.caBundle = *narrow;
  }

  // Assigned unconditionally, so a missing, malformed or over-255 value leaves nullopt here.
  settings.catalog.cloudMask = ParseByteSetting(ReadProfileString(iniPath, kSection, u"CloudMask"));
  if (auto days = ParseNumberSetting(ReadProfileString(iniPath, kSection, u"LogKeepDays"),
                                     kMaxLogKeepDays)) {
    settings.logKeepDays = *days;
  }
  return settings;
}

}  // namespace tsb
