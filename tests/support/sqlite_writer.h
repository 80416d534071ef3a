// Writes small SQLite databases for the tests and benchmarks of the database
// reader.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tsb::test {

/// One value of a row: NULL when empty, else text (or the decimal text of an
/// integer when the column is declared INTEGER).
using SqlValue = std::optional<std::string>;

struct SqlTable {
  std::string name;
  std::vector<std::string> columns;  ///< "Name TEXT", "Vitality INTEGER", ...
  std::vector<std::vector<SqlValue>> rows;
};

/// Creates the database file `nativeFileName` (a native path, as SQLite takes
/// it) with the given tables and rows, inside one transaction. Returns false
/// (and records a test failure) when any statement fails.
bool WriteSqliteDatabase(const std::string& nativeFileName, const std::vector<SqlTable>& tables);

/// Runs `sql` (one or more statements) on the existing database
/// `nativeFileName`. Returns false (and records a test failure) on error.
bool ExecuteSql(const std::string& nativeFileName, const std::string& sql);

/// The table Game with every column the reader queries, in the order
/// Name, Category, StartFile, ProcFile, InstallDir, Vitality, ResId.
SqlTable GameTable(std::vector<std::vector<SqlValue>> rows);

}  // namespace tsb::test
