// The tests' SQLite writer reports a failure as a test failure with the
// writer's reason.
#include "tests/support/sqlite_writer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/native_path.h"
#include "tests/support/temp_dir.h"

namespace tsb::test {
namespace {

TEST(TestSqliteWriterTest, ReportsAFailureWithTheReason) {
  TempDir dir;
  const std::string inMissingFolder = ToNativeFileName(dir.Sub(u"missing\\t.db")).value();
  bool written = true;
  EXPECT_NONFATAL_FAILURE(written = WriteSqliteDatabase(inMissingFolder, {GameTable({})}),
                          "sqlite open");
  EXPECT_FALSE(written);
  bool executed = true;
  EXPECT_NONFATAL_FAILURE(executed = ExecuteSql(inMissingFolder, "SELECT 1"), "sqlite open");
  EXPECT_FALSE(executed);
}

}  // namespace
}  // namespace tsb::test
