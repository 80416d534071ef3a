// A scratch folder for fuzz targets that read files: one per target and
// process, under the system's temporary folder, made on first use.
#pragma once

#include <string>
#include <string_view>

namespace tsb::fuzz {

/// The wide path of a fresh folder named after `name` and the process id.
/// Aborts when it cannot be made: a fuzz run without it would test nothing.
std::u16string ScratchFolder(std::u16string_view name);

}  // namespace tsb::fuzz
