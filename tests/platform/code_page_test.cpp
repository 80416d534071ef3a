// The machine's ANSI code page is 936 (GBK), as on the cafe machines: the
// POSIX backend's default setting and, under Wine, the zh_CN locale.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace tsb {
namespace {

TEST(CodePageTest, AnsiCodePageIsGbk) {
  EXPECT_EQ(AnsiCodePage(), 936u);

  // The number alone could be a label: the conversions must really use GBK.
  const std::u16string chinese = u"\u4E2D\u6587";  // 中文
  auto narrow = ToNarrow(kCpAnsi, chinese);
  ASSERT_TRUE(narrow.has_value());
  EXPECT_EQ(*narrow, "\xD6\xD0\xCE\xC4");
  auto wide = ToWide(kCpAnsi, *narrow);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, chinese);
}

}  // namespace
}  // namespace tsb
