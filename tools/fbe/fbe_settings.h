// The settings of fbe.ini beside the tool. Every key is optional:
//
//   [Database]
//   ClientLibrary=   the Firebird client library to load (a relative path is
//                    taken from the tool's folder)
//   Providers=       the engine plug-in(s) to open the file with; Engine12
//   Charset=         the code page of NONE and OCTETS columns; 936
//   Table=           the table to export; found by its columns when unset
//   [Columns]
//   ID= APP_NAME= APP_PATH= GROUPID= APP_EXE= APP_RESERVE_2=
//                    the column of each key; the column of the key's own name
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/fbe/table_choice.h"

namespace tsb::fbe {

inline constexpr std::uint32_t kDefaultCodePage = 936;
inline constexpr char kDefaultProviders[] = "Engine12";

struct FbeSettings {
  std::u16string clientLibrary;  ///< as written; empty when unset
  std::string providers = kDefaultProviders;
  std::uint32_t codePage = kDefaultCodePage;
  MappingSettings mapping;
};

/// Reads the settings from `iniPath` (a missing file gives the defaults).
/// Returns nullopt with a one-line reason in `*error` when a value is not
/// usable: a Charset that is no code page number this machine converts, or a
/// Providers value that is not a plain list of names.
std::optional<FbeSettings> ReadFbeSettings(std::u16string_view iniPath, std::string* error);

}  // namespace tsb::fbe
