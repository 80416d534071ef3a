// Reviewing the keys of Hearthlift.ini against the plug-in's reading of them.
#include "tools/doctor/settings_review.h"

#include "online/http_client.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb::doctor {

namespace {

std::string Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
}

SettingLook Look(std::string key, std::u16string_view written) {
  SettingLook look;
  look.section = "TitleShelfBridge";
  look.key = std::move(key);
  look.written = Utf16ToUtf8Lenient(written);
  return look;
}

/// A host key: taken when the plug-in's value is the text written.
SettingLook HostLook(std::u16string_view iniPath, const char* key, const std::string& inEffect,
                     const std::string& defaultEffect) {
  const std::u16string written = ReadSettingText(iniPath, Utf8ToUtf16Lenient(key));
  SettingLook look = Look(key, written);
  if (written.empty()) {
    look.effect = defaultEffect;
  } else if (look.written == inEffect) {
    look.state = SettingState::kUsed;
    look.effect = inEffect;
  } else {
    look.state = SettingState::kIgnored;
    look.why = WhyHostRefused(written);
    look.effect = defaultEffect;
  }
  return look;
}

}  // namespace

std::string WhyHostRefused(std::u16string_view value) {
  for (char16_t c : value) {
    if (c == u' ' || c == u'\t') return "a host name has no spaces";
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
    if (c > 0x7E) {
      return "a host name is plain ASCII; it holds \"" +
             Utf16ToUtf8Lenient(std::u16string_view(&c, 1)) +
             "\" (write an international name in its xn-- form)";
    }
  }
  return {};
}

std::vector<SettingLook> ReviewSettings(std::u16string_view iniPath, const Settings& settings,
                                        std::u16string_view cacheRoot) {
  std::vector<SettingLook> looks;
  const Settings defaults;

  {
    const std::u16string written = ReadProfileString(iniPath, u"DiskCache", u"1");
    SettingLook look = Look("1", written);
    look.section = "DiskCache";
    look.state = written.empty() ? SettingState::kNotSet : SettingState::kUsed;
    look.effect = (written.empty() ? "the host folder: cache root " : "cache root ") +
                  Utf16ToUtf8Lenient(cacheRoot);
    looks.push_back(std::move(look));
  }
  looks.push_back(HostLook(iniPath, "Icafe8ImageHost", settings.iconUrls.icafe8ImageHost,
                           "icafe8 games get the plug-in's own icon URL"));
  looks.push_back(HostLook(iniPath, "SteamImageHost", settings.iconUrls.steamImageHost,
                           "the default, " + defaults.iconUrls.steamImageHost));
  looks.push_back(HostLook(iniPath, "Icafe8ServiceHost", settings.online.icafe8ServiceHost,
                           "no icafe8 hot list: /hot?diskless=icafe8 answers Not Found"));
  looks.push_back(HostLook(iniPath, "CloudServiceHost", settings.online.cloudServiceHost,
                           "no cloud hot list: /hot?diskless=cloud answers Not Found"));

  {
    const std::u16string written = ReadSettingText(iniPath, u"CaBundle");
    SettingLook look = Look("CaBundle", written);
    // Without the setting, the certificates the HTTP client trusts on its own.
    const std::string builtIn = BuiltInCaBundle();
    const std::string unset =
        builtIn.empty() ? std::string("the system's certificate store") : "the bundle " + builtIn;
    if (written.empty()) {
      look.effect = unset;
    } else if (!settings.online.caBundle.empty()) {
      look.state = SettingState::kUsed;
      look.effect = look.written;
    } else {
      look.state = SettingState::kIgnored;
      look.why = "the path cannot be written in the code page of file names (" +
                 std::to_string(FileSystemCodePage()) + ")";
      look.effect = unset;
    }
    looks.push_back(std::move(look));
  }
  {
    const std::u16string written = ReadSettingText(iniPath, u"CloudMask");
    SettingLook look = Look("CloudMask", written);
    if (written.empty()) {
      look.effect = "taken from the catalogue's first byte";
    } else if (settings.catalog.cloudMask) {
      look.state = SettingState::kUsed;
      look.effect = Hex2(*settings.catalog.cloudMask);
    } else {
      look.state = SettingState::kIgnored;
      look.why = "a mask is a number from 0 to 255, decimal or 0x hexadecimal";
      look.effect = "taken from the catalogue's first byte";
    }
    looks.push_back(std::move(look));
  }
  {
    const std::u16string written = ReadSettingText(iniPath, u"LogKeepDays");
    SettingLook look = Look("LogKeepDays", written);
    const auto keep = [](std::uint32_t days) {
      return days == 0 ? std::string("every log file kept")
                       : "log files of " + std::to_string(days) + " days back and older removed";
    };
    if (written.empty()) {
      look.effect = "the default: " + keep(settings.logKeepDays);
    } else if (ParseNumberSetting(written, kMaxLogKeepDays)) {
      look.state = SettingState::kUsed;
      look.effect = keep(settings.logKeepDays);
    } else {
      look.state = SettingState::kIgnored;
      look.why = "it is a number of days from 0 to " + std::to_string(kMaxLogKeepDays);
      look.effect = keep(settings.logKeepDays);
    }
    looks.push_back(std::move(look));
  }
  return looks;
}

}  // namespace tsb::doctor
