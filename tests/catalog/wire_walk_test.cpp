// The tag table of the shared game-entry walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "catalog/wire_walk.h"

namespace tsb {
namespace {

TEST(WireWalkTest, TableFindsEachListedTagAndTheFirstOfTwins) {
  const WireTextTable table({
      {26, GameField::kName},
      {42, GameField::kStartFile},
      {26, GameField::kPath},
      {130, GameField::kFile},
  });
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.Find(26), 0);
  EXPECT_EQ(table.Find(42), 1);
  EXPECT_EQ(table.Find(130), 3);
  EXPECT_EQ(table[3].field, GameField::kFile);
  for (std::uint64_t tag : {std::uint64_t{0}, std::uint64_t{8}, std::uint64_t{127},
                            std::uint64_t{128}, std::uint64_t{1} << 40}) {
    EXPECT_EQ(table.Find(tag), -1) << tag;
  }
}

TEST(WireWalkTest, TableWalkReadsTheSameEntryAsTheListWalk) {
  // Field 1 = 7, field 3 = "ab", field 4 (varint, not used) = 1, field 12 =
  // 21 bytes of ASCII with one Chinese character after the first eight.
  const std::uint8_t entry[] = {8,   7,    26,  2,   'a', 'b', 32,  1,    98,   21,   'D',
                                ':', '\\', 'G', 'a', 'm', 'e', 's', 0xE4, 0xB8, 0xAD, '\\',
                                'G', 'a',  'm', 'e', '1', '2', '3', '4',  '5'};
  const WireTextTable table({{26, GameField::kName}, {98, GameField::kPath}});
  GameRecord fromTable{};
  ByteCursor tableCursor(entry);
  ReadWireGameEntry(tableCursor, sizeof entry, table, fromTable);
  GameRecord fromList{};
  ByteCursor listCursor(entry);
  ReadWireGameEntry(listCursor, sizeof entry, {{26, GameField::kName}, {98, GameField::kPath}},
                    fromList);
  EXPECT_EQ(tableCursor.position(), sizeof entry);
  EXPECT_EQ(listCursor.position(), sizeof entry);
  EXPECT_EQ(FieldText(fromTable.id), u"7");
  EXPECT_EQ(FieldText(fromTable.name), u"ab");
  EXPECT_EQ(FieldText(fromTable.path), u"D:\\Games\u4E2D\\Game12345");
  EXPECT_EQ(std::memcmp(&fromTable, &fromList, sizeof(GameRecord)), 0);
}

}  // namespace
}  // namespace tsb
