// The export tool on a Windows machine without a Firebird client library:
// it stops with its one-line message, and the "wz" reader that runs it logs
// that message with the exit status and fails on the missing output.
#include <gtest/gtest.h>

#include <string>

#include "catalog/wz_reader.h"
#include "log/logger.h"
#include "platform/files.h"
#include "platform/path.h"
#include "tests/fbe/fbe_tool_run.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

TEST(FbeNoClientTest, ToolNamesWhatItSearchedAndTheReaderFailsOnTheMissingOutput) {
  test::TempDir host;
  test::TempDir vendor;
  const std::u16string tools = host.Sub(u"tools");
  const std::u16string tool = test::InstallFbe(tools);
  host.WriteFile(u"tools\\gmdb.fdb", "any database");

  const test::ToolRun run = test::RunTool(tool, u"gmdb.fdb wzgames.json", tools);
  EXPECT_EQ(run.exitCode, 1u);
  const std::string tried = "fbe: cannot load the Firebird client library; tried " +
                            test::U8(JoinPath(tools, u"fbclient.dll")) + " (error 126";
  // rfind with position 0 can match only at the start, so this is a starts-with test.
  EXPECT_EQ(run.output.rfind(tried, 0), 0u) << run.output;
  EXPECT_NE(run.output.find("; fbclient.dll (error 126"), std::string::npos) << run.output;
  EXPECT_NE(
      run.output.find(". Put fbclient.dll of a Firebird 3 kit, with its plugins folder, in " +
                      test::U8(tools) + ", or name the library with ClientLibrary in fbe.ini"),
      std::string::npos)
      << run.output;
  // The first newline must also be the last character, so the message is one line. Empty output
  // would pass here, since both sides become npos, but the prefix test above rejects it.
  EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  EXPECT_FALSE(PathExists(JoinPath(tools, u"wzgames.json")));

  Logger logger;
  logger.Start(host.Sub(u"host.exe"));
  GameStore store;
  WzExportTool exportTool;
  EXPECT_FALSE(
      GetGameList_WZ(store, logger, host.path(), vendor.WriteFile(u"gmdb.fdb", "db"), &exportTool));
  EXPECT_TRUE(store.Catalog().empty());
  EXPECT_TRUE(store.HotLists().wz.empty());
  const WzToolRun toolRun = exportTool.LastRun();
  EXPECT_EQ(toolRun.exitCode, 1u);
  ASSERT_EQ(toolRun.lines.size(), 1u);
  EXPECT_EQ(toolRun.lines[0].rfind(tried, 0), 0u) << toolRun.lines[0];
  const std::string log = test::LogText(logger);
  EXPECT_NE(log.find("[GetGameList_WZ]export tool failed, ExitCode:1, cmd:"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[GetGameList_WZ]export tool: " + tried), std::string::npos) << log;
  EXPECT_NE(log.find("[GetGameList_WZ]ReadAll failed, path:" +
                     test::U8(JoinPath(tools, u"wzgames.json")) + ", err:2"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace tsb
