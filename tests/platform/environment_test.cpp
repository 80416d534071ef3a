// Drive letters and environment values.
#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;

// Maps a drive letter to a temporary folder and reads a file back by its real path, then sets and
// removes an environment value.
TEST(EnvironmentTest, MappedDriveNamesTheFolder) {
  TempDir dir;
  ASSERT_TRUE(MapDriveLetter(u'B', dir.path()));
  CreateDirectories(u"B:\\NBMSClient");
  ASSERT_TRUE(WriteAll(u"B:\\NBMSClient\\x.txt", "x", 1));
  std::string back;
  EXPECT_TRUE(ReadAll(dir.Sub(u"NBMSClient\\x.txt"), back));
  EXPECT_EQ(back, "x");
  // Only letters can name a drive, so a digit is refused.
  EXPECT_FALSE(MapDriveLetter(u'1', dir.path()));
}

TEST(EnvironmentTest, EnvironmentValues) {
  SetEnvironmentValue("TSB_TEST_VALUE", "abc");
  EXPECT_EQ(GetEnvironmentValue("TSB_TEST_VALUE"), std::optional<std::string>("abc"));
  // A null value removes the variable, which differs from setting it to an empty text.
  SetEnvironmentValue("TSB_TEST_VALUE", nullptr);
  EXPECT_FALSE(GetEnvironmentValue("TSB_TEST_VALUE").has_value());
}

}  // namespace
}  // namespace tsb
