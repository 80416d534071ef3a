// The file names of the running modules and the version resource of a
// module file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsb {

/// Full file name of the process's main module, in at most 259 characters.
std::u16string ProcessModuleFileName();

/// Full file name of the module (library or program) that contains this code.
std::u16string OwnModuleFileName();

/// The four 16-bit parts of the file version resource of `moduleFile`, or
/// nullopt when it has none. On the POSIX backend the version is the build's.
std::optional<std::array<std::uint16_t, 4>> FileVersionOf(std::u16string_view moduleFile);

}  // namespace tsb
