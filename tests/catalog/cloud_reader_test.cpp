// The "cloud" catalogue reader.
#include "catalog/cloud_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/catalog/catalog_test_util.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/wire_format_writer.h"

namespace tsb {
namespace {

using test::Fields;
using test::WireWriter;

Fields Game(const std::string& id, const std::string& name = "") {
  Fields f;
  f.id = id;
  f.name = name;
  f.link = "cgm://gid=" + id + "&runtype=0";
  return f;
}

std::string Entry(const WireWriter& entry) {
  return WireWriter().MessageField(1, entry).bytes();
}

struct ParseCase {
  const char* what;
  std::string bytes;  // unmasked
  /// The games; for a file cut off inside an entry, those before it.
  std::vector<Fields> expected;
  /// Where the field that runs past the end starts; none for a whole file.
  std::optional<std::size_t> cutAt = std::nullopt;
};

// Names the case in test listings and failure messages.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.what;
}

class CloudParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(CloudParseTest, GivesTheRecords) {
  const ParseCase& c = GetParam();
  GameCatalog games;
  const ReadResult result = ParseCloudCatalog(test::Bytes(c.bytes), games);
  EXPECT_EQ(test::FieldsOf(games), c.expected);
  test::ExpectWalkResult(result, c.cutAt, c.bytes.size(), c.expected.size());
}

std::vector<ParseCase> ParseCases() {
  std::vector<ParseCase> cases;
  cases.push_back({"id and name", "\x0A\x05\x08\x7B\x12\x01\x41", {Game("123", "A")}});
  {
    Fields f = Game("8", "王者荣耀");
    f.startFile = "Game.exe";
    f.path = "D:\\Games\\王者";
    cases.push_back({"Chinese texts",
                     test::CloudCatalog({{8, "王者荣耀", "Game.exe", "D:\\Games\\王者"}}),
                     {f}});
  }
  cases.push_back({"entry of length zero", std::string("\x0A\x00", 2), {Game("")}});
  cases.push_back({"empty", "", {}});
  // Top-level tag 18, its length 3 and the bytes 0A 01 05 are read one tag
  // at a time: the 0A starts an entry of length 1 that holds 05 (wire type
  // 5, nothing consumed), then the data ends.
  cases.push_back(
      {"other top-level tags are read byte by byte", "\x12\x03\x0A\x01\x05", {Game("")}});
  {
    // Tag 45 (field 5, wire type 5): its four value bytes are read as tags;
    // 08 2A among them sets the id.
    std::string entry = std::string("\x2D\x08\x2A\x12\x01", 5) + "Z";
    cases.push_back(
        {"wire type 5 consumes nothing", Entry(WireWriter().Raw(entry)), {Game("42", "Z")}});
  }
  {
    WireWriter entry;
    entry.VarintField(1, 9).VarintField(4, 300).BytesField(5, "skip me").BytesField(2, "N");
    cases.push_back({"other fields skipped", Entry(entry), {Game("9", "N")}});
  }
  {
    std::string bytes =
        WireWriter().Tag(1, 2).Varint(6).VarintField(1, 3).Tag(2, 2).Varint(50).Raw("ab").bytes();
    cases.push_back({"name running past the data", bytes, {Game("3")}});
  }
  {
    // A skipped field whose length runs past the entry's end ends the entry;
    // the reading goes on where it stopped, at the end of the data here.
    std::string entry = WireWriter().VarintField(1, 1).Tag(6, 2).Varint(40).bytes();
    std::string bytes = WireWriter().Tag(1, 2).Varint(entry.size()).Raw(entry).bytes() +
                        Entry(WireWriter().VarintField(1, 2));
    cases.push_back({"skip past the entry end", bytes, {Game("1")}});
  }
  // Unlike "nds", the reading goes on where it stopped: after the first
  // entry's name (4 bytes past its end), so the entry of id 7 inside that
  // name is never read.
  cases.push_back({"next entry starts where the reading stopped",
                   "\x0A\x04\x08\x01\x12\x04\x0A\x02\x08\x07\x0A\x02\x08\x09",
                   {Game("1", "\x0A\x02\x08\x07"), Game("9")}});
  // Files that end inside an entry (the vendor still writing it) are cut
  // off: the entries before it are read, and the read fails.
  const std::string whole = Entry(WireWriter().VarintField(1, 1));
  cases.push_back({"game tag as the last byte", whole + "\x0A", {Game("1")}, whole.size()});
  cases.push_back({"cut inside the entry's length", whole + "\x0A\x80", {Game("1")}, whole.size()});
  cases.push_back(
      {"entry running past the data", whole + "\x0A\x05\x08\x02", {Game("1")}, whole.size()});
  cases.push_back({"cut inside a top-level tag", whole + "\xFF", {Game("1")}, whole.size()});
  {
    const std::string cut = test::CloudCatalog({{2, "Two"}, {3, "Three"}});
    cases.push_back({"cut-off last entry",
                     cut.substr(0, cut.size() - 2),
                     {Game("2", "Two")},
                     test::CloudCatalog({{2, "Two"}}).size()});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CloudParseTest, testing::ValuesIn(ParseCases()),
                         [](const testing::TestParamInfo<ParseCase>& p) {
                           return test::CaseName(p.param.what);
                         });

TEST(CloudMaskTest, DerivedFromTheFirstByteUnlessGiven) {
  const std::string plain = test::CloudCatalog({{1, "x"}});
  for (int maskValue : {0x00, 0x5A, 0xFF}) {
    const auto mask = static_cast<std::uint8_t>(maskValue);
    std::string masked = test::MaskBytes(plain, mask);
    std::span<std::uint8_t> data(reinterpret_cast<std::uint8_t*>(masked.data()), masked.size());
    EXPECT_EQ(CloudMaskOf(data, std::nullopt), mask);
    EXPECT_EQ(CloudMaskOf(data, std::uint8_t{0x33}), 0x33);
    ApplyCloudMask(data, CloudMaskOf(data, std::nullopt));
    EXPECT_EQ(masked, plain);
  }
  EXPECT_EQ(CloudMaskOf({}, std::nullopt), 0);
}

class CloudReaderTest : public testing::Test {
 protected:
  std::string LogText() { return test::LogText(logger_); }

  test::TempDir dir_;
  Logger logger_;
  GameStore store_;
};

TEST_F(CloudReaderTest, UnmasksAndKeepsTheLastOfOneId) {
  std::string plain = test::CloudCatalog({{5, "first"}, {6, "six"}, {5, "second"}});
  std::u16string path = dir_.WriteFile(u"kgame.dat", test::MaskBytes(plain, 0x5A));
  ASSERT_TRUE(GetGameList_CLOUD(store_, logger_, path));
  ASSERT_EQ(store_.Catalog().size(), 2u);
  EXPECT_EQ(test::FieldsOf(*store_.FindGame(u"5")), Game("5", "second"));

  // A mask given by the settings wins over the derived one: the wrong one
  // unmasks no game entry, which is no catalogue.
  GameStore other;
  EXPECT_EQ(GetGameList_CLOUD(other, logger_, path, std::uint8_t{0x5B}).failure,
            ReadFailure::kNoGameEntry);
  EXPECT_TRUE(other.Catalog().empty());
}

// Bytes that hold no game entry are no catalogue; an empty file is an empty
// one.
TEST(CloudParseNoGameTest, BytesWithoutAGameEntryAreNoCatalogue) {
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"tags of other fields only", std::string("\x12\x03\x61\x62\x63\x08\x01", 7), false},
      {"one byte that is no tag of a game", "\x7F", false},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameCatalog games;
    const ReadResult result = ParseCloudCatalog(test::Bytes(c.bytes), games);
    EXPECT_EQ(result.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(result.failure, ReadFailure::kNoGameEntry);
      EXPECT_EQ(result.fileSize, c.bytes.size());
    }
    EXPECT_TRUE(games.empty());
  }
}

TEST_F(CloudReaderTest, EmptyFileIsReadAndMissingFileLogsItsError) {
  logger_.Start(dir_.Sub(u"host.exe"));
  EXPECT_TRUE(GetGameList_CLOUD(store_, logger_, dir_.WriteFile(u"empty.dat", "")));
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_FALSE(GetGameList_CLOUD(store_, logger_, dir_.Sub(u"missing.dat")));
  std::string log = LogText();
  EXPECT_NE(log.find("[error][GetGameList_CLOUD]read file failed(2)\r\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace tsb
