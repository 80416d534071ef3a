// The SQLite fixture writer of the tests: the writer of tools/fixtures,
// reporting its errors as test failures.
#pragma once

#include <string>
#include <vector>

#include "tools/fixtures/sqlite_writer.h"

namespace tsb::test {

/// WriteSqliteDatabase of tools/fixtures; on failure records a test failure
/// with the reason and returns false.
bool WriteSqliteDatabase(const std::string& nativeFileName, const std::vector<SqlTable>& tables);

/// ExecuteSql of tools/fixtures; on failure records a test failure with the
/// reason and returns false.
bool ExecuteSql(const std::string& nativeFileName, const std::string& sql);

}  // namespace tsb::test
