// The export tool on real databases written with the embedded engine, run
// as the process the "wz" reader starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/wz_reader.h"
#include "platform/faults.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/fbe/fbe_tool_run.h"
#include "tests/support/firebird_writer.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"
#include "tools/fbe/fbe_run.h"

namespace tsb {
namespace {

using test::SqlBytes;
using test::SqlText;

// Runs the installed fbe.exe on databases written by the embedded engine and compares its exit
// status, printed text and JSON with exact expectations. The fixture keeps the tool, gmdb.fdb,
// fbe.ini and wzgames.json in one tools folder, so a test writes the database and settings first,
// then calls Run, then reads Output. Failure tests plant "old output" beforehand and expect it
// back unchanged. Two tests take another route: one calls fbe::RunFbe inside the test process to
// inject a write fault, and one lets GetGameList_WZ start the tool.
std::string Gbk(std::u16string_view text) {
  return *ToNarrow(936, text);
}

/// The tools folder of a host, with the built tool, and the database and
/// output names the reader gives it.
class FbeToolTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test has its own folder and its own
  // copy of the tool. The lock folder is set before any database is written or any process starts.
  void SetUp() override {
    test::UseTestLockFolder();
    tool_ = test::InstallFbe(dir_.Sub(u"tools"));
  }

  // Run and CommandLine pass an empty name to get the tools folder itself as the working folder.
  std::u16string Tools(std::u16string_view name) const {
    return JoinPath(dir_.Sub(u"tools"), name);
  }
  // The name must stay gmdb.fdb, because Run passes exactly that name on the command line.
  bool WriteDatabase(const std::vector<std::string>& statements) const {
    return test::WriteFirebirdDatabase(Tools(u"gmdb.fdb"), statements);
  }
  // A test that doesn't call this runs the tool without an fbe.ini.
  void WriteSettings(std::string_view ini) const { dir_.WriteFile(u"tools\\fbe.ini", ini); }
  /// The database copy's path as the tool names it: the system's own form.
  std::string NativeDatabase() const { return ToNativeFileName(Tools(u"gmdb.fdb")).value_or(""); }

  // Both names are relative and resolve against the working folder. The reader builds the same
  // command line, as the log check in ItsFailureReachesTheReadersLogAndTheRun shows.
  test::ToolRun Run() const { return test::RunTool(tool_, u"gmdb.fdb wzgames.json", Tools(u"")); }

  // Returns the raw bytes, so expected texts must begin with the UTF-8 byte order mark EF BB BF. A
  // file that cannot be read fails the test but does not stop it.
  std::string Output() const {
    std::string bytes;
    EXPECT_TRUE(ReadAll(Tools(u"wzgames.json"), bytes));
    return bytes;
  }

  test::TempDir dir_;
  // Full path of the copied fbe.exe, set by SetUp.
  std::u16string tool_;
};

TEST_F(FbeToolTest, FindsTheGameTableAndWritesEveryValueAsText) {
  // GAMES has all six wanted columns and SETTINGS only ID, so GAMES wins without any settings.
  // APP_PATH declares no character set, so its GBK bytes are stored raw and the tool has to recode
  // them itself.
  ASSERT_TRUE(WriteDatabase({
      "CREATE TABLE SETTINGS (ID INTEGER, NAME VARCHAR(20))",
      "CREATE TABLE GAMES (ID INTEGER NOT NULL, APP_NAME VARCHAR(60) CHARACTER SET UTF8, "
      "APP_PATH VARCHAR(120) CHARACTER SET NONE, GROUPID CHAR(8) CHARACTER SET GBK, "
      "APP_EXE VARCHAR(40), APP_RESERVE_2 NUMERIC(9,2))",
      // A view with every key is no table and must not tie with GAMES.
      "CREATE VIEW ALL_GAMES (ID, APP_NAME, APP_PATH, GROUPID, APP_EXE, APP_RESERVE_2) AS "
      "SELECT ID, APP_NAME, APP_PATH, GROUPID, APP_EXE, APP_RESERVE_2 FROM GAMES",
      "INSERT INTO GAMES VALUES (3, " + SqlText("英雄联盟@2") + ", " +
          SqlBytes(Gbk(u"D:\\网游\\英雄联盟\\")) + ", " + SqlText("网游") +
          ", 'lol.exe', 12.5)",
      "INSERT INTO GAMES VALUES (1, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO GAMES VALUES (2, 'Dota 2', " + SqlBytes("D:\\") + ", 'MOBA', 'dota2.exe', -0.05)",
  }));
  const test::ToolRun run = Run();
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string json = Output();
  // NUMERIC(9,2) keeps its scale, so 12.5 is written as "12.50". NULL becomes an empty string,
  // GROUPID loses the blanks that pad CHAR(8), and the rows keep their insertion order 3, 1, 2.
  EXPECT_EQ(json,
            "\xEF\xBB\xBF"
            R"([{"ID":"3","APP_NAME":"英雄联盟@2","APP_PATH":"D:\\网游\\英雄联盟\\",)"
            R"("GROUPID":"网游","APP_EXE":"lol.exe","APP_RESERVE_2":"12.50"},)"
            R"({"ID":"1","APP_NAME":"","APP_PATH":"","GROUPID":"","APP_EXE":"",)"
            R"("APP_RESERVE_2":""},)"
            R"({"ID":"2","APP_NAME":"Dota 2","APP_PATH":"D:\\","GROUPID":"MOBA",)"
            R"("APP_EXE":"dota2.exe","APP_RESERVE_2":"-0.05"}])");

  // The reader takes the file as it is.
  GameStore store;
  ASSERT_TRUE(ParseWzGames(
      std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), store));
  const StoredGame* game = store.FindGame(u"3");
  ASSERT_NE(game, nullptr);
  // The reader drops the "@2" suffix that the tool passed through untouched, and joins APP_PATH
  // and APP_EXE into the link.
  EXPECT_EQ(game->Name(), u"英雄联盟");
  EXPECT_EQ(game->Link(), u"D:\\网游\\英雄联盟\\lol.exe");
  // Row 1, which has nothing but an ID, still gets a place in the hot list.
  EXPECT_EQ(store.HotLists().wz, (std::vector<std::string>{"3", "1", "2"}));
}

TEST_F(FbeToolTest, TableAndColumnsNamedInTheSettings) {
  // GAMES would win discovery with six matching columns, so reading "GameList" proves that the
  // Table setting takes precedence. The quoted mixed-case name also needs quoting in the tool's
  // own query.
  ASSERT_TRUE(WriteDatabase({
      "CREATE TABLE GAMES (ID INTEGER, APP_NAME VARCHAR(20), APP_PATH VARCHAR(20), "
      "GROUPID VARCHAR(20), APP_EXE VARCHAR(20), APP_RESERVE_2 VARCHAR(20))",
      "INSERT INTO GAMES VALUES (1, 'not', 'this', 'table', 'x', 'y')",
      "CREATE TABLE \"GameList\" (GID BIGINT, TITLE VARCHAR(40) CHARACTER SET NONE, "
      "DIR BLOB SUB_TYPE TEXT CHARACTER SET UTF8, HOT BOOLEAN, "
      "EXE CHAR(12) CHARACTER SET OCTETS, ADDED DATE)",
      "INSERT INTO \"GameList\" VALUES (9000000000, " + SqlBytes(Gbk(u"星际") + "\xFF") + ", " +
          SqlText("E:\\长路径\\") + ", TRUE, " + SqlBytes("sc.exe") + ", '2024-02-29')",
  }));
  // Names match without regard to case: gamelist finds "GameList" and gid finds GID. Charset=936
  // tells the tool how to read TITLE, which declares no character set.
  WriteSettings(
      "; the vendor's own names\r\n[Database]\r\nTable=gamelist\r\nCharset=936\r\n"
      "[Columns]\r\nID=gid\r\nAPP_NAME=TITLE\r\nAPP_PATH=DIR\r\nGROUPID=HOT\r\nAPP_EXE=EXE\r\n"
      "APP_RESERVE_2=ADDED\r\n");
  const test::ToolRun run = Run();
  // Bytes that don't convert are no failure: the status stays 0 and the row is written, with
  // U+FFFD in place of the lone 0xFF after the title.
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // One line for the one value whose bytes do not all convert.
  EXPECT_EQ(run.output,
            "fbe: warning: 1 value holds bytes that do not convert from code page 936 or UTF-8; "
            "they were written as U+FFFD\n");
  // The ID is beyond 32 bits and must come out whole, and "sc.exe" must come out without the fill
  // bytes of CHAR(12).
  EXPECT_EQ(Output(), "\xEF\xBB\xBF"
                      R"([{"ID":"9000000000","APP_NAME":"星际�","APP_PATH":"E:\\长路径\\",)"
                      R"("GROUPID":"TRUE","APP_EXE":"sc.exe","APP_RESERVE_2":"2024-02-29"}])");
}

TEST_F(FbeToolTest, FailuresSayWhyAndLeaveTheOldOutput) {
  // A matches ID and APP_NAME, B matches ID and APP_EXE. With two matches each, neither wins
  // unless the settings name one.
  const std::vector<std::string> twoTables = {
      "CREATE TABLE A (ID INTEGER, APP_NAME VARCHAR(9))",
      "CREATE TABLE B (ID INTEGER, APP_EXE VARCHAR(9))",
  };
  // With both `statements` and `file` empty, the case runs without a database. `fragment` may
  // stand anywhere in the message.
  struct Case {
    const char* what;
    std::vector<std::string> statements;  ///< empty: `file` is the database
    std::string file;
    std::string settings;
    std::string fragment;
  };
  // The Charset case uses the tying tables and has no Table setting, yet expects the Charset
  // message, so that setting is checked before a table is chosen. Table=a finds A, and the message
  // uses the database's spelling.
  const std::vector<Case> cases = {
      {"no table with a key", {"CREATE TABLE T (X INTEGER)", "CREATE TABLE U (Y INTEGER)"}, "",
       "", "no table of the database has a column named ID, APP_NAME"},
      {"two tables tie", twoTables, "", "", "several tables match 2 of the columns"},
      {"a named table is missing", twoTables, "", "[Database]\nTable=C\n",
       "fbe.ini names the table C, which the database does not have; its tables: A, B"},
      {"a named column is missing", twoTables, "", "[Database]\nTable=a\n[Columns]\nAPP_PATH=DIR\n",
       "maps APP_PATH to the column DIR, which table A does not have"},
      {"a Charset that is no code page", twoTables, "", "[Database]\nCharset=GBK\n",
       "Charset in fbe.ini must be the number of a code page"},
      {"no database", {}, "", "",
       "no database at " + NativeDatabase() +
           "; the plug-in copies the client's gmdb.fdb there before each run"},
      {"not a database", {}, std::string(8192, 'x'), "",
       "cannot open the database " + NativeDatabase() + ": file " + NativeDatabase() +
           " is not a valid database (the file is no Firebird database, or a damaged one: "
           "check the client's gmdb.fdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the database of the case before; the "no database" case would otherwise find one.
    RemoveFile(Tools(u"gmdb.fdb"));
    if (!c.statements.empty()) {
      ASSERT_TRUE(WriteDatabase(c.statements));
    }
    if (!c.file.empty()) dir_.WriteFile(u"tools\\gmdb.fdb", c.file);
    // Written even when empty, so that the settings of the case before don't carry over.
    WriteSettings(c.settings);
    dir_.WriteFile(u"tools\\wzgames.json", "old output");
    const test::ToolRun run = Run();
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.output.rfind("fbe: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.fragment), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    // The old text must survive each kind of failure, whether it comes from the settings, the
    // table choice or opening the database.
    EXPECT_EQ(Output(), "old output");
  }
}

TEST_F(FbeToolTest, LockedAndOlderDatabasesAreRefusedWithTheReason) {
  ASSERT_TRUE(WriteDatabase({"CREATE TABLE GAMES (ID INTEGER)", "INSERT INTO GAMES VALUES (1)"}));
  dir_.WriteFile(u"tools\\wzgames.json", "old output");
  {
    // Another engine that holds the file keeps it locked.
    ExclusiveFileLock lock(Tools(u"gmdb.fdb"));
    ASSERT_TRUE(lock.held());
    const test::ToolRun run = Run();
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.output.find("cannot open the database "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"lock\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("check that no other program holds it open"), std::string::npos)
        << run.output;
    EXPECT_EQ(Output(), "old output");
  }
  // One matching column is enough for a table to be chosen; the five absent ones are written as
  // empty strings.
  ASSERT_EQ(Run().exitCode, 0u);
  EXPECT_EQ(Output(), "\xEF\xBB\xBF"
                      R"([{"ID":"1","APP_NAME":"","APP_PATH":"","GROUPID":"","APP_EXE":"",)"
                      R"("APP_RESERVE_2":""}])");

  // The on-disk structure version sits at offset 18 of the header page;
  // 0x800B is ODS 11, a Firebird 2.5 file.
  std::string bytes;
  ASSERT_TRUE(ReadAll(Tools(u"gmdb.fdb"), bytes));
  // The field is little-endian, so bytes 0C 80 read as 0x800C, which is ODS 12. The assertion
  // makes sure the next line changes the version and not some other field: 0C becomes 0B, giving
  // 0x800B.
  ASSERT_EQ(bytes.substr(18, 2), std::string("\x0C\x80", 2));
  bytes[18] = '\x0B';
  dir_.WriteFile(u"tools\\gmdb.fdb", bytes);
  // The successful run above replaced the planted text, so it is planted again.
  dir_.WriteFile(u"tools\\wzgames.json", "old output");
  const test::ToolRun old = Run();
  EXPECT_EQ(old.exitCode, 1u);
  EXPECT_NE(old.output.find("unsupported on-disk structure"), std::string::npos) << old.output;
  EXPECT_NE(old.output.find("ODS 12 for Firebird 3"), std::string::npos) << old.output;
  EXPECT_EQ(Output(), "old output");
}

TEST_F(FbeToolTest, RunStoppedBeforeTheRenameKeepsTheOldOutputWhole) {
  ASSERT_NE(test::TestFirebirdApi(), nullptr);  // keeps the engine loaded
  ASSERT_TRUE(WriteDatabase({"CREATE TABLE GAMES (ID INTEGER)", "INSERT INTO GAMES VALUES (1)"}));
  dir_.WriteFile(u"tools\\wzgames.json", "old output");
  // Laid out like argv, with the program name first. The paths are full because this call runs in
  // the test process, whose working folder is not the tools folder.
  const std::vector<std::string> arguments = {
      "fbe.exe", test::U8(Tools(u"gmdb.fdb")), test::U8(Tools(u"wzgames.json"))};
  std::string out;
  std::string err;
  {
    // The fault holds only inside this block. It makes file writes report a full disk, Windows
    // error 112, which the message must repeat.
    ScopedFault full(FaultPoint::kWriteFile, kErrorDiskFull);
    EXPECT_EQ(fbe::RunFbe(arguments, tool_, out, err), fbe::kExitFailed);
  }
  EXPECT_NE(err.find("cannot write "), std::string::npos) << err;
  EXPECT_NE(err.find("(error 112); check that the folder can be written and the disk has room"),
            std::string::npos)
      << err;
  EXPECT_EQ(Output(), "old output");
  // No temporary file is left beside it.
  std::u16string first;
  // The failed run must clean up after itself; the pattern covers every .tmp name in the tools
  // folder.
  EXPECT_FALSE(FindFirstMatch(Tools(u"*.tmp"), first)) << test::U8(first);

  err.clear();
  // The same call succeeds once the fault is gone, so the failure came from the write and left
  // nothing that blocks a later run.
  EXPECT_EQ(fbe::RunFbe(arguments, tool_, out, err), fbe::kExitDone) << err;
  EXPECT_NE(Output().find("\"ID\":\"1\""), std::string::npos);
}

// Run by the reader, the tool's own message reaches the log and the run's
// lines, with its exit status, as the diagnosis shows them.
TEST_F(FbeToolTest, ItsFailureReachesTheReadersLogAndTheRun) {
  // The vendor's database lies outside the host folder. The messages below name the path in the
  // tools folder instead, because the reader runs the tool on a copy there.
  test::TempDir vendor;
  const std::u16string database = vendor.WriteFile(u"gmdb.fdb", std::string(8192, 'x'));
  Logger logger;
  logger.Start(dir_.Sub(u"host.exe"));
  WzExportTool tool;
  GameStore store;
  const ReadResult result = GetGameList_WZ(store, logger, dir_.path(), database, &tool);
  EXPECT_EQ(result.failure, ReadFailure::kExportFailed);
  const WzToolRun run = tool.LastRun();
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 1u);
  // Stops the test here if there is no line, since lines[0] is read below.
  ASSERT_EQ(run.lines.size(), 1u);
  // Ends before the advice in the brackets, so the comparison below is a prefix test.
  const std::string message = "fbe: cannot open the database " + NativeDatabase() + ": file " +
                              NativeDatabase() +
                              " is not a valid database (the file is no Firebird database";
  EXPECT_EQ(run.lines[0].rfind(message, 0), 0u) << run.lines[0];
  // The reason a diagnosis shows carries the tool's own message.
  EXPECT_EQ(result.detail, test::U8(Tools(u"wzgames.json")) +
                               " cannot be read (system error 2); the export tool ended with "
                               "exit status 1: " +
                               run.lines[0]);
  const std::string log = test::LogText(logger);
  EXPECT_NE(log.find("[GetGameList_WZ]export tool failed, ExitCode:1, cmd:\"" + test::U8(tool_) +
                     "\" gmdb.fdb wzgames.json\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[GetGameList_WZ]export tool: " + run.lines[0] + "\r\n"), std::string::npos)
      << log;
  // The reader tries to read the output even after the tool has failed, so the log holds this
  // entry as well as the two above.
  EXPECT_NE(log.find("[GetGameList_WZ]ReadAll failed, path:"), std::string::npos) << log;
}

TEST_F(FbeToolTest, CommandLine) {
  struct Case {
    const char16_t* arguments;
    std::uint32_t exitCode;
    std::string fragment;
  };
  // Wrong usage ends with status 2, apart from the 1 of a run that failed. No case needs a
  // database. The last one has two names after the option, so it is refused for the option and not
  // for the count.
  const Case cases[] = {
      {u"--help", 0, "Usage: fbe DATABASE OUTPUT\n"},
      {u"--version", 0, "fbe 1."},
      {u"", 2, "fbe: expected DATABASE OUTPUT; see fbe --help\n"},
      {u"gmdb.fdb", 2, "fbe: expected DATABASE OUTPUT"},
      {u"a b c", 2, "fbe: expected DATABASE OUTPUT"},
      {u"--frobnicate a b", 2, "fbe: unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = test::RunTool(tool_, c.arguments, Tools(u""));
    EXPECT_EQ(run.exitCode, c.exitCode) << test::U8(c.arguments);
    EXPECT_NE(run.output.find(c.fragment), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace tsb
