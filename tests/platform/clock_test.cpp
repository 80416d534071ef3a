// The clocks and the file-name time pattern.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"

namespace tsb {
namespace {

// Checks that the tick count does not run backwards, that local time fields are in range, and how
// FormatLocalTime treats its pattern and limit.
TEST(ClockTest, ClocksAndLocalTime) {
  std::uint64_t first = TickCount64();
  EXPECT_GE(TickCount64(), first);
  LocalTime now = CurrentLocalTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond < 1000);
  std::u16string text;
  ASSERT_TRUE(FormatLocalTime(CurrentUnixTime(), u"%Y-%m-%d.log", 64, text));
  EXPECT_EQ(text.size(), 14u);
  EXPECT_EQ(text.substr(10), u".log");
  // The text has 14 units, yet a limit of 14 fails and 15 succeeds: one unit more is needed.
  EXPECT_FALSE(FormatLocalTime(CurrentUnixTime(), u"%Y-%m-%d.log", 14, text));
  ASSERT_TRUE(FormatLocalTime(CurrentUnixTime(), u"%Y-%m-%d.log", 15, text));
  ASSERT_TRUE(FormatLocalTime(0, u"100%%", 8, text));
  EXPECT_EQ(text, u"100%");
}

}  // namespace
}  // namespace tsb
