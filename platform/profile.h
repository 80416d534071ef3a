// Values of Windows profile (.ini) files.
#pragma once

#include <string>
#include <string_view>

namespace tsb {

/// Reads one key as GetPrivateProfileStringW does with an empty default and a
/// 260-character buffer: the value, cut to 259 characters; empty when the
/// file, section or key is missing.
std::u16string ReadProfileString(std::u16string_view iniPath, std::u16string_view section,
                                 std::u16string_view key);

}  // namespace tsb
