// Writes SQLite databases through the library itself, with bound parameters
// so that any text (quotes, Chinese, long values) goes in unchanged.
#include "tests/support/sqlite_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace tsb::test {

namespace {

// Builds SQLite files from in-memory tables and runs SQL on existing ones. WriteSqliteDatabase
// opens one connection, then creates and fills each table in turn between BEGIN and COMMIT, with
// InsertRows reusing one prepared statement for a whole table. The two deleters let unique_ptr
// release handles on every return path. SQLite errors become test failures plus a false result,
// which stops the remaining steps.
struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

bool Execute(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (result != SQLITE_OK) {
    ADD_FAILURE() << "sqlite: " << (message != nullptr ? message : "?") << " in " << sql;
    // SQLite allocates the message, so it has to be released with SQLite's own function; a null
    // pointer is accepted.
    sqlite3_free(message);
    return false;
  }
  return true;
}

// The match is case-sensitive and looks at the whole declaration: "Vitality INTEGER" is bound as a
// number, "Vitality integer" as text.
bool IsIntegerColumn(const std::string& declaration) {
  return declaration.find("INTEGER") != std::string::npos;
}

bool InsertRows(sqlite3* db, const SqlTable& table) {
  std::string sql = "INSERT INTO \"" + table.name + "\" VALUES (";
  // One placeholder per column, so three columns give VALUES (?,?,?).
  for (std::size_t i = 0; i < table.columns.size(); ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "sqlite prepare: " << sqlite3_errmsg(db);
    return false;
  }
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
  for (const auto& row : table.rows) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset. A reset
    // keeps the old bindings, so each slot must be bound again for each row.
    sqlite3_reset(raw);
    for (std::size_t i = 0; i < row.size() && i < table.columns.size(); ++i) {
      // SQLite numbers parameters from 1, the vectors from 0.
      const int slot = static_cast<int>(i + 1);
      if (!row[i]) {
        sqlite3_bind_null(raw, slot);
      } else if (IsIntegerColumn(table.columns[i])) {
        sqlite3_bind_int64(raw, slot, std::stoll(*row[i]));
      } else {
        // The explicit length keeps the text independent of a terminator, and SQLITE_TRANSIENT
        // makes SQLite take its own copy.
        sqlite3_bind_text(raw, slot, row[i]->data(), static_cast<int>(row[i]->size()),
                          SQLITE_TRANSIENT);
      }
    }
    // A row shorter than the column list is padded with NULL; without this it would repeat values
    // of the row before. Values beyond the last column are ignored by the loop above.
    for (std::size_t i = row.size(); i < table.columns.size(); ++i) {
      sqlite3_bind_null(raw, static_cast<int>(i + 1));
    }
    if (sqlite3_step(raw) != SQLITE_DONE) {
      ADD_FAILURE() << "sqlite insert: " << sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteSqliteDatabase(const std::string& nativeFileName, const std::vector<SqlTable>& tables) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(nativeFileName.c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owned before the result is checked, because a failed open can still hand back a connection
  // that needs closing.
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  if (opened != SQLITE_OK) {
    ADD_FAILURE() << "sqlite open " << nativeFileName << ": " << sqlite3_errstr(opened);
    return false;
  }
  if (!Execute(raw, "BEGIN")) return false;
  for (const auto& table : tables) {
    std::string sql = "CREATE TABLE \"" + table.name + "\" (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i != 0) sql += ",";
      sql += table.columns[i];
    }
    sql += ")";
    // Returning before COMMIT closes the connection with the transaction open, which rolls back
    // the tables and rows.
    if (!Execute(raw, sql) || !InsertRows(raw, table)) return false;
  }
  return Execute(raw, "COMMIT");
}

bool ExecuteSql(const std::string& nativeFileName, const std::string& sql) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
  const int opened = sqlite3_open_v2(nativeFileName.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  if (opened != SQLITE_OK) {
    ADD_FAILURE() << "sqlite open " << nativeFileName << ": " << sqlite3_errstr(opened);
    return false;
  }
  return Execute(raw, sql);
}

SqlTable GameTable(std::vector<std::vector<SqlValue>> rows) {
  return SqlTable{"Game",
                  {"Name TEXT", "Category TEXT", "StartFile TEXT", "ProcFile TEXT",
                   "InstallDir TEXT", "Vitality INTEGER", "ResId TEXT"},
                  std::move(rows)};
}

}  // namespace tsb::test
