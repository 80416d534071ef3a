// Module file names and versions.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/module_info.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;

// Checks that the two module name functions give paths that exist, the program's within 259
// characters, and that FileVersionOf gives no value for a text file or a path where nothing was
// written.
TEST(ModuleInfoTest, ModuleNamesAndVersions) {
  std::u16string program = ProcessModuleFileName();
  ASSERT_FALSE(program.empty());
  EXPECT_LT(program.size(), 260u);
  EXPECT_TRUE(PathExists(program));
  EXPECT_TRUE(PathExists(OwnModuleFileName()));
  TempDir dir;
  EXPECT_FALSE(FileVersionOf(dir.WriteFile(u"plain.txt", "not a module")).has_value());
  EXPECT_FALSE(FileVersionOf(dir.Sub(u"missing.dll")).has_value());
}

}  // namespace
}  // namespace tsb
