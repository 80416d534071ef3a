// ParseLeadingDecimal: strtoul's reading of a number at the start of a text.
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tsb {
namespace {

TEST(ParseLeadingDecimalTest, ReadsDigitsAfterWhiteSpaceAndSaturates) {
  struct Case {
    std::string_view text;
    std::uint32_t u32;
    std::uint64_t u64;
  };
  const Case cases[] = {
      {"0042", 42, 42},
      {"  17", 17, 17},
      {"\t\r\n9x", 9, 9},
      {"", 0, 0},
      {"x1", 0, 0},
      {"-5", 0, 0},
      {"+5", 0, 0},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", 4294967295u, 4294967296u},
      {"18446744073709551615", 4294967295u, 18446744073709551615u},
      {"184467440737095516150", 4294967295u, 18446744073709551615u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ParseLeadingDecimal<std::uint32_t>(c.text), c.u32);
    EXPECT_EQ(ParseLeadingDecimal<std::uint64_t>(c.text), c.u64);
    // The same units as UTF-16 read the same.
    const std::u16string wide(c.text.begin(), c.text.end());
    EXPECT_EQ(ParseLeadingDecimal<std::uint32_t>(std::u16string_view(wide)), c.u32);
  }
}

}  // namespace
}  // namespace tsb
