// The plug-in's settings, read from Hearthlift.ini at start-up.
//
// Section "TitleShelfBridge" of the configuration file names the web hosts
// and the few reader settings that vary between installations; every key is
// optional (docs/endpoints.md lists them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/detection.h"
#include "icons/icon_url.h"
#include "log/daily_file.h"
#include "online/hot_games.h"

namespace tsb {

struct Settings {
  IconUrlOptions iconUrls;
  OnlineOptions online;
  CatalogOptions catalog;
  /// Days of daily log files kept (key "LogKeepDays", 0 to kMaxLogKeepDays;
  /// 0 keeps every file).
  std::uint32_t logKeepDays = kDefaultKeepDays;
};

/// The most days of log files the setting can ask to keep (ten years).
inline constexpr std::uint32_t kMaxLogKeepDays = 3650;

/// Reads the section "TitleShelfBridge" of `iniPath`. A missing file,
/// section or key, or an empty value, leaves the built-in default.
Settings ReadSettings(std::u16string_view iniPath);

/// The text of `key` in section "TitleShelfBridge" of `iniPath` as the
/// settings take it: white space around it removed; empty when not set.
std::u16string ReadSettingText(std::u16string_view iniPath, std::u16string_view key);

/// Parses a number setting: decimal, or hexadecimal after "0x" / "0X", with
/// white space around it allowed. nullopt when the text is empty, is not a
/// number or exceeds `maximum`.
std::optional<std::uint32_t> ParseNumberSetting(std::u16string_view text, std::uint32_t maximum);

/// ParseNumberSetting of a byte (at most 255).
std::optional<std::uint8_t> ParseByteSetting(std::u16string_view text);

}  // namespace tsb
