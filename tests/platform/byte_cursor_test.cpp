// The bounded byte cursor and its sticky failure.
#include "platform/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tsb {
namespace {

const std::uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xAC, 0x02};

TEST(ByteCursorTest, ReadsInTheirByteOrderAndEndAtTheEnd) {
  ByteCursor c(kBytes);
  EXPECT_EQ(c.ReadU32BigEndian(), 0x12345678u);
  EXPECT_EQ(c.ReadVarint(), 0x961Au);  // 9A AC 02: three groups of seven bits
  EXPECT_TRUE(c.AtEnd());
  EXPECT_TRUE(c.ok());
  EXPECT_FALSE(c.ReadVarint());
  EXPECT_FALSE(c.ok());
}

// After the first read that does not fit, every read fails, also one that
// would fit what remains, and a move does not clear the failure.
TEST(ByteCursorTest, FailureIsStickyAndReadsNothing) {
  struct Case {
    const char* what;
    bool (*fail)(ByteCursor&);
  };
  const Case cases[] = {
      {"read of 4 where 3 remain",
       [](ByteCursor& c) { return c.ReadU32LittleEndian().has_value(); }},
      {"bytes past the end", [](ByteCursor& c) { return c.ReadBytes(4).has_value(); }},
      {"skip past the end", [](ByteCursor& c) { return c.Skip(4); }},
      {"seek past the end", [](ByteCursor& c) { return c.Seek(8); }},
  };
  for (const Case& c : cases) {
    ByteCursor cursor(kBytes, 4);
    EXPECT_TRUE(cursor.ok()) << c.what;
    EXPECT_FALSE(c.fail(cursor)) << c.what;
    EXPECT_FALSE(cursor.ok()) << c.what;
    EXPECT_TRUE(cursor.Seek(4)) << c.what;
    EXPECT_FALSE(cursor.ok()) << c.what;
    EXPECT_FALSE(cursor.ReadU8()) << c.what;
    EXPECT_FALSE(cursor.ReadBytes(0)) << c.what;
    EXPECT_FALSE(cursor.ReadVarint()) << c.what;
    EXPECT_FALSE(cursor.Skip(0)) << c.what;
  }
}

}  // namespace
}  // namespace tsb
