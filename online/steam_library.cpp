// FindSteamAppId: the id comes from a manifest's file name, never its content.
#include "online/steam_library.h"

#include <string>

#include "platform/decimal.h"
#include "platform/files.h"

namespace tsb {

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
  return ParseLeadingDecimal<std::uint32_t>(digits);
}

}  // namespace tsb
