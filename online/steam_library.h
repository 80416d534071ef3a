// Steam app ids from the manifest files of a Steam library folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tsb {

/// Searches `folder` followed directly by "appmanifest_*.acf" (no separator
/// is inserted, so a folder without a final backslash is searched in its
/// parent) and reads the app id from the name of the first file the search
/// reports: the digits after its first underscore, 4294967295 for a larger
/// value. Returns 0 when nothing matches, the folder does not exist, or the
/// name has no digits there. The manifest's content is not read.
std::uint32_t FindSteamAppId(std::u16string_view folder);

/// FindSteamAppId for the folders of a whole game list, with the same
/// answers and fewer directory searches.
///
/// The folders are announced first (Expect). A folder's text is searched at
/// most once. A directory that the searches of two or more different
/// announced folders look in (folders without a final separator that share
/// a parent: each of those searches reads the whole parent) is searched once
/// for the names any of them could report, kept in the order the directory
/// reports them, and each folder's answer is the first of those names its
/// own pattern matches: a pattern leaves entries out of that order but never
/// reorders them. Where a name's match would rest on how the system compares
/// letters outside ASCII, or a directory holds more such names than kept,
/// that folder is searched on its own. Folders that were not announced are
/// searched as FindSteamAppId searches them.
class SteamAppIdFinder {
 public:
  /// Names kept per shared directory; a directory with more is not listed.
  static constexpr std::size_t kMaxListedNames = 4096;

  /// Announces a folder that Find will be asked for.
  void Expect(std::u16string_view folder);
  /// What FindSteamAppId(folder) gives.
  std::uint32_t Find(std::u16string_view folder);

 private:
  /// A directory that announced folders search in.
  struct Directory {
    std::u16string firstTail;  ///< the last component of the first folder
    bool shared = false;       ///< a folder with another last component seen
    bool listed = false;       ///< `names` filled (or `complete` false)
    bool complete = false;     ///< the listing ended within kMaxListedNames
    std::vector<std::u16string> names;
    /// For names whose every unit compares without case rules beyond ASCII:
    /// each last component (letters in lower case) whose pattern one of
    /// them matches, and the first such name.
    std::unordered_map<std::u16string, std::size_t> firstByTail;
    /// The other names, in order.
    std::vector<std::size_t> unsure;
  };

  std::uint32_t Search(std::u16string_view folder);
  static void List(std::u16string_view path, Directory& directory);

  std::unordered_map<std::u16string, Directory> directories_;
  std::unordered_map<std::u16string, std::uint32_t> found_;
};

}  // namespace tsb
