// The demo machine generator as a program: what each kind of cafe holds, and
// that the "wz" cafe's database is one the real export tool reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const char16_t* kind;
    std::vector<const char16_t*> files;  ///< catalogue, hot-list source, icons
    const char* clientProgram;           ///< empty: the kind needs no running client
  };
  const Case kCases[] = {
      {u"nds",
       {u"B\\nds\\bin\\config\\gameinfo.dat", u"B\\nds\\bin\\config\\menu5.zip",
        u"B\\nds\\xicons\\gameicon\\2001.ico"},
       "B/nds/bin/GameMenu64.exe"},
      {u"icafe8",
       {u"B\\NBMSClient\\data\\PkgMenuList.dat", u"hot-service\\pages\\api\\v2\\indexPage",
        u"D\\Games\\101\\game101.exe", u"B\\BCData\\15113\\IcoResource\\Resource\\105.png"},
       "B/NBMSClient/BarClientView.exe"},
      {u"cloud",
       {u"B\\lwclient64\\config\\kgame.dat", u"hot-service\\pages\\yunChoicenessGameNew",
        u"B\\gameicon\\Icon\\10001.ico"},
       ""},
      {u"eyoo", {u"B\\eyoo\\STdataEx.dat", u"B\\eyoo\\appdata\\iconslib.dat"}, "B/eyoo/eyoocore.exe"},
      {u"wz",
       {u"G\\HxDClient\\gmdb.fdb", u"D\\网络游戏\\英雄联盟\\Client.exe",
        u"D\\单机游戏\\PVZ\\icon\\pvz.png"},
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(test::U8(c.kind));
    TempDir dir;
    const std::u16string machine = dir.Sub(u"machine");
    const test::ToolRun run =
        test::RunTool(JoinPath(test::BinaryFolder(), W(TSB_DEMO_MACHINE_FILE_NAME)),
                      u"--kind " + std::u16string(c.kind) + u" \"" + machine + u"\"", dir.path());
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    std::vector<const char16_t*> files = c.files;
    files.push_back(u"E\\steam\\config\\applist.vdf");
    for (const char16_t* file : files) {
      EXPECT_TRUE(PathExists(JoinPath(machine, file))) << test::U8(file);
    }
    // No other kind's catalogue: detection finds exactly this kind.
    for (const Case& other : kCases) {
      if (&other == &c) continue;
      EXPECT_FALSE(PathExists(JoinPath(machine, other.files[0]))) << test::U8(other.files[0]);
    }
    std::string client;
    ReadAll(JoinPath(machine, u"client-program"), client);
    EXPECT_EQ(client, *c.clientProgram ? std::string(c.clientProgram) + "\n" : "");
  }
}

TEST(DemoMachineTest, RefusesAnUnknownKind) {
  TempDir dir;
  const test::ToolRun run = test::RunTool(JoinPath(test::BinaryFolder(), W(TSB_DEMO_MACHINE_FILE_NAME)),
                                          u"--kind foo \"" + dir.Sub(u"machine") + u"\"", dir.path());
  EXPECT_EQ(run.exitCode, 2u) << run.output;
  EXPECT_NE(run.output.find("nds, icafe8, cloud, eyoo or wz"), std::string::npos) << run.output;
  EXPECT_FALSE(PathExists(dir.Sub(u"machine")));
}

TEST(DemoMachineTest, TheWzDatabaseExportsThroughTheRealTool) {
  TempDir dir;
  const std::u16string machine = dir.Sub(u"machine");
  const test::ToolRun made = test::RunTool(JoinPath(test::BinaryFolder(), W(TSB_DEMO_MACHINE_FILE_NAME)),
                                           u"--kind wz \"" + machine + u"\"", dir.path());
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
  // arrives as UTF-8; NULL is the empty text; a game names its icon file.
  EXPECT_EQ(json.find("version"), std::string::npos) << json;
  for (const char* expected :
       {R"("ID":"1001")", R"("APP_NAME":"英雄联盟@3")", R"("APP_PATH":"D:\\网络游戏\\英雄联盟\\")",
        R"("GROUPID":"网络游戏")", R"("APP_EXE":"Client.exe")", R"("APP_RESERVE_2":"")",
        R"("ID":"1004")", R"("APP_NAME":"植物大战僵尸")", R"("APP_RESERVE_2":"icon\\pvz.png")"}) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << " in " << json;
  }
}

}  // namespace
}  // namespace tsb
