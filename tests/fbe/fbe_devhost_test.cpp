// End to end: a "wz" cafe machine whose vendor database is a real Firebird
// file, the real export tool in the host's tools folder, and the development
// host serving the plug-in's game list over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/core/fake_machine.h"
#include "tests/fbe/fbe_tool_run.h"
#include "tests/support/firebird_writer.h"
#include "tests/support/running_program.h"

namespace tsb {
namespace {

using test::SqlText;
using test::W;

TEST(FbeDevHostTest, ListShowsTheGamesOfTheVendorDatabase) {
  test::UseTestLockFolder();
  test::FakeMachine machine;
  // No vendor program runs, so detection takes the fixed "wz" path.
  ASSERT_TRUE(test::WriteFirebirdDatabase(
      JoinPath(machine.Drive(u'G'), u"HxDClient\\gmdb.fdb"),
      {"CREATE TABLE T_GAMES (ID VARCHAR(10), APP_NAME VARCHAR(40), APP_PATH VARCHAR(60), "
       "GROUPID VARCHAR(10), APP_EXE VARCHAR(20), APP_RESERVE_2 VARCHAR(60))",
       "INSERT INTO T_GAMES VALUES ('12', " + SqlText("穿越火线@1") + ", " +
           SqlText("D:\\网游\\CF\\") + ", " + SqlText("射击") + ", 'crossfire.exe', '')",
       "INSERT INTO T_GAMES VALUES ('7', 'Dota 2', 'D:\\Dota\\', 'MOBA', 'dota2.exe', "
       "'E:\\Dota\\')"}));

  // The host's folder is the folder of the host program: a copy of the
  // development host and the plug-in, with the tool in tools\fbe.exe.
  const std::u16string host = machine.dir().MakeDir(u"host");
  for (const char* name : {TSB_DEVHOST_FILE_NAME, TSB_PLUGIN_FILE_NAME}) {
    ASSERT_TRUE(CopyFileReplace(JoinPath(test::BinaryFolder(), W(name)), JoinPath(host, W(name))));
  }
  test::InstallFbe(JoinPath(host, u"tools"));
  const std::u16string portFile = JoinPath(host, u"port.txt");
  std::uint32_t processId = 0;
  ASSERT_TRUE(StartProcess(u"\"" + JoinPath(host, W(TSB_DEVHOST_FILE_NAME)) + u"\" --plugin \"" +
                               JoinPath(host, W(TSB_PLUGIN_FILE_NAME)) +
                               u"\" --listen 127.0.0.1 --port 0 --port-file \"" + portFile + u"\"",
                           host.c_str(), &processId));
  struct Stop {
    std::uint32_t id;
    ~Stop() { TerminateProcessById(id); }
  } stop{processId};
  const int port = test::WaitForPortFile(portFile);
  ASSERT_NE(port, 0);

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(30));
  httplib::Result list = client.Get("/TitleShelfBridge/list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(list->body,
            R"({"code":0,"msg":"OK","data":{"diskless":"wz","list":[)"
            R"({"id":"12","name":"穿越火线","file":"crossfire.exe","startFile":"crossfire.exe",)"
            R"("path":"D:\\网游\\CF\\","path2":"","type":"射击","link":"D:\\网游\\CF\\crossfire.exe",)"
            R"("ico":"/TitleShelfBridge/Ico?diskless=wz&id=12"},)"
            R"({"id":"7","name":"Dota 2","file":"dota2.exe","startFile":"dota2.exe",)"
            R"("path":"D:\\Dota\\","path2":"E:\\Dota\\","type":"MOBA","link":"D:\\Dota\\dota2.exe",)"
            R"("ico":"/TitleShelfBridge/Ico?diskless=wz&id=7"}]}})");

  httplib::Result hot = client.Get("/TitleShelfBridge/hot?diskless=wz");
  ASSERT_TRUE(hot);
  EXPECT_NE(hot->body.find(R"("12")"), std::string::npos) << hot->body;
}

}  // namespace
}  // namespace tsb
