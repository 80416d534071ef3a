// The SQLite fixture writer's errors as test failures.
#include "tests/support/sqlite_writer.h"

#include <gtest/gtest.h>

namespace tsb::test {

bool WriteSqliteDatabase(const std::string& nativeFileName, const std::vector<SqlTable>& tables) {
  std::string error;
  if (WriteSqliteDatabase(nativeFileName, tables, &error)) return true;
  ADD_FAILURE() << error;
  return false;
}

bool ExecuteSql(const std::string& nativeFileName, const std::string& sql) {
  std::string error;
  if (ExecuteSql(nativeFileName, sql, &error)) return true;
  ADD_FAILURE() << error;
  return false;
}

}  // namespace tsb::test
