// The game record's field writer, the compact catalogue and the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalog/game_catalog.h"
#include "catalog/game_record.h"
#include "catalog/game_store.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::W;

const std::u16string kPair = {0xD83D, 0xDE00};  // one character outside the BMP

std::span<const std::uint8_t> Bytes(const char* text, std::size_t size) {
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text), size);
}

// Each writer writes a whole value into a field of 8 units that held a
// longer text before: the expected text and a zero after it.
TEST(GameRecordTest, FieldWritersCutAtTheWidthAndEndWithAZero) {
  struct Case {
    const char* what;
    void (*write)(char16_t (&field)[8]);
    std::u16string expected;
  };
  const Case cases[] = {
      {"text", [](char16_t(&f)[8]) { SetField(f, u"abc"); }, u"abc"},
      {"text cut at 7 units", [](char16_t(&f)[8]) { SetField(f, u"abcdefgh"); }, u"abcdefg"},
      {"text up to its zero", [](char16_t(&f)[8]) { SetField(f, std::u16string(u"ab\0cd", 5)); },
       u"ab"},
      {"pair not split", [](char16_t(&f)[8]) { SetField(f, u"abcdef" + kPair); }, u"abcdef"},
      {"pair that fits", [](char16_t(&f)[8]) { SetField(f, u"abcde" + kPair); }, u"abcde" + kPair},
      {"empty text", [](char16_t(&f)[8]) { SetField(f, u""); }, u""},
      {"decimal", [](char16_t(&f)[8]) { SetFieldDecimal(f, 1234567); }, u"1234567"},
      {"decimal zero", [](char16_t(&f)[8]) { SetFieldDecimal(f, 0); }, u"0"},
      {"decimal cut", [](char16_t(&f)[8]) { SetFieldDecimal(f, UINT64_MAX); }, u"1844674"},
      {"decimal one digit over", [](char16_t(&f)[8]) { SetFieldDecimal(f, 12345678); },
       u"1234567"},
      {"decimal 99", [](char16_t(&f)[8]) { SetFieldDecimal(f, 99); }, u"99"},
      {"decimal 100", [](char16_t(&f)[8]) { SetFieldDecimal(f, 100); }, u"100"},
      {"decimal 9", [](char16_t(&f)[8]) { SetFieldDecimal(f, 9); }, u"9"},
      {"UTF-8",
       [](char16_t(&f)[8]) {
         SetFieldNarrow(f, kCpUtf8,
                        Bytes("\xE4\xB8\xAD"
                              "1",
                              4));
       },
       u"\u4E2D1"},
      {"UTF-8 cut before a pair",
       [](char16_t(&f)[8]) { SetFieldNarrow(f, kCpUtf8, Bytes("abcdef\xF0\x9F\x98\x80", 10)); },
       u"abcdef"},
      {"ASCII that just fits",
       [](char16_t(&f)[8]) { SetFieldNarrow(f, kCpUtf8, Bytes("abcdefg", 7)); }, u"abcdefg"},
      {"ASCII one too long",
       [](char16_t(&f)[8]) { SetFieldNarrow(f, kCpUtf8, Bytes("abcdefgh", 8)); }, u"abcdefg"},
      {"UTF-8 up to its zero",
       [](char16_t(&f)[8]) { SetFieldNarrow(f, kCpUtf8, Bytes("ab\0cd", 5)); }, u"ab"},
      {"invalid UTF-8 after the cut empties",
       [](char16_t(&f)[8]) { SetFieldNarrow(f, kCpUtf8, Bytes("abcdefghij\xFF", 11)); }, u""},
      {"invalid UTF-8 after a zero empties",
       [](char16_t(&f)[8]) { SetFieldNarrow(f, kCpUtf8, Bytes("ab\0\xC0", 4)); }, u""},
      {"GBK", [](char16_t(&f)[8]) { SetFieldNarrow(f, 936, Bytes("x\xD6\xD0", 3)); }, u"x\u4E2D"},
      {"ASCII in GBK", [](char16_t(&f)[8]) { SetFieldNarrow(f, 936, Bytes("abcdefghi", 9)); },
       u"abcdefg"},
      {"pieces cut at the width",
       [](char16_t(&f)[8]) { FieldBuilder(f).Append(u"abc").Append(u"def").Append(u"ghi"); },
       u"abcdefg"},
      {"pieces never split a pair",
       [](char16_t(&f)[8]) { FieldBuilder(f).Append(u"abcdef").Append(kPair).Append(u"x"); },
       u"abcdef"},
  };
  for (const Case& c : cases) {
    char16_t field[8];
    SetField(field, u"0123456");
    c.write(field);
    EXPECT_EQ(FieldText(field), c.expected) << c.what;
    EXPECT_EQ(field[c.expected.size()], 0) << c.what;
  }
}

// The text ends at the first zero unit wherever it lies, also among units
// with the top bit set or after a unit of 1, and at the width without one.
TEST(GameRecordTest, FieldTextEndsAtTheFirstZeroUnit) {
  const char16_t kUnits[] = {u'a', 0x8000, 0xFFFF, 1, 0x0100, 0x7FFF};
  for (std::size_t zero = 0; zero <= 64; ++zero) {
    char16_t field[64];
    for (std::size_t i = 0; i < 64; ++i) field[i] = kUnits[i % std::size(kUnits)];
    if (zero < 64) field[zero] = 0;
    if (zero + 1 < 64) field[zero + 1] = 0;
    EXPECT_EQ(FieldText(field).size(), zero);
  }
}

GameRecord Record(std::u16string_view id, std::u16string_view name) {
  GameRecord record;
  SetField(record.id, id);
  SetField(record.name, name);
  return record;
}

TEST(GameStoreTest, SameIdReplacesTheWholeRecord) {
  GameStore store;
  GameRecord first = Record(u"42", u"first");
  SetField(first.path, u"C:\\first");
  store.AddGame(first);
  store.AddGame(Record(u"42", u"second"));
  ASSERT_EQ(store.Catalog().size(), 1u);
  const StoredGame* found = store.FindGame(u"42");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name(), u"second");
  EXPECT_EQ(found->Path(), u"");  // no field-by-field merge
}

TEST(GameStoreTest, KeysSortByCodeUnits) {
  GameStore store;
  for (const char16_t* id : {u"9", u"10", u"100", u"b", u"B", u""}) store.AddGame(Record(id, id));
  std::vector<std::u16string> order;
  for (const auto& [key, record] : store.Catalog()) order.emplace_back(key);
  EXPECT_EQ(order, (std::vector<std::u16string>{u"", u"10", u"100", u"9", u"B", u"b"}));
  EXPECT_NE(store.FindGame(u""), nullptr);
  EXPECT_EQ(store.FindGame(u"09"), nullptr);
}

// A stored game gives back exactly the texts of the record it was made
// from, at every width from empty to full.
TEST(GameCatalogTest, StoredGameKeepsEveryTextWhole) {
  GameRecord full;
  SetField(full.id, std::u16string(63, u'9'));
  SetField(full.name, std::u16string(257, u'n') + kPair);
  SetField(full.path, std::u16string(259, u'p'));
  SetField(full.path2, std::u16string(259, u'q'));
  SetField(full.type, std::u16string(63, u't'));
  SetField(full.startFile, std::u16string(259, u's'));
  SetField(full.file, std::u16string(259, u'f'));
  SetField(full.link, std::u16string(259, u'l'));
  GameRecord some;
  SetField(some.name, u"英雄联盟");
  SetField(some.link, u"cgm://gid=&runtype=0");
  GameCatalog catalog;
  for (const GameRecord* record : {&full, &some}) catalog.Add(*record);
  for (const GameRecord* record : {&full, &some}) {
    ASSERT_NE(catalog.Find(FieldText(record->id)), nullptr);
    const StoredGame& game = *catalog.Find(FieldText(record->id));
    EXPECT_EQ(game.Id(), FieldText(record->id));
    EXPECT_EQ(game.Name(), FieldText(record->name));
    EXPECT_EQ(game.Path(), FieldText(record->path));
    EXPECT_EQ(game.Path2(), FieldText(record->path2));
    EXPECT_EQ(game.Type(), FieldText(record->type));
    EXPECT_EQ(game.StartFile(), FieldText(record->startFile));
    EXPECT_EQ(game.File(), FieldText(record->file));
    EXPECT_EQ(game.Link(), FieldText(record->link));
  }
  EXPECT_EQ(catalog.Find(u"")->HeapBytes(), (8 + 4 + 20) * sizeof(char16_t));
}

// Every key is the text of its own game, also after a game in the middle of
// the order was replaced, and a whole catalogue moved in replaces by id.
TEST(GameCatalogTest, ReplacedAndMergedGamesKeepTheirKeys) {
  GameCatalog catalog;
  for (const char16_t* id : {u"1", u"3", u"5"}) catalog.Add(Record(id, u"old"));
  catalog.Add(Record(u"3", u"new"));
  GameCatalog more;
  for (const char16_t* id : {u"0", u"5", u"7"}) more.Add(Record(id, u"more"));
  catalog.AddAll(std::move(more));
  EXPECT_TRUE(more.empty());

  std::vector<std::u16string> seen;
  for (const auto& [key, game] : catalog) {
    EXPECT_EQ(key.data(), game.Id().data());
    seen.push_back(std::u16string(key) + u"=" + std::u16string(game.Name()));
  }
  EXPECT_EQ(seen,
            (std::vector<std::u16string>{u"0=more", u"1=old", u"3=new", u"5=more", u"7=more"}));

  GameCatalog empty;
  empty.AddAll(std::move(catalog));
  EXPECT_EQ(empty.size(), 5u);
  ASSERT_NE(empty.Find(u"3"), nullptr);
  EXPECT_EQ(empty.Find(u"3")->Name(), u"new");
  EXPECT_EQ(empty.Find(u"4"), nullptr);
}

// Games added out of order, in the middle of full runs, and replaced again
// and again (so that the replaced texts are dropped more than once) keep
// the key order, the last text of each id and keys that view their games.
TEST(GameCatalogTest, ManyGamesOutOfOrderAndReplacedKeepOrderAndLastTexts) {
  constexpr std::uint32_t kGames = 3000;
  GameCatalog catalog;
  for (std::uint32_t round = 0; round < 4; ++round) {
    for (std::uint32_t i = 0; i < kGames; ++i) {
      // 1,777 and 3,000 are coprime: every id once per round, out of order.
      const std::uint32_t n = (i * 1777 + round) % kGames;
      const std::u16string id = W(std::to_string(n));
      catalog.Add(Record(id, W("name " + std::to_string(n) + " round " + std::to_string(round))));
    }
  }
  ASSERT_EQ(catalog.size(), kGames);
  std::vector<std::u16string> keys;
  for (const auto& [key, game] : catalog) {
    EXPECT_EQ(key.data(), game.Id().data());
    EXPECT_EQ(game.Name(), W("name " + test::U8(key) + " round 3"));
    keys.emplace_back(key);
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  ASSERT_NE(catalog.Find(u"2999"), nullptr);
  EXPECT_EQ(catalog.Find(u"2999")->Name(), u"name 2999 round 3");
  EXPECT_EQ(catalog.Find(u"3000"), nullptr);
}

TEST(GameStoreTest, ProgramPathLookupNeverInserts) {
  GameStore store;
  EXPECT_EQ(store.ProgramPath(DisklessKind::kNds), u"");
  store.SetProgramPath(DisklessKind::kCloud, u"B:\\lwclient64\\lwclient64.exe");
  EXPECT_EQ(store.ProgramPath(DisklessKind::kCloud), u"B:\\lwclient64\\lwclient64.exe");
  EXPECT_EQ(store.ProgramPath(DisklessKind::kNds), u"");
}

}  // namespace
}  // namespace tsb
