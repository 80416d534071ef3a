// The file name that a library which opens files by itself (SQLite) needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsb {

/// Turns a wide Windows path into the narrow file name the system's own file
/// functions take: its UTF-8 text on Windows; on the POSIX backend the native
/// path that the drive mapping gives (Z:\a\b -> /a/b, other drives through
/// their mapped folders). nullopt when the path has no narrow form (an
/// unpaired surrogate) or names an unmapped drive.
std::optional<std::string> ToNativeFileName(std::u16string_view path);

}  // namespace tsb
