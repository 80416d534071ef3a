#include "catalog/wz_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/catalog/catalog_test_util.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::W;

// The parser drops the first three bytes whatever they are, so JSON passed without this prefix
// loses its own opening characters.
const std::string kBom = "\xEF\xBB\xBF";

// The span borrows the string's storage, so the string has to outlive the parse.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       text.size());
}

// Ids come in catalogue order, which can differ from input order: an object root holding ids 2
// then 1 gives 1, 2 here, while the hot list keeps 2, 1.
std::vector<std::u16string> Ids(const GameStore& store) {
  std::vector<std::u16string> ids;
  for (const auto& entry : store.Catalog()) ids.emplace_back(entry.first);
  return ids;
}

// Only the first at sign is considered: in a@b@3 it is followed by b, so nothing is cut although a
// number follows the second. Blanks, a sign and leading zeros may come before the digits, and text
// after them is ignored, so 12abc counts as 12. A blank between sign and digits spoils the number,
// a full-width digit is no digit, and a value too large for an integer still counts as nonzero.
TEST(WzNameRuleTest, CutsAtTheFirstAtSignBeforeANonzeroInteger) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Game@2", u"Game"},   {u"Game@0", u"Game@0"},
      {u"Game@x", u"Game@x"}, {u"Game@12abc", u"Game"},
      {u"a@b@3", u"a@b@3"},   {u"G@ \t-7", u"G"},
      {u"G@+0", u"G@+0"},     {u"G@000", u"G@000"},
      {u"G@0009", u"G"},      {u"G@99999999999999999999999", u"G"},
      {u"G@-", u"G@-"},       {u"G@+ 5", u"G@+ 5"},
      {u"G@", u"G@"},         {u"@5", u""},
      {u"Game", u"Game"},     {u"G@\uFF15", u"G@\uFF15"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(ApplyWzNameRule(in), std::u16string_view(out)) << test::U8(in);
  }
}

TEST(ParseWzGamesTest, ArrayGameFillsEveryField) {
  GameStore store;
  const std::string json =
      kBom + R"([{"ID":"101","APP_NAME":"Game@2","APP_PATH":"D:\\G\\","GROUPID":"FPS",)"
             R"("APP_EXE":"g.exe","APP_RESERVE_2":""},)"
             R"({"ID":"102","APP_NAME":"Other","APP_RESERVE_2":"E:\\Mirror\\","APP_PATH":7}])";
  ASSERT_TRUE(ParseWzGames(AsBytes(json), store));
  ASSERT_EQ(store.Catalog().size(), 2u);
  const StoredGame* game = store.FindGame(u"101");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(test::FieldsOf(*game), (test::Fields{.id = "101",
                                                 .name = "Game",
                                                 .path = "D:\\G\\",
                                                 .type = "FPS",
                                                 .startFile = "g.exe",
                                                 .file = "g.exe",
                                                 .link = "D:\\G\\g.exe"}));

  // Nothing of the first game carries over; a non-string value reads empty.
  const StoredGame* other = store.FindGame(u"102");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(test::FieldsOf(*other),
            (test::Fields{.id = "102", .name = "Other", .path2 = "E:\\Mirror\\"}));
  EXPECT_EQ(store.HotLists().wz, (std::vector<std::string>{"101", "102"}));
}

TEST(ParseWzGamesTest, RootsAndElements) {
  struct Case {
    const char* what;
    std::string bytes;
    bool result;
    std::vector<std::u16string> ids;
    std::vector<std::string> hot;
  };
  const Case cases[] = {
      {"number id", kBom + R"([{"ID":101}])", true, {u""}, {""}},
      {"object root in member order",
       kBom + R"({"b":{"ID":"2"},"a":{"ID":"1"}})",
       true,
       {u"1", u"2"},
       {"2", "1"}},
      {"number root", kBom + "42", false, {}, {}},
      {"string root", kBom + R"("x")", false, {}, {}},
      {"true root", kBom + "true", false, {}, {}},
      {"number root before an array", kBom + R"(7 [{"ID":"1"}])", false, {}, {}},
      {"empty object", kBom + "{}", true, {}, {}},
      {"empty array", kBom + "[]", true, {}, {}},
      {"trailing text", kBom + R"([{"ID":"1"}] [{"ID":"2"}] garbage)", true, {u"1"}, {"1"}},
      {"same id twice",
       kBom + R"([{"ID":"7","APP_NAME":"a"},{"ID":"7","APP_NAME":"b"}])",
       true,
       {u"7"},
       {"7", "7"}},
      {"non-object element", kBom + R"([1,{"ID":"x"},null])", true, {u"", u"x"}, {"", "x", ""}},
      {"first member of a key counts",
       kBom + R"([{"ID":"a","ID":"b","id":"c"}])",
       true,
       {u"a"},
       {"a"}},
      {"key case matters", kBom + R"([{"id":"a"}])", true, {u""}, {""}},
      {"escaped id stays as decoded",
       kBom + R"([{"ID":"a\"b\u4e2d"}])",
       true,
       {u"a\"b\u4e2d"},
       {"a\"b\xE4\xB8\xAD"}},
      {"any three bytes are dropped", "xyz[]", true, {}, {}},
      {"a mark and a number", kBom + "12345", false, {}, {}},
      {"no byte-order mark", R"([{"ID":"101"}])", false, {}, {}},
      {"null root", kBom + "null", false, {}, {}},
      {"nothing after the mark", kBom, false, {}, {}},
      {"two bytes", "[]", false, {}, {}},
      {"no bytes", "", false, {}, {}},
      {"half-written", kBom + R"([{"ID":"1"},{"ID":)", false, {}, {}},
      {"string that is not UTF-8", kBom + "[{\"ID\":\"1\",\"APP_NAME\":\"a\xFF\"}]", false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameStore store;
    EXPECT_EQ(ParseWzGames(AsBytes(c.bytes), store), c.result);
    EXPECT_EQ(Ids(store), c.ids);
    EXPECT_EQ(store.HotLists().wz, c.hot);
  }
}

TEST(ParseWzGamesTest, DeepNestingDoesNotExhaustTheStack) {
  GameStore store;
  // The outermost array has a single element, itself an array 199999 levels deep. That element is
  // counted like other non-objects, under the empty id, which gives the catalogue size of one. A
  // parser or cleanup that recursed per level could run out of stack here.
  const std::string deep = kBom + std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(ParseWzGames(AsBytes(deep), store));
  EXPECT_EQ(store.Catalog().size(), 1u);  // the one element is not an object
}

TEST(ParseWzGamesTest, HotListKeepsAtMostTheBoundAndCountsTheRest) {
  std::string json = kBom + "[";
  for (std::size_t i = 0; i < kMaxHotGames + 3; ++i) json += i == 0 ? "{}" : ",{}";
  json += "]";
  GameStore store;
  store.HotLists().wz.assign(2, "earlier");
  std::size_t dropped = 0;
  ASSERT_TRUE(ParseWzGames(AsBytes(json), store, &dropped));
  EXPECT_EQ(store.HotLists().wz.size(), kMaxHotGames);
  EXPECT_EQ(store.HotLists().wz.front(), "earlier");
  EXPECT_EQ(dropped, 5u);
  EXPECT_EQ(store.Catalog().size(), 1u);  // every element has the empty id
}

TEST(WzToolOutputLinesTest, FirstLinesWithTextEachCut) {
  const std::string longLine(kWzToolLineUnits + 500, 'x');
  // U+1F600 as UTF-8: a surrogate pair that the cut must not split.
  const std::string pairAtTheCut = std::string(kWzToolLineUnits - 1, 'p') + "\xF0\x9F\x98\x80";
  struct Case {
    const char* what;
    std::string output;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"nothing", "", {}},
      {"line ends of both kinds", "one\r\ntwo\nthree", {"one", "two", "three"}},
      {"blank lines are skipped", "\n  \r\n\t\nfbe: x\n\n", {"fbe: x"}},
      {"only the first lines", "1\n2\n3\n4\n5\n6\n", {"1", "2", "3", "4"}},
      {"a long line is cut", longLine + "\nnext", {longLine.substr(0, kWzToolLineUnits), "next"}},
      {"a pair at the cut stays whole", pairAtTheCut, {std::string(kWzToolLineUnits - 1, 'p')}},
      {"UTF-8 stays", "fbe: \xE6\x95\xB0\xE6\x8D\xAE\n", {"fbe: \xE6\x95\xB0\xE6\x8D\xAE"}},
  };
  static_assert(kWzToolLinesKept == 4);
  for (const Case& c : cases) {
    EXPECT_EQ(WzToolOutputLines(c.output), c.lines) << c.what;
  }
  // Output that is not UTF-8 is taken in the ANSI code page: "不能" in GBK.
  const std::string gbk = "\xB2\xBB\xC4\xDC";
  const std::vector<std::string> ansi = WzToolOutputLines(gbk + "\n");
  ASSERT_EQ(ansi.size(), 1u);
  if (AnsiCodePage() == 936) {
    EXPECT_EQ(ansi[0], "\xE4\xB8\x8D\xE8\x83\xBD");
  } else {
    EXPECT_EQ(ansi[0], test::U8(LenientToWide(kCpAnsi, gbk)));
  }
}

/// A host folder with the stand-in export tool in tools\fbe.exe.
class WzReaderTest : public ::testing::Test {
 protected:
  // The vendor database sits in a separate folder, so a gmdb.fdb found under tools can only have
  // got there by a copy. The tools folder must exist before InstallTool copies into it.
  void SetUp() override {
    toolsFolder_ = host_.MakeDir(u"tools");
    vendorDatabase_ = vendor_.WriteFile(u"gmdb.fdb", "vendor database");
    logger_.Start(host_.Sub(u"host.exe"));
  }

  void InstallTool(std::string_view variant) {
    std::u16string tool = JoinPath(test::BinaryFolder(), u"tsb_fake_fbe.exe");
    if (!PathExists(tool)) tool = JoinPath(test::BinaryFolder(), u"tsb_fake_fbe");
    ASSERT_TRUE(CopyFileReplace(tool, JoinPath(toolsFolder_, u"fbe.exe")));
    host_.WriteFile(u"tools\\variant.txt", variant);
  }

  bool Run() { return GetGameList_WZ(store_, logger_, host_.path(), vendorDatabase_).ok(); }

  std::string LogText() { return test::LogText(logger_); }

  // The text expected in the log: the tool's full path is quoted, while the two file names are
  // bare and so depend on the tool's working folder.
  std::string CommandLine() const {
    return "\"" + test::U8(JoinPath(toolsFolder_, u"fbe.exe")) + "\" gmdb.fdb wzgames.json";
  }
  std::string JsonPath() const { return test::U8(JoinPath(toolsFolder_, u"wzgames.json")); }

  /// How often the stand-in tool has started.
  std::size_t ToolRuns() const {
    std::string runs;
    if (!ReadAll(JoinPath(toolsFolder_, u"runs.txt"), runs)) return 0;
    return static_cast<std::size_t>(std::count(runs.begin(), runs.end(), '\n'));
  }

  /// The ids of the processes running this test's tools\fbe.exe.
  std::vector<std::uint32_t> RunningTools() const {
    // Comparing the full path keeps an fbe.exe running from another folder, such as another
    // test's, out of the count.
    const std::u16string tool = JoinPath(toolsFolder_, u"fbe.exe");
    std::vector<std::uint32_t> running;
    FindProcess(
        u"fbe.exe",
        [&](std::uint32_t id, const char16_t* path) {
          if (path == tool) running.push_back(id);
          return false;
        },
        false);
    return running;
  }

  // Members are destroyed in reverse order, so the logger and the store go before the folders.
  test::TempDir host_;
  test::TempDir vendor_;
  std::u16string toolsFolder_;
  std::u16string vendorDatabase_;
  Logger logger_;
  GameStore store_;
};

TEST_F(WzReaderTest, ToolOutputBecomesTheCatalogue) {
  InstallTool("bom-array");
  ASSERT_TRUE(Run());
  std::string copy;
  ASSERT_TRUE(ReadAll(JoinPath(toolsFolder_, u"gmdb.fdb"), copy));
  EXPECT_EQ(copy, "vendor database");
  const StoredGame* game = store_.FindGame(u"101");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Name(), u"Game");
  EXPECT_EQ(game->Link(), u"D:\\G\\g.exe");
  EXPECT_EQ(store_.HotLists().wz, (std::vector<std::string>{"101"}));
  EXPECT_EQ(LogText().find("[error]"), std::string::npos);
}

TEST_F(WzReaderTest, ToolVariants) {
  struct Case {
    const char* variant;
    bool result;
    std::vector<std::u16string> ids;
    std::vector<std::string> hot;
  };
  const Case cases[] = {
      {"object-root", true, {u"1", u"2"}, {"1", "2"}},
      {"number-root", false, {}, {}},
      {"string-root", false, {}, {}},
      {"trailing", true, {u"1"}, {"1"}},
      {"fail", true, {u"101"}, {"101"}},  // the exit code is not looked at
      {"no-bom", false, {}, {}},
      {"short", false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    InstallTool(c.variant);
    GameStore store;
    const ReadResult result = GetGameList_WZ(store, logger_, host_.path(), vendorDatabase_);
    EXPECT_EQ(result.ok(), c.result);
    if (result.ok()) {
      EXPECT_EQ(result.games, c.ids.size());
    } else {
      EXPECT_EQ(result.failure, ReadFailure::kExportFailed);
      EXPECT_EQ(result.detail, JsonPath() +
                                   " holds no export: after its first 3 bytes comes no "
                                   "JSON array or object");
    }
    EXPECT_EQ(Ids(store), c.ids);
    EXPECT_EQ(store.HotLists().wz, c.hot);
  }
  const std::string log = LogText();
  const std::string line = "[GetGameList_WZ]parse json failed, file:" + JsonPath();
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(WzReaderTest, ChineseTextsAreReadAsUtf8) {
  InstallTool("chinese");
  ASSERT_TRUE(Run());
  const StoredGame* game = store_.FindGame(u"7");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Name(), u"英雄联盟");
  EXPECT_EQ(game->Path(), u"D:\\网游\\");
  EXPECT_EQ(game->Type(), u"网游");
  EXPECT_EQ(game->Link(), u"D:\\网游\\lol.exe");
}

// The tool starts and ends normally but writes no file, so the failure has to come from the read
// step and not from running the command.
TEST_F(WzReaderTest, MissingOutputIsAReadFailure) {
  InstallTool("none");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(store_.Catalog().empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("[GetGameList_WZ]ReadAll failed, path:" + JsonPath() + ", err:2"),
            std::string::npos)
      << log;
}

TEST_F(WzReaderTest, OutputThatKeepsChangingWhileReadFailsAndAddsNothing) {
  InstallTool("bom-array");
  {
    // The fault lasts only for this block, so the Run after it reads normally. That retry ends
    // with one hot entry, which shows the failed read left nothing behind.
    ScopedFault changing(FaultPoint::kFileChanged, 1);
    EXPECT_FALSE(Run());
  }
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_TRUE(store_.HotLists().wz.empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("[GetGameList_WZ]ReadAll failed, path:" + JsonPath() + ", err:32"),
            std::string::npos)
      << log;
  EXPECT_TRUE(Run());
  EXPECT_EQ(store_.HotLists().wz, (std::vector<std::string>{"101"}));
}

TEST_F(WzReaderTest, ToolThatCannotBeStartedIsLogged) {
  WzExportTool tool;
  const ReadResult result = GetGameList_WZ(store_, logger_, host_.path(), vendorDatabase_, &tool);
  EXPECT_EQ(result.failure, ReadFailure::kExportFailed);
  EXPECT_EQ(result.detail, "the export tool " + test::U8(JoinPath(toolsFolder_, u"fbe.exe")) +
                               " cannot be started");
  EXPECT_FALSE(tool.LastRun().started);
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_TRUE(store_.HotLists().wz.empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("[GetGameList_WZ]RunCmd failed, cmd:" + CommandLine() + ", ExitCode:0"),
            std::string::npos)
      << log;
}

TEST_F(WzReaderTest, ToolThatNeverExitsIsLeftRunningAndItsOutputRead) {
  InstallTool("hang say=1");
  EXPECT_TRUE(Run());
  EXPECT_EQ(store_.HotLists().wz, (std::vector<std::string>{"101"}));
  const std::vector<std::uint32_t> running = RunningTools();
  EXPECT_EQ(running.size(), 1u);
  for (std::uint32_t id : running) EXPECT_TRUE(TerminateProcessById(id));
  const std::string log = LogText();
  EXPECT_NE(log.find("[GetGameList_WZ]export tool still running after 5000 ms, reading the "
                     "export there is, cmd:" +
                     CommandLine() + "\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[GetGameList_WZ]export tool: fbe: line 1 of 1\r\n"), std::string::npos)
      << log;
}

// A failed tool is logged with its exit status and its first output lines;
// the file there is still read, so an old export still serves.
TEST_F(WzReaderTest, FailedToolIsLoggedWithItsStatusAndFirstLines) {
  struct Case {
    const char* variant;
    bool result;
    std::uint32_t exitCode;
    std::vector<std::string> lines;
    std::string detail;  ///< of a failure, after the file's name
  };
  const auto flooded = [](const char* number) {
    std::string line = std::string("fbe: flood ") + number + " ";
    return line + std::string(kWzToolLineUnits - line.size(), 'f');
  };
  const Case cases[] = {
      {"none say=6 exit=1",
       false,
       1,
       {"fbe: line 1 of 6", "fbe: line 2 of 6", "fbe: line 3 of 6", "fbe: line 4 of 6"},
       " cannot be read (system error 2); the export tool ended with exit status 1: fbe: line 1 "
       "of 6"},
      {"number-root say=1 exit=3",
       false,
       3,
       {"fbe: line 1 of 1"},
       " holds no export: after its first 3 bytes comes no JSON array or object; the export tool "
       "ended with exit status 3: fbe: line 1 of 1"},
      {"fail flood", true, 5, {flooded("000"), flooded("001"), flooded("002"), flooded("003")}, ""},
      {"bom-array say=1 exit=0", true, 0, {"fbe: line 1 of 1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    InstallTool(c.variant);
    RemoveFile(JoinPath(toolsFolder_, u"wzgames.json"));
    const std::size_t logged = LogText().size();
    WzExportTool tool;
    GameStore store;
    const ReadResult result = GetGameList_WZ(store, logger_, host_.path(), vendorDatabase_, &tool);
    EXPECT_EQ(result.ok(), c.result);
    if (!c.result) {
      EXPECT_EQ(result.detail, JsonPath() + c.detail);
    }
    const WzToolRun run = tool.LastRun();
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.lines, c.lines);

    const std::string log = LogText().substr(logged);
    const std::string failed =
        "[GetGameList_WZ]export tool failed, ExitCode:" + std::to_string(c.exitCode) +
        ", cmd:" + CommandLine() + "\r\n";
    std::string said;
    for (const std::string& line : c.lines) said += "[GetGameList_WZ]export tool: " + line + "\r\n";
    if (c.exitCode == 0) {
      EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
      continue;
    }
    const std::size_t at = log.find(failed);
    ASSERT_NE(at, std::string::npos) << log;
    // The lines follow the status line in order, each after its line prefix.
    std::string shown;
    for (std::size_t next = at + failed.size(); next < log.size();) {
      const std::size_t tag = log.find("[GetGameList_WZ]export tool: ", next);
      if (tag == std::string::npos) break;
      const std::size_t end = log.find("\r\n", tag);
      shown += log.substr(tag, end + 2 - tag);
      next = end + 2;
    }
    EXPECT_EQ(shown, said);
  }
}

// Calls that come while an attempt runs wait for it and take its failure:
// one run of the tool, one set of error lines.
TEST_F(WzReaderTest, CallsDuringAFailingAttemptShareItsOutcome) {
  InstallTool("none sleep=1500 say=1 exit=1");
  WzExportTool tool;
  constexpr int kCalls = 4;
  std::vector<GameStore> stores(kCalls);
  std::vector<ReadResult> results(kCalls);
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&, i] {
      results[i] = GetGameList_WZ(stores[i], logger_, host_.path(), vendorDatabase_, &tool);
    });
  }
  for (std::thread& call : calls) call.join();
  for (const ReadResult& result : results) {
    EXPECT_EQ(result.failure, ReadFailure::kExportFailed);
    EXPECT_EQ(result.detail, JsonPath() +
                                 " cannot be read (system error 2); the export tool "
                                 "ended with exit status 1: fbe: line 1 of 1");
  }
  EXPECT_EQ(ToolRuns(), 1u);
  const std::string log = LogText();
  const std::string failed = "[GetGameList_WZ]export tool failed, ExitCode:1";
  const std::size_t first = log.find(failed);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(failed, first + 1), std::string::npos) << log;
  const std::string unread = "[GetGameList_WZ]ReadAll failed";
  EXPECT_EQ(log.find(unread, log.find(unread) + 1), std::string::npos) << log;
}

// A failure is the answer for the time the tool keeps it, for the same
// database; then, for a database changed meanwhile, or after a success, the
// next call runs the tool again.
TEST_F(WzReaderTest, AFailureIsKeptForItsTimeASuccessIsNot) {
  struct Case {
    const char* variant;
    std::uint64_t keptMs;
    bool databaseChanges;
    bool result;
    std::size_t runs;
  };
  const Case cases[] = {
      {"none exit=1", 600000, false, false, 1},
      {"none exit=1", 0, false, false, 3},
      {"none exit=1", 600000, true, false, 3},
      {"bom-array", 600000, false, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + ", kept " + std::to_string(c.keptMs) +
                 (c.databaseChanges ? ", database changes" : ""));
    InstallTool(c.variant);
    RemoveFile(JoinPath(toolsFolder_, u"runs.txt"));
    RemoveFile(JoinPath(toolsFolder_, u"wzgames.json"));
    WzExportTool tool(c.keptMs);
    std::string database = "vendor database";
    for (int call = 0; call < 3; ++call) {
      if (c.databaseChanges) vendor_.WriteFile(u"gmdb.fdb", database += "+");
      GameStore store;
      EXPECT_EQ(GetGameList_WZ(store, logger_, host_.path(), vendorDatabase_, &tool).ok(),
                c.result);
    }
    EXPECT_EQ(ToolRuns(), c.runs);
  }
}

TEST_F(WzReaderTest, HotListIsBoundedWithOneLine) {
  InstallTool("copy");
  std::string json = kBom + "[";
  for (std::size_t i = 0; i < kMaxHotGames + 2; ++i) json += i == 0 ? "{}" : ",{}";
  json += "]";
  vendor_.WriteFile(u"gmdb.fdb", json);
  EXPECT_TRUE(Run());
  EXPECT_EQ(store_.HotLists().wz.size(), kMaxHotGames);
  const std::string log = LogText();
  EXPECT_NE(log.find("[GetGameList_WZ]hot list of " + std::to_string(kMaxHotGames + 2) +
                     " ids cut to " + std::to_string(kMaxHotGames)),
            std::string::npos)
      << log;
}

// A kept tool that still runs is the only one: later reads start none, copy
// nothing over the database it reads, and take the output there is. The
// tool ends with the object that keeps it.
TEST_F(WzReaderTest, KeptToolThatStillRunsIsNotStartedAgain) {
  InstallTool("hang");
  {
    WzExportTool tool;
    EXPECT_TRUE(GetGameList_WZ(store_, logger_, host_.path(), vendorDatabase_, &tool));
    EXPECT_TRUE(tool.Running());
    ASSERT_EQ(RunningTools().size(), 1u);

    // The vendor's database changes, and the output is one the running tool
    // might have written by now.
    vendor_.WriteFile(u"gmdb.fdb", "vendor database, updated");
    host_.WriteFile(u"tools\\wzgames.json", "\xEF\xBB\xBF[{\"ID\":\"5\"},{\"ID\":\"6\"}]");
    for (int call = 0; call < 3; ++call) {
      GameStore store;
      EXPECT_TRUE(GetGameList_WZ(store, logger_, host_.path(), vendorDatabase_, &tool));
      EXPECT_EQ(Ids(store), (std::vector<std::u16string>{u"5", u"6"}));
    }
    EXPECT_EQ(RunningTools().size(), 1u);
    std::string copy;
    ASSERT_TRUE(ReadAll(JoinPath(toolsFolder_, u"gmdb.fdb"), copy));
    EXPECT_EQ(copy, "vendor database");
  }
  EXPECT_TRUE(RunningTools().empty());
}

// A kept tool that has ended is let go: the next read copies the database
// and runs the tool again.
TEST_F(WzReaderTest, KeptToolThatEndedIsRunAgain) {
  InstallTool("hang");
  WzExportTool tool;
  EXPECT_TRUE(GetGameList_WZ(store_, logger_, host_.path(), vendorDatabase_, &tool));
  tool.End();
  EXPECT_FALSE(tool.Running());
  EXPECT_TRUE(RunningTools().empty());

  InstallTool("copy");
  vendor_.WriteFile(u"gmdb.fdb", "\xEF\xBB\xBF[{\"ID\":\"9\"}]");
  GameStore store;
  EXPECT_TRUE(GetGameList_WZ(store, logger_, host_.path(), vendorDatabase_, &tool));
  EXPECT_EQ(Ids(store), (std::vector<std::u16string>{u"9"}));
  EXPECT_FALSE(tool.Running());
}

}  // namespace
}  // namespace tsb
