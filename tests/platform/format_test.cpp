// Bounded narrow formatting and the wide formatting engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/format.h"

namespace tsb {
namespace {

TEST(FormatTest, BoundedCutReturnsMinusOneAndNeverOverruns) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(FormatBounded(buffer, 8, "%s-%d", "abcdef", 42), -1);
  EXPECT_STREQ(buffer, "abcdef-");
  for (std::size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
  EXPECT_EQ(FormatBounded(buffer, 8, "%d", 1234567), 7);
  EXPECT_STREQ(buffer, "1234567");
  EXPECT_EQ(FormatBounded(buffer, 0, "x"), -1);
  EXPECT_EQ(buffer[0], '1');
}

TEST(FormatTest, FormatStringGrowsAndAppends) {
  std::string out;
  ASSERT_TRUE(FormatString(out, "[%s]%s", "GetGameList_WZ", std::string(500, 'x').c_str()));
  EXPECT_EQ(out.size(), 516u);
  ASSERT_TRUE(FormatString(out, "%d", 7));
  EXPECT_EQ(out, "7");
  ASSERT_TRUE(AppendFormat(out, "/%x", 255u));
  EXPECT_EQ(out, "7/ff");
}

TEST(FormatTest, WideConversionsTable) {
  const char16_t* text = u"\u4E2D\u6587";
  struct Case {
    std::u16string got;
    std::u16string expected;
  };
  const Case cases[] = {
      {FormatWide(u"%s|%hs", text, "abc"), u"\u4E2D\u6587|abc"},
      {FormatWide(u"%d %i %u", -12, 7, 4000000000u), u"-12 7 4000000000"},
      {FormatWide(u"%5d|%-5d|%05d", 42, 42, -42), u"   42|42   |-0042"},
      {FormatWide(u"%x %X %#x %o", 255u, 255u, 255u, 8u), u"ff FF 0xff 10"},
      {FormatWide(u"%lld %I64d %llu", -9000000000LL, 9000000000LL, 18446744073709551615ULL),
       u"-9000000000 9000000000 18446744073709551615"},
      {FormatWide(u"%zu %+d % d", std::size_t{5}, 3, 3), u"5 +3  3"},
      {FormatWide(u"%.2s|%*d|%.3d", u"abcdef", 4, 7, 5), u"ab|   7|005"},
      {FormatWide(u"%c%c 100%%", u'\u4E2D', u'A'), u"\u4E2DA 100%"},
      {FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      {FormatWide(u"%hd %hhu", 70000, 300), u"4464 44"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatTest, FieldsAreCutWithoutSplittingSurrogatePairs) {
  char16_t field[5];
  std::memset(field, 0xFF, sizeof field);
  EXPECT_EQ(FormatWideInto(field, 4, u"%s", u"abc\U0001F3AE"), 3u);
  EXPECT_EQ(std::u16string(field), u"abc");
  EXPECT_EQ(field[4], char16_t{0xFFFF});
  EXPECT_EQ(FormatWideInto(field, 4, u"a%s", u"\U0001F3AE"), 3u);
  EXPECT_EQ(std::u16string(field), u"a\U0001F3AE");
  EXPECT_EQ(CopyToField(field, 5, std::u16string(u"ab\0cd", 5)), 2u);
  EXPECT_EQ(std::u16string(field), u"ab");
  EXPECT_EQ(CopyToField(field, 3, u"x\U0001F3AE"), 1u);
  EXPECT_EQ(std::u16string(field), u"x");
  EXPECT_EQ(CopyToField(field, 0, u"x"), 0u);
}

}  // namespace
}  // namespace tsb
