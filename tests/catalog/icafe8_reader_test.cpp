// The "icafe8" catalogue reader.
#include "catalog/icafe8_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/catalog/catalog_test_util.h"
#include "tests/support/icafe8_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/byte_writer.h"

namespace tsb {
namespace {

using test::Fields;
using test::Icafe8Entry;

// Builds catalogue bytes from sample entries, runs them through the reader and compares the
// resulting records field by field. Entry and Expected are a matching pair: both derive their
// texts from the same id, so a case only changes the fields it is about, on both sides. The table
// cases call the parser directly with a collecting sink, which shows order and count. The last
// test goes through a file and a GameStore, where the id is the key and the program path comes
// from the store.
constexpr char16_t kProgram[] = u"B:\\NBMSClient\\BarClientView.exe";

// Spells out the path of kProgram again, so the two must change together.
std::string Link(const std::string& id) {
  return "\"B:\\NBMSClient\\BarClientView.exe\" -Package " + id;
}

// The flag normally agrees with the header form, 0 for long and 1 for short; a case that needs a
// contradiction overwrites it afterwards.
Icafe8Entry Entry(std::uint32_t id, std::string path, bool longHeader = false) {
  Icafe8Entry entry;
  entry.id = id;
  entry.name = "Game" + std::to_string(id);
  entry.type = "RPG";
  entry.startFile = "start.exe";
  entry.file = "game.exe";
  entry.longHeader = longHeader;
  entry.flag = longHeader ? 0 : 1;
  entry.path = std::move(path);
  return entry;
}

// The second folder stays empty here, so cases that write one must set path2 themselves.
Fields Expected(std::uint32_t id, std::string path) {
  Fields f;
  f.id = std::to_string(id);
  f.name = "Game" + f.id;
  f.type = "RPG";
  f.startFile = "start.exe";
  f.file = "game.exe";
  f.path = std::move(path);
  f.link = Link(f.id);
  return f;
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

class Icafe8ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(Icafe8ParseTest, GivesTheRecords) {
  const ParseCase& c = GetParam();
  GameCatalog games;
  const ReadResult result = ParseIcafe8Catalog(test::Bytes(c.bytes), kProgram, games);
  EXPECT_EQ(test::FieldsOf(games), c.expected);
  test::ExpectWalkResult(result, c.cutAt, c.bytes.size(), c.expected.size());
}

// Joins the parts without padding, so raw numbers and truncated entries can stand between or after
// whole ones.
std::string File(const std::vector<std::string>& parts) {
  std::string bytes = test::Icafe8Header();
  for (const std::string& part : parts) bytes += part;
  return bytes;
}

// Big-endian, as ids are stored: 70000 becomes 00 01 11 70.
std::string U32(std::uint32_t value) {
  std::string out;
  test::PutU32BigEndian(out, value);
  return out;
}

std::vector<ParseCase> ParseCases() {
  using test::Icafe8EntryBytes;
  std::vector<ParseCase> cases;
  {
    Icafe8Entry e = Entry(12345, "D:\\Games\\X");
    e.name = "名字";
    e.type = "角色扮演";
    Fields f = Expected(12345, "D:\\Games\\X");
    f.name = "名字";
    f.type = "角色扮演";
    // The Chinese texts are stored in the ANSI code page.
    e.name = test::Ansi(e.name);
    e.type = test::Ansi(e.type);
    cases.push_back({"short header with Chinese texts", File({Icafe8EntryBytes(e)}), {f}});
  }
  {
    Icafe8Entry e = Entry(2, "D:\\Long", true);
    e.path2 = "E:\\Second";
    e.block = "unused block";
    Fields f = Expected(2, "D:\\Long");
    f.path2 = "E:\\Second";
    cases.push_back({"long header",
                     File({Icafe8EntryBytes(e), Icafe8EntryBytes(Entry(3, "D:\\Three"))}),
                     {f, Expected(3, "D:\\Three")}});
  }
  {
    // Short-header entries with the flag 0. After the 5 extra bytes the
    // reader finds the folder's bytes 2 to 5 as the length: 00 00 01 2C
    // (300) in the first entry, ":\Ga" in the second. Both are re-read in
    // the short layout, trailer of 25 bytes included.
    Icafe8Entry exact = Entry(4, std::string("X\0\0\x01\x2C", 5) + "tail");
    exact.flag = 0;
    Icafe8Entry typical = Entry(5, "D:\\Games\\X");
    typical.flag = 0;
    cases.push_back({"wrong zero flag",
                     File({Icafe8EntryBytes(exact), Icafe8EntryBytes(typical),
                           Icafe8EntryBytes(Entry(6, "D:\\Six", true))}),
                     {Expected(4, "X"), Expected(5, "D:\\Games\\X"), Expected(6, "D:\\Six")}});
  }
  cases.push_back({"implausible ids skipped 4 bytes at a time",
                   File({U32(0), U32(70000), Icafe8EntryBytes(Entry(16, "D:\\Six"))}),
                   {Expected(16, "D:\\Six")}});
  cases.push_back({"entry without folders adds nothing",
                   File({Icafe8EntryBytes(Entry(7, "")), Icafe8EntryBytes(Entry(8, "D:\\Eight"))}),
                   {Expected(8, "D:\\Eight")}});
  {
    Icafe8Entry e = Entry(9, "");
    e.path2 = "E:\\Only";
    Fields f = Expected(9, "");
    f.path2 = "E:\\Only";
    cases.push_back({"second folder alone is enough", File({Icafe8EntryBytes(e)}), {f}});
  }
  {
    Icafe8Entry e = Entry(10, "D:\\Ten");
    e.name = std::string(33, 'N');
    e.type = std::string(65, 'T');
    Fields f = Expected(10, "D:\\Ten");
    f.name = std::string(33, 'N');
    f.type = std::string(63, 'T');  // the field holds 63 characters
    cases.push_back({"full fixed fields", File({Icafe8EntryBytes(e)}), {f}});
  }
  {
    Icafe8Entry e = Entry(11, std::string(300, 'p'));
    cases.push_back({"counted text keeps 259 bytes",
                     File({Icafe8EntryBytes(e)}),
                     {Expected(11, std::string(259, 'p'))}});
  }
  {
    Icafe8Entry e = Entry(12, "\xFF\xFF");
    e.path2 = "E:\\ok";
    Fields f = Expected(12, "");
    f.path2 = "E:\\ok";
    cases.push_back({"text invalid in the code page is empty", File({Icafe8EntryBytes(e)}), {f}});
  }
  {
    std::string whole = Icafe8EntryBytes(Entry(13, "D:\\Thirteen"));
    std::string cut = Icafe8EntryBytes(Entry(14, "D:\\Fourteen"));
    // A file the vendor was still writing: it ends inside an entry, and
    // the read fails after the entries before it.
    cut.resize(280);  // ends inside the folder text
    cases.push_back({"cut-off last entry",
                     File({whole, cut}),
                     {Expected(13, "D:\\Thirteen")},
                     4 + whole.size()});
    cut.resize(100);  // ends inside the fixed fields
    cases.push_back({"cut inside the fixed fields",
                     File({whole, cut}),
                     {Expected(13, "D:\\Thirteen")},
                     4 + whole.size()});
    cut.resize(4);  // only the id
    cases.push_back(
        {"cut after the id", File({whole, cut}), {Expected(13, "D:\\Thirteen")}, 4 + whole.size()});
  }
  {
    std::string cut = Icafe8EntryBytes(Entry(15, "D:\\Fifteen"));
    cut.resize(cut.size() - 10);  // only the trailer is short
    cases.push_back({"short trailer", File({cut}), {}, 4});
  }
  cases.push_back({"fewer than 8 bytes", std::string("\0\0\0\0\0\0\x30", 7), {}});
  cases.push_back({"three bytes after the header", File({"\x00\x30\x39"}), {}});
  cases.push_back({"empty", "", {}});
  return cases;
}

// Test names come from the case descriptions, which must therefore stay distinct.
INSTANTIATE_TEST_SUITE_P(Cases, Icafe8ParseTest, testing::ValuesIn(ParseCases()),
                         [](const testing::TestParamInfo<ParseCase>& p) {
                           return test::CaseName(p.param.what);
                         });

TEST(Icafe8ReaderTest, FileGamesGoToTheStoreWithTheStoredProgramPath) {
  test::TempDir dir;
  GameStore store;
  store.SetProgramPath(DisklessKind::kIcafe8, kProgram);
  Icafe8Entry second = Entry(7, "D:\\Second");
  second.name = "Second";
  std::u16string path = dir.WriteFile(
      u"data\\PkgMenuList.dat",
      File({test::Icafe8EntryBytes(Entry(7, "D:\\First")), test::Icafe8EntryBytes(second)}));
  Logger logger;
  ASSERT_TRUE(GetGameList_ICAFE8(store, logger, path));
  ASSERT_EQ(store.Catalog().size(), 1u);
  Fields f = Expected(7, "D:\\Second");
  f.name = "Second";
  EXPECT_EQ(test::FieldsOf(*store.FindGame(u"7")), f);
  EXPECT_FALSE(GetGameList_ICAFE8(store, logger, dir.Sub(u"missing.dat")));

  // A file cut inside its last entry adds nothing, not even its whole
  // entries.
  GameStore cutStore;
  std::string cut = File({test::Icafe8EntryBytes(Entry(8, "D:\\Eight")),
                          test::Icafe8EntryBytes(Entry(9, "D:\\Nine"))});
  cut.resize(cut.size() - 1);
  const ReadResult result =
      GetGameList_ICAFE8(cutStore, logger, dir.WriteFile(u"data\\cut.dat", cut));
  EXPECT_EQ(result.failure, ReadFailure::kTruncated);
  EXPECT_EQ(result.games, 1u);
  EXPECT_TRUE(cutStore.Catalog().empty());
}

}  // namespace
}  // namespace tsb
