// Every key of Hearthlift.ini that the plug-in reads: the value written, and
// whether the plug-in takes it, keeps its default, or ignores what is written
// (and why).
//
// What the plug-in takes is the plug-in's own reading (ReadSettings); the
// review compares it with the text in the file, so a value the plug-in
// refuses is never shown as "not set".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace tsb::doctor {

enum class SettingState {
  kNotSet,   ///< no value (or an empty one): the default holds
  kUsed,     ///< the value written is the one in effect
  kIgnored,  ///< a value is written, but the plug-in does not take it
};

struct SettingLook {
  std::string section;
  std::string key;
  std::string written;  ///< the text in the file, trimmed, UTF-8; empty when not set
  SettingState state = SettingState::kNotSet;
  std::string effect;  ///< what holds: the value taken, or the default and what it means
  std::string why;     ///< kIgnored only: why the value is not taken
};

/// Reviews every key for the file `iniPath`, given the plug-in's reading of
/// it (`settings`) and the cache root it computed.
std::vector<SettingLook> ReviewSettings(std::u16string_view iniPath, const Settings& settings,
                                        std::u16string_view cacheRoot);

/// Why a host value is refused: the first character that is not printable
/// ASCII, in words. Empty when every character is.
std::string WhyHostRefused(std::u16string_view value);

}  // namespace tsb::doctor
