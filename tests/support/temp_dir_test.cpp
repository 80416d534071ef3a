// The temporary folder helper itself: created fresh, removed with its files.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include "platform/files.h"

namespace tsb::test {
namespace {

TEST(TempDirTest, CreatesWritesAndRemovesEverything) {
  std::u16string root;
  {
    TempDir dir;
    root = dir.path();
    ASSERT_TRUE(PathExists(root));
    std::u16string file = dir.WriteFile(u"a\\b\\c.txt", "abc");
    std::string back;
    ASSERT_TRUE(ReadAll(file, back));
    EXPECT_EQ(back, "abc");
    TempDir other;
    EXPECT_NE(other.path(), root);
  }
  EXPECT_FALSE(PathExists(root));
}

}  // namespace
}  // namespace tsb::test
