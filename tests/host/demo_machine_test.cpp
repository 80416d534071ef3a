// The demo machine generator as a program: what each kind of cafe holds, and
// that the "wz" cafe's database is one the real export tool reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/fbe/fbe_tool_run.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;
using test::W;

TEST(DemoMachineTest, WritesTheFilesOfEachKindOfCafe) {
  struct Case {
    const char16_t* flags;
    const char16_t* present;  ///< the catalogue of the kind
    const char16_t* absent;   ///< the catalogue of the other kind
  };
  const Case kCases[] = {
      {u"", u"B\\lwclient64\\config\\kgame.dat", u"G\\HxDClient\\gmdb.fdb"},
      {u"--wz ", u"G\\HxDClient\\gmdb.fdb", u"B\\lwclient64\\config\\kgame.dat"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    const std::u16string machine = dir.Sub(u"machine");
    const test::ToolRun run = test::RunTool(JoinPath(test::BinaryFolder(), W(TSB_DEMO_MACHINE_FILE_NAME)),
                                            std::u16string(c.flags) + u"\"" + machine + u"\"",
                                            dir.path());
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(PathExists(JoinPath(machine, c.present))) << test::U8(c.present);
    EXPECT_FALSE(PathExists(JoinPath(machine, c.absent))) << test::U8(c.absent);
    for (const char16_t* shared :
         {u"E\\steam\\config\\applist.vdf", u"hot-service\\pages\\yunChoicenessGameNew"}) {
      EXPECT_TRUE(PathExists(JoinPath(machine, shared))) << test::U8(shared);
    }
  }
}

TEST(DemoMachineTest, TheWzDatabaseExportsThroughTheRealTool) {
  TempDir dir;
  const std::u16string machine = dir.Sub(u"machine");
  const test::ToolRun made = test::RunTool(JoinPath(test::BinaryFolder(), W(TSB_DEMO_MACHINE_FILE_NAME)),
                                           u"--wz \"" + machine + u"\"", dir.path());
  ASSERT_EQ(made.exitCode, 0u) << made.output;
  // As the plug-in does: the database copied into the tools folder, the tool
  // run there.
  const std::u16string tools = dir.Sub(u"host\\tools");
  const std::u16string tool = test::InstallFbe(tools);
  ASSERT_TRUE(CopyFileReplace(JoinPath(machine, u"G\\HxDClient\\gmdb.fdb"),
                              JoinPath(tools, u"gmdb.fdb")));
  const test::ToolRun exported = test::RunTool(tool, u"gmdb.fdb wzgames.json", tools);
  ASSERT_EQ(exported.exitCode, 0u) << exported.output;
  std::string json;
  ASSERT_TRUE(ReadAll(JoinPath(tools, u"wzgames.json"), json));
  // The settings table is passed over; the path column, kept in GBK bytes,
  // arrives as UTF-8; NULL is the empty text.
  EXPECT_EQ(json.find("version"), std::string::npos) << json;
  for (const char* expected :
       {R"("ID":"1001")", R"("APP_NAME":"英雄联盟@3")", R"("APP_PATH":"D:\\网络游戏\\英雄联盟\\")",
        R"("GROUPID":"网络游戏")", R"("APP_EXE":"Client.exe")", R"("APP_RESERVE_2":"")",
        R"("ID":"1004")", R"("APP_NAME":"植物大战僵尸")"}) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << " in " << json;
  }
}

}  // namespace
}  // namespace tsb
