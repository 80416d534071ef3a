#include "catalog/eyoo_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/catalog/catalog_test_util.h"
#include "tests/support/log_text.h"
#include "tests/support/sqlite_writer.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::GameTable;
using test::SqlTable;
using test::SqlValue;
using test::W;

// The id under which a row with a NULL ResId is stored.
constexpr char16_t kNullId[] = u"{00000000-0000-0000-0000-000000000000}";

class EyooReaderTest : public ::testing::Test {
 protected:
  std::u16string DatabasePath() const { return dir_.Sub(u"STdataEx.dat"); }

  // EXPECT and not ASSERT, because an ASSERT can only leave a function that returns void; a failed
  // conversion is recorded and yields an empty name.
  std::string NativeDatabasePath() const {
    auto native = ToNativeFileName(DatabasePath());
    EXPECT_TRUE(native.has_value());
    return native.value_or(std::string());
  }

  // A failed ASSERT here leaves only this helper, so the calling test still runs on and fails at
  // its own checks.
  void Write(const std::vector<SqlTable>& tables) {
    ASSERT_TRUE(test::WriteSqliteDatabase(NativeDatabasePath(), tables));
  }

  /// The command line expected for a name whose Base64 text is `encoded`.
  std::u16string Link(std::string_view encoded) const {
    // The launcher is expected in the folder that holds the database. The encoded part covers "N="
    // and the name, so "abc" gives 5 bytes and 8 Base64 characters.
    return u"\"" + JoinPath(dir_.path(), u"ssgamerun.exe") + u"\" " + W(encoded);
  }

  test::TempDir dir_;
  GameStore store_;
  Logger logger_;
};

TEST_F(EyooReaderTest, RowBecomesARecordWithALauncherCommandLine) {
  Write({GameTable({{"abc", {}, {}, {}, {}, "5", "{A1B2C3D4-0000-1111-2222-333344445555}"},
                    {"def", "FPS", "d.exe", "dp.exe", "D:\\Games\\def", "2", "42"}})});
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  ASSERT_EQ(store_.Catalog().size(), 2u);

  const StoredGame* abc = store_.FindGame(u"{A1B2C3D4-0000-1111-2222-333344445555}");
  ASSERT_NE(abc, nullptr);
  // The columns left NULL in this row come out as empty fields, which is why only id, name and
  // link are listed.
  EXPECT_EQ(test::FieldsOf(*abc), (test::Fields{.id = "{A1B2C3D4-0000-1111-2222-333344445555}",
                                                .name = "abc",
                                                .link = test::U8(Link("Tj1hYmM="))}));

  // A numeric value is read as its decimal text.
  const StoredGame* def = store_.FindGame(u"42");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(test::FieldsOf(*def), (test::Fields{.id = "42",
                                                .name = "def",
                                                .path = "D:\\Games\\def",
                                                .type = "FPS",
                                                .startFile = "d.exe",
                                                .file = "dp.exe",
                                                .link = test::U8(Link("Tj1kZWY="))}));
}

TEST_F(EyooReaderTest, NullResIdRowsShareTheZeroGuidAndTheLastRemains) {
  Write({GameTable({{"first", {}, {}, {}, {}, "1", {}}, {"second", {}, {}, {}, {}, "2", {}}})});
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  ASSERT_EQ(store_.Catalog().size(), 1u);
  const StoredGame* game = store_.FindGame(kNullId);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Name(), u"second");
  // Both names stay in the hot list although the two rows share one catalogue record; "second"
  // leads because its Vitality is 2 against 1.
  EXPECT_EQ(store_.HotLists().eyoo, (std::vector<std::string>{"second", "first"}));
}

TEST_F(EyooReaderTest, HotListOrdersNamesByVitalityHighestFirstAndAppends) {
  Write({GameTable({{"three", {}, {}, {}, {}, "3", "a"},
                    {"ten", {}, {}, {}, {}, "10", "b"},
                    {"minus", {}, {}, {}, {}, "-1", "c"},
                    {"none", {}, {}, {}, {}, {}, "d"},
                    {"big", {}, {}, {}, {}, "9223372036854775807", "e"},
                    {"ten again", {}, {}, {}, {}, "10", "f"}})});
  store_.HotLists().eyoo.push_back("earlier");
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  // The entry already present stays in front and takes no part in the sort. A NULL Vitality ranks
  // as 0, between 3 and -1, and the two names with 10 keep their row order.
  EXPECT_EQ(store_.HotLists().eyoo, (std::vector<std::string>{"earlier", "big", "ten", "ten again",
                                                              "three", "none", "minus"}));
}

// Popularity values that differ in every byte, the sign included, and
// repeat: the order is that of a stable sort, highest first.
TEST_F(EyooReaderTest, HotListOrderHoldsForValuesOfEveryMagnitude) {
  std::vector<std::vector<SqlValue>> rows;
  std::vector<std::pair<long long, std::string>> expected;
  // A fixed start value makes the sequence the same on every run, and the unsigned arithmetic
  // below wraps without undefined behaviour.
  std::uint64_t state = 1;
  for (int i = 0; i < 600; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Shifts of 0 to 63 bits give magnitudes from one byte to eight.
    const auto vitality = static_cast<long long>(state) >> (i % 64);
    // Every seventh row repeats an earlier value to create ties; i / 2 is below i, so that element
    // exists. Rows 6, 13 and 27 all end up with the value of row 3, since 13 copies row 6 and 27
    // copies row 13.
    const long long value = i % 7 == 6 ? expected[static_cast<std::size_t>(i / 2)].first : vitality;
    const std::string name = "game " + std::to_string(i);
    // The name doubles as ResId, which keeps the 600 ids distinct.
    rows.push_back({name, {}, {}, {}, {}, std::to_string(value), name});
    expected.emplace_back(value, name);
  }
  Write({GameTable(rows)});
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  // The comparison is strict, so equal values count as equivalent and stay in row order, the same
  // tie rule the reader has to follow.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> names;
  for (const auto& entry : expected) names.push_back(entry.second);
  EXPECT_EQ(store_.HotLists().eyoo, names);
}

TEST_F(EyooReaderTest, EmptyTableGivesTrueAndNothing) {
  Write({GameTable({})});
  store_.HotLists().eyoo.push_back("kept");
  EXPECT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_EQ(store_.HotLists().eyoo, (std::vector<std::string>{"kept"}));
}

TEST_F(EyooReaderTest, DatabaseDamagedOrChangingWhileReadGivesFalseAndAddsNothing) {
  std::vector<std::vector<SqlValue>> rows;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({"game " + n, "RPG", "s.exe", "p.exe", "D:\\Games\\" + n, n,
                    "{00000000-0000-0000-0000-" + std::string(12 - n.size(), '0') + n + "}"});
  }
  Write({GameTable(rows)});
  std::string bytes;
  ASSERT_TRUE(ReadAll(DatabasePath(), bytes));
  ASSERT_GT(bytes.size(), 64u * 1024);

  // A vendor update seen mid-read: the file keeps changing.
  SetFault(FaultPoint::kFileChanged, 1);
  EXPECT_EQ(GetGameList_EYOO(store_, logger_, DatabasePath()).failure, ReadFailure::kChanging);
  SetFault(FaultPoint::kFileChanged, 0);
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_TRUE(store_.HotLists().eyoo.empty());

  // 8 KiB overwritten in the middle: the query stops with an error at the
  // damaged pages, after some rows; none of them may stay.
  std::string damaged = bytes;
  std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 2), 8192, '\xFF');
  dir_.WriteFile(u"STdataEx.dat", damaged);
  EXPECT_FALSE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_TRUE(store_.HotLists().eyoo.empty());

  // The whole file again: every row.
  dir_.WriteFile(u"STdataEx.dat", bytes);
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  EXPECT_EQ(store_.Catalog().size(), 3000u);
  EXPECT_EQ(store_.HotLists().eyoo.front(), "game 2999");
}

TEST_F(EyooReaderTest, UnreadableDatabasesGiveFalse) {
  struct Case {
    const char* what;
    std::vector<SqlTable> tables;
  };
  const Case cases[] = {
      {"no table Game", {SqlTable{"Games", {"Name TEXT"}, {{"x"}}}}},
      {"missing column",
       {SqlTable{"Game",
                 {"Name TEXT", "Category TEXT", "StartFile TEXT", "ProcFile TEXT",
                  "InstallDir TEXT", "ResId TEXT"},
                 {{"x", {}, {}, {}, {}, "1"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::u16string path = dir.Sub(u"STdataEx.dat");
    ASSERT_TRUE(test::WriteSqliteDatabase(ToNativeFileName(path).value(), c.tables));
    GameStore store;
    EXPECT_FALSE(GetGameList_EYOO(store, logger_, path));
    EXPECT_TRUE(store.Catalog().empty());
    EXPECT_TRUE(store.HotLists().eyoo.empty());
  }

  GameStore store;
  EXPECT_FALSE(GetGameList_EYOO(store, logger_, DatabasePath()));  // no file
  dir_.WriteFile(u"STdataEx.dat", std::string(4096, 'x'));
  logger_.Start(dir_.Sub(u"host.exe"));
  const ReadResult notDatabase = GetGameList_EYOO(store, logger_, DatabasePath());
  EXPECT_EQ(notDatabase.failure, ReadFailure::kNotDatabase);
  EXPECT_EQ(notDatabase.systemError, 26u);  // SQLITE_NOTADB
  EXPECT_TRUE(store.Catalog().empty());
  const std::string log = test::LogText(logger_);
  EXPECT_NE(log.find("[error][GetGameList_EYOO]read failed, file:" + test::U8(DatabasePath()) +
                     ", the game database cannot be queried (SQLite error 26: "),
            std::string::npos)
      << log;
}

TEST_F(EyooReaderTest, ColumnsAreFoundByNameWithoutRegardToCase) {
  // Declared in another order and case; the query names them, SQLite returns
  // them in query order under the query's spelling or the declared one.
  Write({SqlTable{"Game",
                  {"RESID TEXT", "vitality INTEGER", "installdir TEXT", "PROCFILE TEXT",
                   "startfile TEXT", "CATEGORY TEXT", "name TEXT"},
                  {{"id1", "1", "D:\\x", "p.exe", "s.exe", "RPG", "Name1"}}}});
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  const StoredGame* game = store_.FindGame(u"id1");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Name(), u"Name1");
  EXPECT_EQ(game->Type(), u"RPG");
  EXPECT_EQ(game->StartFile(), u"s.exe");
  EXPECT_EQ(game->File(), u"p.exe");
  EXPECT_EQ(game->Path(), u"D:\\x");
}

TEST_F(EyooReaderTest, ChineseNameIsEncodedFromItsAnsiBytes) {
  // The expected link below depends on the system's ANSI code page, so the test can only hold
  // where that is GBK.
  if (AnsiCodePage() != 936) GTEST_SKIP() << "needs the GBK code page";
  Write({GameTable({{"\xE8\x8B\xB1\xE9\x9B\x84\xE8\x81\x94\xE7\x9B\x9F",
                     "\xE7\xBD\x91\xE6\xB8\xB8",
                     {},
                     {},
                     {},
                     "1",
                     "g"}})});
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  const StoredGame* game = store_.FindGame(u"g");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Name(), u"英雄联盟");
  EXPECT_EQ(game->Type(), u"网游");
  // Base64 of "N=" and the GBK bytes D3 A2 D0 DB C1 AA C3 CB, not of UTF-8.
  EXPECT_EQ(game->Link(), Link("Tj3TotDbwarDyw=="));
  // The hot list keeps the name in UTF-8, byte for byte as it was written to the table; only the
  // link uses the ANSI bytes.
  EXPECT_EQ(store_.HotLists().eyoo,
            (std::vector<std::string>{"\xE8\x8B\xB1\xE9\x9B\x84\xE8\x81\x94\xE7\x9B\x9F"}));
}

TEST_F(EyooReaderTest, CommandLineThatDoesNotFitLeavesTheLinkEmpty) {
  // The prefix is the launcher path in quotes and a space; the Base64 text of
  // "N=" and n bytes has 4 * ceil((n + 2) / 3) characters. A folder name of
  // the right length makes 259 bytes, the most the buffer holds, reachable.
  std::u16string folder = dir_.path() + u"\\p";
  while ((JoinPath(folder, u"ssgamerun.exe").size() + 3) % 4 != 259 % 4) folder += u'p';
  CreateDirectories(folder);
  const std::u16string database = JoinPath(folder, u"STdataEx.dat");
  const std::size_t prefix = JoinPath(folder, u"ssgamerun.exe").size() + 3;
  // Leaves room for a name and keeps the unsigned subtraction below from wrapping.
  ASSERT_LT(prefix, 200u);
  // With a prefix of 99, 160 characters remain: 40 groups of 3 bytes, less the 2 for "N=", give a
  // name of 118. One more byte opens another group, and 99 + 164 = 263 no longer fits.
  const std::string fits((259 - prefix) / 4 * 3 - 2, 'a');
  const std::string tooLong = fits + "a";
  ASSERT_TRUE(test::WriteSqliteDatabase(
      ToNativeFileName(database).value(),
      {GameTable({{fits, {}, {}, {}, {}, "1", "fits"}, {tooLong, {}, {}, {}, {}, "1", "long"}})}));
  ASSERT_TRUE(GetGameList_EYOO(store_, logger_, database));
  ASSERT_EQ(store_.Catalog().size(), 2u);
  EXPECT_EQ(store_.FindGame(u"fits")->Link().size(), 259u);
  // Only the link is dropped; the game is still stored, with its full name.
  EXPECT_EQ(store_.FindGame(u"long")->Link(), u"");
  EXPECT_EQ(store_.FindGame(u"long")->Name(), W(tooLong));
}

TEST_F(EyooReaderTest, StepErrorGivesFalseAndAddsNothing) {
  Write(
      {SqlTable{"Rows", {"n INTEGER", "Name TEXT"}, {{"1", "one"}, {"2", "two"}, {"3", "three"}}}});
  // abs() of the smallest integer fails while the third row is stepped: the
  // two rows before it are not the table.
  ASSERT_TRUE(test::ExecuteSql(
      NativeDatabasePath(),
      "CREATE VIEW Game AS SELECT Name, NULL AS Category, NULL AS StartFile, NULL AS ProcFile, "
      "NULL AS InstallDir, CASE WHEN n = 3 THEN abs(-9223372036854775807 - 1) ELSE n END AS "
      "Vitality, Name AS ResId FROM Rows"));
  EXPECT_FALSE(GetGameList_EYOO(store_, logger_, DatabasePath()));
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_TRUE(store_.HotLists().eyoo.empty());
}

}  // namespace
}  // namespace tsb
