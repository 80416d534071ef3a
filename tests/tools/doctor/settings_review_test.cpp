// The doctor's review of Hearthlift.ini: every key shows what is written and
// whether the plug-in takes it; a refused value says why.
#include "tools/doctor/settings_review.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace tsb::doctor {
namespace {

const SettingLook* Find(const std::vector<SettingLook>& looks, const std::string& key) {
  for (const SettingLook& look : looks) {
    if (look.key == key) return &look;
  }
  return nullptr;
}

TEST(SettingsReviewTest, EveryWrittenValueIsTakenOrSaysWhyNot) {
  struct Case {
    const char* key;
    const char* written;  ///< UTF-8 as in the file
    SettingState state;
    const char* why;  ///< part of the reason; "" for none
  };
  const Case cases[] = {
      {"Icafe8ServiceHost", "hot.example:8443", SettingState::kUsed, ""},
      {"Icafe8ServiceHost", "bad host", SettingState::kIgnored, "no spaces"},
      {"CloudServiceHost", "h\xC3\xA9te.example", SettingState::kIgnored, "plain ASCII"},
      {"CloudServiceHost", "", SettingState::kNotSet, ""},
      {"Icafe8ImageHost", "  img.example  ", SettingState::kUsed, ""},
      {"SteamImageHost", "steam\xE2\x80\x8B.example", SettingState::kIgnored, "plain ASCII"},
      {"CloudMask", "0x5A", SettingState::kUsed, ""},
      {"CloudMask", "90", SettingState::kUsed, ""},
      {"CloudMask", "300", SettingState::kIgnored, "from 0 to 255"},
      {"CloudMask", "mask", SettingState::kIgnored, "from 0 to 255"},
      {"CaBundle", "C:\\certs\\ca.pem", SettingState::kUsed, ""},
      {"LogKeepDays", "30", SettingState::kUsed, ""},
      {"LogKeepDays", "0", SettingState::kUsed, ""},
      {"LogKeepDays", "forever", SettingState::kIgnored, "from 0 to 3650"},
      {"LogKeepDays", "4000", SettingState::kIgnored, "from 0 to 3650"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.written);
    test::TempDir folder;
    const std::u16string ini =
        folder.WriteFile(u"Hearthlift.ini",
                         std::string("[TitleShelfBridge]\r\n") + c.key + "=" + c.written + "\r\n");
    const std::vector<SettingLook> looks = ReviewSettings(ini, ReadSettings(ini), u"C:\\cache");
    const SettingLook* look = Find(looks, c.key);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->state, c.state);
    if (c.state == SettingState::kIgnored) {
      EXPECT_NE(look->why.find(c.why), std::string::npos) << look->why;
      EXPECT_FALSE(look->written.empty());
    } else {
      EXPECT_TRUE(look->why.empty()) << look->why;
    }
    EXPECT_FALSE(look->effect.empty());
  }
}

TEST(SettingsReviewTest, ListsEveryKeyOnceWithoutAFile) {
  test::TempDir folder;
  const std::u16string ini = folder.Sub(u"Hearthlift.ini");
  const std::vector<SettingLook> looks = ReviewSettings(ini, ReadSettings(ini), u"C:\\cache");
  std::vector<std::string> keys;
  for (const SettingLook& look : looks) {
    keys.push_back(look.section + "/" + look.key);
    EXPECT_EQ(look.state, SettingState::kNotSet) << look.key;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "DiskCache/1", "TitleShelfBridge/Icafe8ImageHost",
                      "TitleShelfBridge/SteamImageHost", "TitleShelfBridge/Icafe8ServiceHost",
                      "TitleShelfBridge/CloudServiceHost", "TitleShelfBridge/CaBundle",
                      "TitleShelfBridge/CloudMask", "TitleShelfBridge/LogKeepDays"}));
}

}  // namespace
}  // namespace tsb::doctor
