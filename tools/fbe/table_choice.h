// Which table and columns of the vendor's database become the JSON keys of
// "wzgames.json": the ones named in fbe.ini, or else the user table whose
// column names match the most keys. Pure code over the database's table and
// column names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tsb::fbe {

/// The six keys of a game object, in the order the export writes them.
inline constexpr std::array<const char*, 6> kGameKeys = {"ID",      "APP_NAME", "APP_PATH",
                                                         "GROUPID", "APP_EXE",  "APP_RESERVE_2"};

/// A user table (not a view, not a system table) and its column names, as
/// the database's system tables hold them (trailing blanks removed), UTF-8.
struct TableColumns {
  std::string table;
  std::vector<std::string> columns;
};

/// What fbe.ini names; empty texts are unset.
struct MappingSettings {
  std::string table;
  std::array<std::string, kGameKeys.size()> columns;  ///< in kGameKeys order
};

/// The chosen table and, for each key in kGameKeys order, its column (empty:
/// no column, the key is written as the empty text).
struct Mapping {
  std::string table;
  std::array<std::string, kGameKeys.size()> columns;
};

/// Chooses the table and columns. A named table or column is looked up
/// exactly first, then ignoring ASCII case when that finds exactly one.
/// Without a named table, the table whose columns match the most keys
/// (ignoring case) is taken. Returns nullopt with a one-line reason in
/// `*error` when a named table or column does not exist, when no table or
/// several tables match best, or when no key would get a column.
std::optional<Mapping> ChooseMapping(const std::vector<TableColumns>& tables,
                                     const MappingSettings& settings, std::string* error);

/// A name as an SQL identifier between double quotes (inner quotes doubled),
/// so that any name the database holds can be selected, and nothing else.
std::string QuotedIdentifier(const std::string& name);

}  // namespace tsb::fbe
