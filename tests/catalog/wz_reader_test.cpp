#include "catalog/wz_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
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

// The result tells whether a usable root was parsed, not whether games were found: a number or
// string root succeeds with nothing added, while null fails.
TEST(ParseWzGamesTest, RootsAndElements) {
  struct Case {
    const char* what;
    std::string bytes;
    bool result;
    std::vector<std::u16string> ids;
    std::vector<std::string> hot;
  };
  // Each element adds one hot entry, even when it has no usable id, but the catalogue holds an id
  // once. So [1,{"ID":"x"},null] gives three hot entries and two catalogue ids, because both
  // non-objects share the empty id. The half-written case has a complete first game and still adds
  // nothing, so the store may only be filled after the whole root has parsed.
  const Case cases[] = {
      {"number id", kBom + R"([{"ID":101}])", true, {u""}, {""}},
      {"object root in member order",
       kBom + R"({"b":{"ID":"2"},"a":{"ID":"1"}})",
       true,
       {u"1", u"2"},
       {"2", "1"}},
      {"number root", kBom + "42", true, {}, {}},
      {"string root", kBom + R"("x")", true, {}, {}},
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

  bool Run() { return GetGameList_WZ(store_, logger_, host_.path(), vendorDatabase_); }

  std::string LogText() { return test::LogText(logger_); }

  // The text expected in the log: the tool's full path is quoted, while the two file names are
  // bare and so depend on the tool's working folder.
  std::string CommandLine() const {
    return "\"" + test::U8(JoinPath(toolsFolder_, u"fbe.exe")) + "\" gmdb.fdb wzgames.json";
  }
  std::string JsonPath() const { return test::U8(JoinPath(toolsFolder_, u"wzgames.json")); }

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
      {"number-root", true, {}, {}},
      {"trailing", true, {u"1"}, {"1"}},
      {"fail", true, {u"101"}, {"101"}},  // the exit code is not looked at
      {"no-bom", false, {}, {}},
      {"short", false, {}, {}},
  };
  // The store is new for each variant, but the tools folder and the log are shared by all of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    InstallTool(c.variant);
    GameStore store;
    EXPECT_EQ(GetGameList_WZ(store, logger_, host_.path(), vendorDatabase_), c.result);
    EXPECT_EQ(Ids(store), c.ids);
    EXPECT_EQ(store.HotLists().wz, c.hot);
  }
  const std::string log = LogText();
  const std::string line = "[GetGameList_WZ]parse json failed, file:" + JsonPath();
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // Both no-bom and short fail in the parser, so the same line must appear a second time after the
  // first match.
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

// InstallTool is left out on purpose, so there is no fbe.exe to start. The logged exit code is 0
// because no process ever supplied one.
TEST_F(WzReaderTest, ToolThatCannotBeStartedIsLogged) {
  EXPECT_FALSE(Run());
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_TRUE(store_.HotLists().wz.empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("[GetGameList_WZ]RunCmd failed, cmd:" + CommandLine() + ", ExitCode:0"),
            std::string::npos)
      << log;
}

TEST_F(WzReaderTest, ToolThatNeverExitsIsLeftRunningAndItsOutputRead) {
  InstallTool("hang");
  EXPECT_TRUE(Run());
  EXPECT_EQ(store_.HotLists().wz, (std::vector<std::string>{"101"}));
  const std::vector<std::uint32_t> running = RunningTools();
  EXPECT_EQ(running.size(), 1u);
  // Run was given no RunningChild, so nothing else ends this process. Left alive, it would outlast
  // the test and, on Windows, keep its executable from being deleted with the folder.
  for (std::uint32_t id : running) EXPECT_TRUE(TerminateProcessById(id));
}

// A kept tool that still runs is the only one: later reads start none, copy
// nothing over the database it reads, and take the output there is. The
// tool ends with the object that keeps it.
TEST_F(WzReaderTest, KeptToolThatStillRunsIsNotStartedAgain) {
  InstallTool("hang");
  {
    // The inner block sets the lifetime: leaving it destroys the object, and the check after the
    // block expects the process to be gone.
    RunningChild tool;
    EXPECT_TRUE(GetGameList_WZ(store_, logger_, host_.path(), vendorDatabase_, &tool));
    EXPECT_TRUE(tool.Running());
    ASSERT_EQ(RunningTools().size(), 1u);

    // The vendor's database changes, and the output is one the running tool
    // might have written by now.
    vendor_.WriteFile(u"gmdb.fdb", "vendor database, updated");
    // Ids 5 and 6 exist only in this hand-written file, so reading them back proves that the tool
    // did not run again and overwrite it.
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
  RunningChild tool;
  EXPECT_TRUE(GetGameList_WZ(store_, logger_, host_.path(), vendorDatabase_, &tool));
  tool.End();
  EXPECT_FALSE(tool.Running());
  EXPECT_TRUE(RunningTools().empty());

  // This variant's output is the database it was given, so id 9 can only appear if the changed
  // database was copied and the tool was then run. The earlier tool has to have ended before its
  // executable is replaced.
  InstallTool("copy");
  vendor_.WriteFile(u"gmdb.fdb", "\xEF\xBB\xBF[{\"ID\":\"9\"}]");
  GameStore store;
  EXPECT_TRUE(GetGameList_WZ(store, logger_, host_.path(), vendorDatabase_, &tool));
  EXPECT_EQ(Ids(store), (std::vector<std::u16string>{u"9"}));
  // This run finished by itself, so the object holds no live process afterwards.
  EXPECT_FALSE(tool.Running());
}

}  // namespace
}  // namespace tsb
