// The process's current folder and paths resolved against it.
#pragma once

#include <string>
#include <string_view>

namespace tsb {

/// The current folder of the process as a wide Windows path (on the POSIX
/// backend the Windows form of the native folder). Empty when the system
/// cannot tell.
std::u16string CurrentFolder();

/// `path` when it is absolute; otherwise `path` joined to CurrentFolder(),
/// as the system resolves a relative file name at this moment.
std::u16string AbsolutePath(std::u16string_view path);

}  // namespace tsb
