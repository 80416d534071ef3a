// Steam app ids from the manifest files of a Steam library folder.
#pragma once

#include <cstdint>
#include <string_view>

namespace tsb {

/// Searches `folder` followed directly by "appmanifest_*.acf" (no separator
/// is inserted, so a folder without a final backslash is searched in its
/// parent) and reads the app id from the name of the first file the search
/// reports: the digits after its first underscore, 4294967295 for a larger
/// value. Returns 0 when nothing matches, the folder does not exist, or the
/// name has no digits there. The manifest's content is not read.
std::uint32_t FindSteamAppId(std::u16string_view folder);

}  // namespace tsb
