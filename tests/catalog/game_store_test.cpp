// The game record's fixed fields and the catalogue store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/game_record.h"
#include "catalog/game_store.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::W;

TEST(GameRecordTest, SetFieldCutsAtWidthAndZeroesTheRest) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  const char16_t kHigh = 0xD83D, kLow = 0xDE00;  // one character outside the BMP
  const Case cases[] = {
      {u"abc", u"abc"},
      {u"abcdefgh", u"abcdefg"},                             // 7 units fit a field of 8
      {u"ab\0cd", u"ab"},                                    // ends at its first zero
      {u"abcdef" + std::u16string{kHigh, kLow}, u"abcdef"},  // the pair would be split
      {u"abcde" + std::u16string{kHigh, kLow}, u"abcde" + std::u16string{kHigh, kLow}},
      {u"", u""},
  };
  for (const Case& c : cases) {
    char16_t field[8];
    std::fill(std::begin(field), std::end(field), u'x');
    SetField(field, c.text);
    EXPECT_EQ(FieldText(field), c.expected) << test::U8(c.text);
    for (std::size_t i = c.expected.size(); i < 8; ++i) EXPECT_EQ(field[i], 0) << i;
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
  const GameRecord* found = store.FindGame(u"42");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FieldText(found->name), u"second");
  EXPECT_EQ(FieldText(found->path), u"");  // no field-by-field merge
}

TEST(GameStoreTest, KeysSortByCodeUnits) {
  GameStore store;
  for (const char16_t* id : {u"9", u"10", u"100", u"b", u"B", u""}) store.AddGame(Record(id, id));
  std::vector<std::u16string> order;
  for (const auto& [key, record] : store.Catalog()) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::u16string>{u"", u"10", u"100", u"9", u"B", u"b"}));
  EXPECT_NE(store.FindGame(u""), nullptr);
  EXPECT_EQ(store.FindGame(u"09"), nullptr);
}

TEST(GameStoreTest, ProgramPathLookupNeverInserts) {
  GameStore store;
  EXPECT_EQ(store.ProgramPath(kKindNds), u"");
  store.SetProgramPath(kKindCloud, u"B:\\lwclient64\\lwclient64.exe");
  EXPECT_EQ(store.ProgramPath(kKindCloud), u"B:\\lwclient64\\lwclient64.exe");
  EXPECT_EQ(store.ProgramPath(kKindNds), u"");
}

}  // namespace
}  // namespace tsb
