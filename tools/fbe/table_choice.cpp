// Choosing the table and columns that the export reads.
#include "tools/fbe/table_choice.h"

#include "platform/text.h"

namespace tsb::fbe {

namespace {

/// How many names a message lists before it says how many more there are.
constexpr std::size_t kListedNames = 20;

// 25 names give the first 20, followed by "and 5 more".
std::string NameList(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kListedNames; ++i) {
    if (i != 0) list += ", ";
    list += names[i];
  }
  if (names.size() > kListedNames) {
    list += " and " + std::to_string(names.size() - kListedNames) + " more";
  }
  return list;
}

std::string KeyList() {
  std::string list;
  for (const char* key : kGameKeys) {
    if (!list.empty()) list += ", ";
    list += key;
  }
  return list;
}

/// The index of `wanted` in `names`: the exact name, else the only one equal
/// ignoring case. nullopt when there is none or the case-blind match is not
/// unique.
std::optional<std::size_t> FindName(const std::vector<std::string>& names,
                                    const std::string& wanted) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The exact pass covers the whole list before case is ignored. With Games and GAMES present,
    // GAMES finds the second one, while games matches both and so finds none.
    if (names[i] == wanted) return i;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!EqualsIgnoreAsciiCase(names[i], wanted)) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

/// Maps each key to the table's column of that name (ignoring case); a
/// column named in the settings wins. False with `*error` when a named column
/// is missing.
bool MapColumns(const TableColumns& table, const MappingSettings& settings, Mapping& mapping,
                std::string* error) {
  mapping.table = table.table;
  for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
    const std::string& named = settings.columns[k];
    const std::string& wanted = named.empty() ? std::string(kGameKeys[k]) : named;
    std::optional<std::size_t> column = FindName(table.columns, wanted);
    if (column) {
      // The table's own spelling is stored rather than the wanted one, because a quoted identifier
      // is case-sensitive in SQL.
      mapping.columns[k] = table.columns[*column];
    } else if (!named.empty()) {
      *error = "fbe.ini maps " + std::string(kGameKeys[k]) + " to the column " + named +
               ", which table " + table.table + " does not have; its columns: " +
               NameList(table.columns);
      return false;
    } else {
      // A key that the settings do not map may lack a column; it stays empty, and ChooseMapping
      // refuses only a mapping in which every key is empty.
      mapping.columns[k].clear();
    }
  }
  return true;
}

// Counts keys, not columns: a table with both Id and ID scores once for that key. Columns named in
// the settings play no part in the score.
std::size_t MatchingKeys(const TableColumns& table) {
  std::size_t count = 0;
  for (const char* key : kGameKeys) {
    for (const std::string& column : table.columns) {
      if (EqualsIgnoreAsciiCase(column, key)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace

// A table named in the settings is taken without scoring. Otherwise the one with the most
// key-named columns wins, provided that no other table equals it.
std::optional<Mapping> ChooseMapping(const std::vector<TableColumns>& tables,
                                     const MappingSettings& settings, std::string* error) {
  std::vector<std::string> names;
  for (const TableColumns& table : tables) names.push_back(table.table);
  const TableColumns* chosen = nullptr;
  if (!settings.table.empty()) {
    std::optional<std::size_t> index = FindName(names, settings.table);
    if (!index) {
      *error = "fbe.ini names the table " + settings.table +
               ", which the database does not have; its tables: " + NameList(names);
      return std::nullopt;
    }
    // `names` was filled in the order of `tables`, so an index into one fits the other.
    chosen = &tables[*index];
  } else {
    std::size_t best = 0;
    std::vector<std::string> tied;
    for (const TableColumns& table : tables) {
      const std::size_t count = MatchingKeys(table);
      // A weaker table is skipped, a better one empties the list of ties, and an equal one joins
      // it. Scores of 2, 4 and 4 leave best at 4 and two names in `tied`, which is refused below.
      if (count == 0 || count < best) continue;
      if (count > best) tied.clear();
      best = count;
      tied.push_back(table.table);
      chosen = &table;
    }
    // Past this test `chosen` is set, and past the next one it is the only table with the best
    // score.
    if (best == 0) {
      *error = "no table of the database has a column named " + KeyList() +
               " (ignoring case); name the table and its columns in fbe.ini; tables: " +
               NameList(names);
      return std::nullopt;
    }
    if (tied.size() > 1) {
      *error = "several tables match " + std::to_string(best) +
               " of the columns equally well; name one with Table= in fbe.ini; tables: " +
               NameList(tied);
      return std::nullopt;
    }
  }
  Mapping mapping;
  if (!MapColumns(*chosen, settings, mapping, error)) return std::nullopt;
  // A table named in the settings was never scored and may match no key at all, which would leave
  // the export without a column to read.
  bool any = false;
  for (const std::string& column : mapping.columns) any = any || !column.empty();
  if (!any) {
    *error = "table " + chosen->table + " has no column named " + KeyList() +
             " (ignoring case); map them in fbe.ini; its columns: " + NameList(chosen->columns);
    return std::nullopt;
  }
  return mapping;
}

// Quoting keeps the case of a name and allows blanks and reserved words in it. A quote inside is
// doubled, so a"b becomes "a""b".
std::string QuotedIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace tsb::fbe
