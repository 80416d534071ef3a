// Reading fbe.ini.
#include "tools/fbe/fbe_settings.h"

#include "platform/profile.h"
#include "platform/utf.h"
#include "tools/fbe/value_text.h"

namespace tsb::fbe {

namespace {

// Each setting is read as its own profile string, and an empty one leaves the default from
// FbeSettings in place. Providers and Charset are checked here, and an unusable value ends the
// read with a message. The library path and the table and column names pass through unchecked;
// ChooseMapping later compares the names with what the database has.
constexpr char16_t kDatabaseSection[] = u"Database";
constexpr char16_t kColumnsSection[] = u"Columns";

std::string Utf8(const std::u16string& text) {
  return Utf16ToUtf8Lenient(text);
}

/// Plug-in names are letters, digits and underscores, separated by commas
/// and blanks; anything else would change the engine's configuration
/// beyond the provider list.
bool IsProviderList(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == ',' || c == ' ';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::optional<FbeSettings> ReadFbeSettings(std::u16string_view iniPath, std::string* error) {
  FbeSettings settings;
  settings.clientLibrary = ReadProfileString(iniPath, kDatabaseSection, u"ClientLibrary");

  const std::string providers = Utf8(ReadProfileString(iniPath, kDatabaseSection, u"Providers"));
  if (!providers.empty()) {
    if (!IsProviderList(providers)) {
      *error = "Providers in fbe.ini must be a list of engine names such as Engine12, not " +
               providers;
      return std::nullopt;
    }
    settings.providers = providers;
  }

  const std::string charset = Utf8(ReadProfileString(iniPath, kDatabaseSection, u"Charset"));
  if (!charset.empty()) {
    std::uint32_t number = 0;
    // At most five digits are accepted, so number stays below 100000 and cannot overflow. 65536
    // passes this length test and is refused by the comparison with 65535.
    bool digits = charset.size() <= 5;
    for (char c : charset) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!digits || number > 65535 || !CodePageUsable(number)) {
      *error = "Charset in fbe.ini must be the number of a code page this machine converts, "
               "such as 936, not " + charset;
      return std::nullopt;
    }
    settings.codePage = number;
  }

  settings.mapping.table = Utf8(ReadProfileString(iniPath, kDatabaseSection, u"Table"));
  for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
    std::u16string key;
    // Profile keys are UTF-16 while kGameKeys holds plain char; widening one char to one unit is
    // right only for ASCII names.
    for (const char* c = kGameKeys[k]; *c != '\0'; ++c) key += static_cast<char16_t>(*c);
    settings.mapping.columns[k] = Utf8(ReadProfileString(iniPath, kColumnsSection, key));
  }
  return settings;
}

}  // namespace tsb::fbe
