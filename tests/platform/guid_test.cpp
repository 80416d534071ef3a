// ParseGuid: the registry text form of a GUID.
#include <gtest/gtest.h>

#include <string>

#include "platform/guid.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// Checks that ParseGuid turns the braced text into 16 bytes in the in-memory layout of a Windows
// GUID, and gives no value for text of another shape.
TEST(GuidTest, ParseGuidTable) {
  auto guid = ParseGuid(u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  ASSERT_TRUE(guid.has_value());
  // The first three groups are stored low byte first, so 00112233 becomes 33 22 11 00; the last
  // two keep text order.
  const std::array<std::uint8_t, 16> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(*guid, expected);
  EXPECT_EQ(ParseGuid(u"{00112233-4455-6677-8899-aabbccddeeff}"), expected);
  for (std::u16string_view bad :
       {u"00112233-4455-6677-8899-AABBCCDDEEFF", u"{00112233-4455-6677-8899-AABBCCDDEEF}",
        u"{00112233-4455-6677-8899-AABBCCDDEEFG}", u"{00112233+4455-6677-8899-AABBCCDDEEFF}",
        u"{0011223-34455-6677-8899-AABBCCDDEEFF}", u""}) {
    EXPECT_FALSE(ParseGuid(bad).has_value()) << test::U8(bad);
  }
}

}  // namespace
}  // namespace tsb
