// FindSteamAppId: the id comes from a manifest's file name, never its content.
#include "online/steam_library.h"

#include <limits>
#include <string>

#include "platform/files.h"

namespace tsb {

std::uint32_t ParseDecimalU32(std::u16string_view text) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const auto digit = static_cast<std::uint32_t>(text[i] - u'0');
    // Keeps reading the digits after an overflow, as strtoul does.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

std::uint32_t FindSteamAppId(std::u16string_view folder) {
  std::u16string pattern(folder);
  pattern += u"appmanifest_*.acf";
  std::u16string fileName;
  if (!FindFirstMatch(pattern, fileName)) return 0;
  const std::size_t underscore = fileName.find(u'_');
  if (underscore == std::u16string::npos) return 0;
  // Only digits count here: white space after the underscore gives 0.
  const std::u16string_view digits = std::u16string_view(fileName).substr(underscore + 1);
  if (digits.empty() || digits.front() < u'0' || digits.front() > u'9') return 0;
  return ParseDecimalU32(digits);
}

}  // namespace tsb
