// Settings of section "TitleShelfBridge".
#include "core/settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// Checks how option text becomes typed values, first for one number and then for a whole INI file.
// ParseByteSetting is called on bare strings, while ReadSettings gets a path in a temporary
// folder, once to a written file and once to a name that does not exist. Neither reports an error:
// unusable byte text gives an empty optional, and an absent file gives the defaults.
TEST(ParseByteSettingTest, TakesDecimalAndHexBytes) {
  struct Case {
    std::u16string_view text;
    std::optional<std::uint8_t> value;
  };
  // Both sides of the byte limit appear in each notation: 255 and 0XfF pass, 256 and 0x100 do not.
  // The long run of zeros still gives 7, so the value decides and not the number of digits.
  const Case kCases[] = {
      {u"0", 0},
      {u"255", 255},
      {u" 90 ", 90},
      {u"0x5A", 0x5A},
      {u"0XfF", 255},
      {u"256", {}},
      {u"0x100", {}},
      {u"", {}},
      {u"0x", {}},
      {u"-1", {}},
      {u"12a", {}},
      {u"0x5G", {}},
      {u"00000000000000000000000000000000007", 7},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ParseByteSetting(c.text), c.value) << test::U8(c.text);
  }
}

TEST(ParseNumberSettingTest, TakesNumbersUpToTheMaximum) {
  struct Case {
    std::u16string_view text;
    std::uint32_t maximum;
    std::optional<std::uint32_t> value;
  };
  const Case kCases[] = {
      {u"14", 3650, 14},
      {u"0", 3650, 0},
      {u"3650", 3650, 3650},
      {u"3651", 3650, {}},
      {u"4294967295", 0xFFFFFFFF, 0xFFFFFFFF},
      {u"4294967296", 0xFFFFFFFF, {}},
      {u"99999999999999999999", 0xFFFFFFFF, {}},
      {u"0x10", 3650, 16},
      {u"seven", 3650, {}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ParseNumberSetting(c.text, c.maximum), c.value) << test::U8(c.text);
  }
}

TEST(ReadSettingsTest, ReadsEveryKeyAndKeepsDefaults) {
  test::TempDir dir;
  std::u16string ini = dir.WriteFile(u"Hearthlift.ini",
                                     "[TitleShelfBridge]\r\n"
                                     "Icafe8ImageHost=img.example:8443\r\n"
                                     "Icafe8ServiceHost=svc.example\r\n"
                                     "CloudServiceHost=cloud.example\r\n"
                                     "CaBundle=Z:\\etc\\ca.pem\r\n"
                                     "CloudMask=17\r\n"
                                     "LogKeepDays=30\r\n");
  Settings settings = ReadSettings(ini);
  EXPECT_EQ(settings.iconUrls.icafe8ImageHost, "img.example:8443");
  EXPECT_EQ(settings.iconUrls.steamImageHost, "cdn.cloudflare.steamstatic.com");
  EXPECT_EQ(settings.online.icafe8ServiceHost, "svc.example");
  EXPECT_EQ(settings.online.cloudServiceHost, "cloud.example");
  EXPECT_EQ(settings.online.caBundle, "Z:\\etc\\ca.pem");
  EXPECT_EQ(settings.catalog.cloudMask, std::optional<std::uint8_t>(17));
  EXPECT_EQ(settings.logKeepDays, 30u);

  Settings defaults = ReadSettings(dir.Sub(u"missing.ini"));
  EXPECT_EQ(defaults.iconUrls.icafe8ImageHost, "");
  EXPECT_EQ(defaults.iconUrls.steamImageHost, "cdn.cloudflare.steamstatic.com");
  EXPECT_EQ(defaults.online.cloudServiceHost, "");
  EXPECT_EQ(defaults.online.caBundle, "");
  EXPECT_EQ(defaults.catalog.cloudMask, std::nullopt);
  EXPECT_EQ(defaults.logKeepDays, kDefaultKeepDays);

  // A value out of range keeps the default.
  std::u16string bad = dir.WriteFile(u"bad.ini", "[TitleShelfBridge]\r\nLogKeepDays=99999\r\n");
  EXPECT_EQ(ReadSettings(bad).logKeepDays, kDefaultKeepDays);
}

}  // namespace
}  // namespace tsb
