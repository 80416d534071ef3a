// The demo "eyoo" game database, written through SQLite in one transaction.
#include "tools/demo_machine/eyoo_database.h"

#include <sqlite3.h>

#include <memory>
#include <optional>

#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"

namespace tsb::demo {

namespace {

// Builds a fresh SQLite file with a single table, Game, and fills it from the caller's rows. Table
// creation and all inserts share one transaction, so a failure before COMMIT leaves no rows
// behind: closing the connection rolls them back. The two deleters let each early return finalize
// the statement and then close the connection.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Copies the message while the connection is still open, since SQLite owns that text; the constant
// false lets callers return the call directly.
bool Fail(sqlite3* db, std::string* error) {
  *error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  return false;
}

}  // namespace

bool WriteEyooDatabase(std::u16string_view path, const std::vector<EyooGameRow>& rows,
                       std::string* error) {
  const std::optional<std::string> fileName = ToNativeFileName(path);
  if (!fileName) {
    *error = "no file name for the eyoo database";
    return false;
  }
  // CREATE TABLE below would fail if an old file already held Game.
  RemoveFile(path);
  CreateDirectories(ParentPath(path));
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(fileName->c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owned before the result is checked, because a failed open usually still yields a handle that
  // must be closed.
  std::unique_ptr<sqlite3, CloseDatabase> db(raw);
  if (opened != SQLITE_OK) return Fail(db.get(), error);
  if (sqlite3_exec(db.get(),
                   "BEGIN;CREATE TABLE Game (Name TEXT, Category TEXT, StartFile TEXT, "
                   "ProcFile TEXT, InstallDir TEXT, Vitality INTEGER, ResId TEXT)",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Fail(db.get(), error);
  }
  sqlite3_stmt* rawStatement = nullptr;
  if (sqlite3_prepare_v2(db.get(), "INSERT INTO Game VALUES (?, ?, ?, ?, ?, ?, ?)", -1,
                         &rawStatement, nullptr) != SQLITE_OK) {
    return Fail(db.get(), error);
  }
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> insert(rawStatement);
  for (const EyooGameRow& row : rows) {
    // Parameters count from 1: the texts take 1 to 5, vitality 6 and resId 7, though resId comes
    // first in the struct.
    int column = 0;
    for (const std::string* text :
         {&row.name, &row.category, &row.startFile, &row.procFile, &row.installDir}) {
      sqlite3_bind_text(insert.get(), ++column, text->data(), static_cast<int>(text->size()),
                        SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(insert.get(), ++column, row.vitality);
    sqlite3_bind_text(insert.get(), ++column, row.resId.data(), static_cast<int>(row.resId.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) return Fail(db.get(), error);
    // A stepped statement must be reset before it accepts new bindings for the next row.
    sqlite3_reset(insert.get());
  }
  insert.reset();
  if (sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Fail(db.get(), error);
  }
  return true;
}

}  // namespace tsb::demo
