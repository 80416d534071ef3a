// The demo "eyoo" cafe's game database, STdataEx.dat (SQLite).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsb::demo {

/// One row of the table Game; texts are UTF-8.
struct EyooGameRow {
  std::string resId;  ///< the game's id, a GUID in braces
  std::string name;
  std::string category;
  std::string startFile;
  std::string procFile;
  std::string installDir;
  std::int64_t vitality = 0;  ///< popularity: the hot list's order
};

/// Writes the database at `path` (wide Windows path; an existing file is
/// replaced) with the table Game holding `rows`. False with a one-line
/// reason in `*error` when SQLite fails.
bool WriteEyooDatabase(std::u16string_view path, const std::vector<EyooGameRow>& rows,
                       std::string* error);

}  // namespace tsb::demo
