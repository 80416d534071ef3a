// The "nds" catalogue reader and the hot ids of its menu archive.
#include "catalog/nds_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_codes.h"
#include "platform/faults.h"
#include "tests/catalog/catalog_test_util.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/menu_zip_writer.h"
#include "tools/fixtures/wire_format_writer.h"

namespace tsb {
namespace {

using test::Fields;
using test::WireGame;
using test::WireWriter;

constexpr char16_t kProgram[] = u"C:\\NDS\\GameMenu64.exe";

std::string Link(const std::string& id) {
  return "\"C:\\NDS\\GameMenu64.exe\" /gid=" + id;
}

Fields Game(const std::string& id, const std::string& name = "",
            const std::string& startFile = "") {
  Fields f;
  f.id = id;
  f.name = name;
  f.startFile = startFile;
  f.link = Link(id);
  return f;
}

std::string Entry(const WireWriter& entry) {
  return WireWriter().MessageField(2, entry).bytes();
}

struct ParseCase {
  const char* what;
  std::string bytes;
  /// The games; for a file cut off inside an entry, those before it.
  std::vector<Fields> expected;
  /// Where the entry that runs past the end starts; none for a whole file.
  std::optional<std::size_t> cutAt = std::nullopt;
};

// Names the case in test listings and failure messages.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.what;
}

class NdsParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(NdsParseTest, GivesTheGames) {
  const ParseCase& c = GetParam();
  GameCatalog games;
  const ReadResult result = ParseNdsCatalog(test::Bytes(c.bytes), kProgram, games);
  EXPECT_EQ(test::FieldsOf(games), c.expected);
  test::ExpectWalkResult(result, c.cutAt, c.bytes.size(), c.expected.size());
}

std::string Repeat(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

std::vector<ParseCase> ParseCases() {
  std::vector<ParseCase> cases;
  {
    WireWriter entry;
    entry.VarintField(1, 7).BytesField(3, "原神").BytesField(5, "Start.exe").VarintField(4, 9);
    cases.push_back(
        {"entry with an unused varint field", Entry(entry), {Game("7", "原神", "Start.exe")}});
  }
  {
    WireGame all{12, "Name", "start.exe", "D:\\Games\\X", "x.exe"};
    Fields f = Game("12", "Name", "start.exe");
    f.path = "D:\\Games\\X";
    f.file = "x.exe";
    cases.push_back({"all four texts", test::NdsCatalog({all}), {f}});
  }
  cases.push_back({"entry of length zero", std::string("\x12\x00", 2), {Game("")}});
  cases.push_back({"game tag as the last byte", "\x12", {}, 0});
  cases.push_back({"empty data", "", {}});
  {
    // Field 1 holds bytes that would be a game entry if they were read.
    std::string skipped =
        WireWriter().BytesField(1, Entry(WireWriter().VarintField(1, 99))).bytes();
    cases.push_back({"top-level field 1 is skipped",
                     skipped + Entry(WireWriter().VarintField(1, 1)),
                     {Game("1")}});
  }
  // A top-level varint tag consumes nothing: its value byte 0x12 is read as
  // the next tag and starts an entry of length 2 (08 05).
  cases.push_back({"other top-level tags consume nothing", "\x08\x12\x02\x08\x05", {Game("5")}});
  {
    WireWriter entry;
    entry.BytesField(1, "9").VarintField(1, 3);
    cases.push_back({"id with wire type 2 is not the id", Entry(entry), {Game("3")}});
  }
  {
    // The name claims 127 bytes where 2 remain: empty, and the 2 bytes are
    // read as tags (0x41: wire type 1, 0x42: wire type 2 with no length).
    cases.push_back({"text running past the data", "\x12\x04\x1A\x7F\x41\x42", {Game("")}});
  }
  {
    std::string first = Entry(WireWriter().VarintField(1, 1).BytesField(3, "One"));
    std::string cut =
        WireWriter().Tag(2, 2).Varint(20).VarintField(1, 2).Tag(3, 2).Varint(10).Raw("Tw").bytes();
    cases.push_back({"cut-off last entry", first + cut, {Game("1", "One")}, first.size()});
  }
  // The name of the first entry (4 bytes) runs past its end (S + L = 6); the
  // walk goes on at 6 all the same, where the entry of id 7 starts.
  cases.push_back({"next entry starts where the last one ends",
                   "\x12\x04\x08\x01\x1A\x04\x12\x02\x08\x07\x12\x02\x08\x09",
                   {Game("1", "\x12\x02\x08\x07"), Game("7"), Game("9")}});
  {
    WireWriter entry;
    entry.VarintField(1, 4).BytesField(3, "\xFF\xFE").BytesField(5, "ok.exe");
    cases.push_back({"invalid UTF-8 gives an empty text", Entry(entry), {Game("4", "", "ok.exe")}});
  }
  {
    WireWriter entry;
    entry.VarintField(1, 4).BytesField(3, std::string(300, 'a'));
    cases.push_back({"overlong name is cut", Entry(entry), {Game("4", std::string(259, 'a'))}});
  }
  // Each text gets the room of its UTF-8 bytes, at most the field's: the
  // widths and the cut rules stay those of the record's fields.
  const std::string kHan = "\xE4\xB8\xAD";         // one unit from three bytes
  const std::string kSmile = "\xF0\x9F\x98\x80";  // two units from four bytes
  const struct {
    const char* what;
    std::string name;
    std::string expected;
  } kWidthCases[] = {
      {"ASCII name at the width", std::string(259, 'a'), std::string(259, 'a')},
      {"ASCII name one unit over", std::string(260, 'a'), std::string(259, 'a')},
      {"Chinese name at the width", Repeat(kHan, 259), Repeat(kHan, 259)},
      {"Chinese name one unit over", Repeat(kHan, 260), Repeat(kHan, 259)},
      {"pair ending at the width", std::string(257, 'a') + kSmile,
       std::string(257, 'a') + kSmile},
      {"pair across the width is left out", std::string(258, 'a') + kSmile,
       std::string(258, 'a')},
      {"long ASCII name filling its room", std::string(100, 'a'), std::string(100, 'a')},
      {"long name up to its zero", std::string(80, 'a') + '\0' + std::string(80, 'b'),
       std::string(80, 'a')},
      {"invalid byte past the cut empties", std::string(300, 'a') + "\xFF", ""},
      {"invalid byte past a zero empties", std::string(70, 'a') + '\0' + "\xC0", ""},
  };
  for (const auto& c : kWidthCases) {
    cases.push_back({c.what, Entry(WireWriter().VarintField(1, 8).BytesField(3, c.name)),
                     {Game("8", c.expected)}});
  }
  {
    // The widest game: every text and the id at their widths, the texts of
    // 3 to 4 bytes a unit.
    WireWriter entry;
    entry.VarintField(1, UINT64_MAX)
        .BytesField(3, Repeat(kHan, 300))
        .BytesField(5, Repeat(kSmile, 130))
        .BytesField(12, std::string(259, 'p'))
        .BytesField(14, Repeat(kHan, 259));
    Fields f = Game("18446744073709551615", Repeat(kHan, 259), Repeat(kSmile, 129));
    f.path = std::string(259, 'p');
    f.file = Repeat(kHan, 259);
    cases.push_back({"every text at its width", Entry(entry), {f}});
  }
  {
    // Only the last value of a text counts, whatever the earlier ones held.
    WireWriter entry;
    entry.BytesField(3, std::string(300, 'x')).BytesField(3, "\xFF").BytesField(5, "\xFF");
    entry.BytesField(5, "ok.exe").BytesField(12, "C:\\a").BytesField(12, "");
    cases.push_back({"last value counts: valid after invalid, empty or invalid after long",
                     Entry(entry),
                     {Game("", "", "ok.exe")}});
  }
  // Files that end inside an entry (the vendor still writing it) are cut
  // off: the entries before it are read, and the read fails.
  const std::string whole = Entry(WireWriter().VarintField(1, 1));
  cases.push_back({"cut inside the id", whole + "\x12\x05\x08\xFF", {Game("1")}, whole.size()});
  cases.push_back({"cut inside a text's length", "\x12\x05\x08\x01\x1A\x85", {}, 0});
  cases.push_back({"cut inside a text's bytes", "\x12\x09\x08\x02\x1A\x05" "abc", {}, 0});
  cases.push_back({"cut inside the entry's length", whole + "\x12\x85", {Game("1")}, whole.size()});
  cases.push_back({"cut inside a top-level tag", whole + "\x92", {Game("1")}, whole.size()});
  cases.push_back({"cut inside an ignored field", whole + "\x0A\x05" "ab", {Game("1")},
                   whole.size()});
  cases.push_back({"cut inside an ignored field's length", "\x0A\xFF", {}, 0});
  // Inside a whole entry a cut varint keeps the bits read so far.
  cases.push_back({"entry ending inside its id", "\x12\x02\x08\xFF", {Game("127")}});
  // The cut tag 0xF2 reads as 114, the file, whose length is missing.
  cases.push_back({"entry ending inside a tag", "\x12\x03\x08\x01\xF2", {Game("1")}});
  {
    WireWriter entry;
    entry.BytesField(3, "A").BytesField(3, std::string("B\0C", 3)).VarintField(1, 6);
    cases.push_back({"later value replaces, cut at a zero", Entry(entry), {Game("6", "B")}});
  }
  {
    WireWriter entry;
    entry.VarintField(1, UINT64_MAX).BytesField(7, "unused").VarintField(99, 1);
    cases.push_back(
        {"largest id, unknown fields skipped", Entry(entry), {Game("18446744073709551615")}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, NdsParseTest, testing::ValuesIn(ParseCases()),
                         [](const testing::TestParamInfo<ParseCase>& p) {
                           return test::CaseName(p.param.what);
                         });

TEST(NdsReaderTest, FileGamesGoToTheStoreByIdWithTheStoredProgramPath) {
  test::TempDir dir;
  GameStore store;
  store.SetProgramPath(DisklessKind::kNds, kProgram);
  std::u16string path = dir.WriteFile(
      u"config\\gameinfo.dat",
      test::NdsCatalog({{10, "Ten"}, {9, "Nine"}, {10, "Ten again"}, {100, "Hundred"}}));
  Logger logger;
  ASSERT_TRUE(GetGameList_NDS(store, logger, path));
  std::vector<std::string> order;
  for (const auto& [key, record] : store.Catalog()) order.push_back(test::U8(key));
  EXPECT_EQ(order, (std::vector<std::string>{"10", "100", "9"}));
  EXPECT_EQ(test::FieldsOf(*store.FindGame(u"10")), Game("10", "Ten again"));

  // A second read replaces the games it holds by id and keeps the others.
  Fields nine = Game("9", "Nine");
  nine.path = "D:\\Nine";
  std::u16string again = dir.WriteFile(
      u"config\\again.dat", test::NdsCatalog({{9, "Nine", "", "D:\\Nine"}, {11, "Eleven"}}));
  ASSERT_TRUE(GetGameList_NDS(store, logger, again));
  EXPECT_EQ(test::FieldsOf(store.Catalog()),
            (std::vector<Fields>{Game("10", "Ten again"), Game("100", "Hundred"),
                                 Game("11", "Eleven"), nine}));
}

TEST(NdsReaderTest, OverlongLinkIsCutWithoutSplittingAPair) {
  // The program path ends with a character outside the BMP. With 256 units
  // before it, the pair lies at units 257 and 258 of the link and is kept;
  // with 257 it would straddle the cut at 259 units and is dropped.
  struct Case {
    std::size_t filler;
    std::size_t kept;
  };
  for (const Case& c : {Case{256, 259}, Case{257, 258}}) {
    std::u16string program = u"C:\\" + std::u16string(c.filler - 3, u'p') + u"\xD83D\xDE00";
    GameCatalog games;
    ParseNdsCatalog(test::Bytes(test::NdsCatalog({{1}, {22}, {333}})), program, games);
    ASSERT_EQ(games.size(), 3u);
    const std::u16string expected = (u"\"" + program + u"\"").substr(0, c.kept);
    for (const Fields& record : test::FieldsOf(games)) {
      EXPECT_EQ(record.link, test::U8(expected)) << c.filler;
    }
  }
}

TEST(NdsReaderTest, EmptyFileIsReadAndMissingFileFails) {
  test::TempDir dir;
  GameStore store;
  Logger logger;
  EXPECT_TRUE(GetGameList_NDS(store, logger, dir.WriteFile(u"gameinfo.dat", "")));
  EXPECT_TRUE(store.Catalog().empty());
  const ReadResult missing = GetGameList_NDS(store, logger, dir.Sub(u"missing.dat"));
  EXPECT_EQ(missing.failure, ReadFailure::kUnreadable);
  EXPECT_EQ(missing.systemError, kErrorFileNotFound);
}

// A file whose top level holds neither of the format's fields and no game is
// no catalogue; the header alone is an empty one.
TEST(NdsReaderTest, BytesWithoutAGameEntryAreNoCatalogue) {
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"varint tags only", std::string("\x08\x01\x20\x05", 4), false},
      {"other tags after the header", std::string("\x0A\x01z\x1A\x01", 5), false},
      {"the header alone", std::string("\x0A\x02hi", 4), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameCatalog games;
    const ReadResult result = ParseNdsCatalog(test::Bytes(c.bytes), kProgram, games);
    EXPECT_EQ(result.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(result.failure, ReadFailure::kNoGameEntry);
      EXPECT_EQ(DescribeReadFailure(result),
                "the file is no catalogue of this system: none of its " +
                    std::to_string(c.bytes.size()) + " bytes is a game entry");
    }
    EXPECT_TRUE(games.empty());
  }
}

TEST(NdsReaderTest, FileEndingInsideAnEntryAddsNothingAndLogsWhy) {
  test::TempDir dir;
  GameStore store;
  Logger logger;
  logger.Start(dir.Sub(u"host.exe"));
  const std::string whole = test::NdsCatalog({{1, "One"}, {2, "Two"}});
  const std::u16string path =
      dir.WriteFile(u"gameinfo.dat", whole + test::NdsCatalog({{3, "Three"}}).substr(0, 4));
  const ReadResult result = GetGameList_NDS(store, logger, path);
  EXPECT_EQ(result.failure, ReadFailure::kTruncated);
  EXPECT_EQ(result.games, 2u);
  EXPECT_TRUE(store.Catalog().empty());
  const std::string log = test::LogText(logger);
  EXPECT_NE(log.find("[error][GetGameList_NDS]read failed, file:" + test::U8(path) +
                     ", the file ends inside an entry: the entry at byte " +
                     std::to_string(whole.size()) + " runs past the end of the file (" +
                     std::to_string(whole.size() + 4) + " bytes); 2 whole games come before it\r\n"),
            std::string::npos)
      << log;
}

struct MenuCase {
  const char* what;
  std::string text;
  std::vector<std::string> expected;
};

TEST(NdsMenuTest, TakesTheGidValuesOfTheFirstSection) {
  const MenuCase cases[] = {
      {"two values, later sections ignored", test::MenuXml({"12", "7"}, {"99"}), {"12", "7"}},
      {"no section", "<menu><sub_2 gid=\"1\"/></menu>", {}},
      {"section without end tag", "<sub_1><g gid=\"1\"/><g gid=\"2\"/>", {"1", "2"}},
      {"value without closing quote", "<sub_1><g gid=\"5", {"5"}},
      {"values after the end tag", "<sub_1><g gid=\"1\"/></sub_1><g gid=\"2\"/>", {"1"}},
      {"end tag before the section", "</sub_1><sub_1>gid=\"3\"", {"3"}},
      {"empty value", "<sub_1>gid=\"\"</sub_1>", {""}},
      {"section without values", "<sub_1><g id=\"4\"/></sub_1>", {}},
      {"values kept as bytes", "<sub_1>gid=\"a b&amp;\"gid=\"x\"</sub_1>", {"a b&amp;", "x"}},
  };
  for (const MenuCase& c : cases) {
    EXPECT_EQ(ExtractMenuHotIds(c.text), c.expected) << c.what;
  }
}

class NdsHotGamesTest : public testing::Test {
 protected:
  // A folder name outside ASCII: the archive path goes to minizip in the
  // ANSI code page and must come back to the same wide path.
  std::u16string Config() const { return dir_.Sub(test::W("游戏\\config")); }
  void WriteArchive(const std::vector<test::ZipMember>& members) {
    dir_.WriteFile(test::W("游戏\\config\\menu5.zip"), test::WriteZipArchive(members));
  }

  test::TempDir dir_;
  GameStore store_;
  Logger logger_;
};

TEST_F(NdsHotGamesTest, ReadsTheMenuMemberInAnyLetterCase) {
  WriteArchive({{"upload/", "", true},
                {"upload/res/a.png", "png"},
                {"UPLOAD/Res/Menu.XML", test::MenuXml({"12", "7"}, {"99"})}});
  EXPECT_TRUE(GetHotGames_NDS(store_, logger_, Config()));
  EXPECT_EQ(store_.HotLists().nds, (std::vector<std::string>{"12", "7"}));
}

TEST_F(NdsHotGamesTest, StopsAtTheFirstEntryAfterTheMenu) {
  WriteArchive({{"upload/res/menu.xml", test::MenuXml({"1"}), false, true},
                {"other.txt", "x"},
                {"upload/res/menu.xml", test::MenuXml({"2"})}});
  EXPECT_TRUE(GetHotGames_NDS(store_, logger_, Config()));
  EXPECT_EQ(store_.HotLists().nds, (std::vector<std::string>{"1"}));
}

TEST_F(NdsHotGamesTest, LeavesTheListWhenNothingIsFound) {
  struct Case {
    const char* what;
    std::vector<test::ZipMember> members;  // empty: no archive at all
    std::string rawArchive;
  };
  const Case cases[] = {
      {"no archive", {}, ""},
      {"not an archive", {}, "PK\x03\x04 this is not a zip"},
      {"menu without values", {{"upload/res/menu.xml", "<sub_1></sub_1>"}}, ""},
      {"menu only as a folder entry", {{"upload/res/menu.xml", "", true}}, ""},
      {"no menu member", {{"upload/res/other.xml", test::MenuXml({"3"})}}, ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    GameStore store;
    store.HotLists().nds = {"old"};
    std::u16string config = dir.MakeDir(u"config");
    if (!c.members.empty()) {
      dir.WriteFile(u"config\\menu5.zip", test::WriteZipArchive(c.members));
    } else if (!c.rawArchive.empty()) {
      dir.WriteFile(u"config\\menu5.zip", c.rawArchive);
    }
    EXPECT_FALSE(GetHotGames_NDS(store, logger_, config)) << c.what;
    EXPECT_EQ(store.HotLists().nds, (std::vector<std::string>{"old"})) << c.what;
  }
}

TEST_F(NdsHotGamesTest, ArchiveThatChangesWhileReadOrFailsItsCheckLeavesTheList) {
  const std::string menu = test::MenuXml({"12", "7"});
  std::string archive = test::WriteZipArchive({{"upload/res/menu.xml", menu, false, true}});
  struct Case {
    const char* what;
    bool changing;
    bool corrupt;
  };
  const Case cases[] = {
      {"archive rewritten during every read", true, false},
      {"stored menu bytes that fail the CRC check", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = archive;
    if (c.corrupt) {
      const std::size_t at = bytes.find("gid=\"12\"");
      ASSERT_NE(at, std::string::npos);
      bytes[at + 5] = '3';  // still a menu, with other ids: only the CRC tells
    }
    dir_.WriteFile(test::W("游戏\\config\\menu5.zip"), bytes);
    store_.HotLists().nds = {"old"};
    if (c.changing) SetFault(FaultPoint::kFileChanged, 1);
    EXPECT_FALSE(GetHotGames_NDS(store_, logger_, Config()));
    SetFault(FaultPoint::kFileChanged, 0);
    EXPECT_EQ(store_.HotLists().nds, (std::vector<std::string>{"old"}));
  }
}

TEST_F(NdsHotGamesTest, HotListIsBoundedWithOneLogLine) {
  logger_.Start(dir_.Sub(u"host.exe"));
  // Empty values compress to almost nothing: a small archive, a huge list.
  std::string menu = "<sub_1>";
  for (std::size_t i = 0; i < kMaxHotGames + 5; ++i) menu += "gid=\"\"";
  menu += "</sub_1>";
  std::size_t dropped = 0;
  EXPECT_EQ(ExtractMenuHotIds(menu, &dropped).size(), kMaxHotGames);
  EXPECT_EQ(dropped, 5u);

  const std::string archive = test::WriteZipArchive({{"upload/res/menu.xml", menu}});
  EXPECT_LT(archive.size(), menu.size() / 100);
  WriteArchive({{"upload/res/menu.xml", menu}});
  EXPECT_TRUE(GetHotGames_NDS(store_, logger_, Config()));
  EXPECT_EQ(store_.HotLists().nds.size(), kMaxHotGames);
  const std::string log = test::LogText(logger_);
  EXPECT_NE(log.find("[error][GetHotGames_NDS]hot list of " + std::to_string(kMaxHotGames + 5) +
                     " ids cut to " + std::to_string(kMaxHotGames) + "\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace tsb
