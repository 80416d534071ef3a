// Path text operations with Windows rules, on every platform.
//
// Both the backslash and the forward slash are separators. The root of a
// path is an optional root name (C:, \\server, \\?\, \\.\, \??\) followed by
// an optional run of separators. These functions only look at text; they
// never touch the file system.
#pragma once

#include <string>
#include <string_view>

namespace tsb {

/// Removes the last component and the separators right before it, never the
/// root. C:\a\b.exe -> C:\a; C:\b.exe -> C:\; b.exe -> empty; C:\ -> C:\.
std::u16string ParentPath(std::u16string_view path);

/// Joins `right` to `left`. An absolute right side (drive and separator, or a
/// network or device root) stands alone; a right side with a drive other than
/// the left side's root name stands alone; a right side starting with a
/// separator goes after the left side's root name; otherwise one backslash is
/// put between them unless the left side is empty, ends with a separator, or
/// is only a drive (C:).
std::u16string JoinPath(std::u16string_view left, std::u16string_view right);

/// The path-append rule of the entry function: the second part is appended
/// with a backslash between, unless the first part is empty, ends with a
/// separator, or is a drive name only (D:).
std::u16string AppendPathPart(std::u16string_view left, std::u16string_view right);

/// Removes the last element as the shell's remove-file-spec rule does: the
/// text after the last separator goes, and the separator too unless it
/// belongs to a drive root (C:\host.exe -> C:\).
std::u16string RemoveFileSpec(std::u16string_view path);

/// The text after the last separator.
std::u16string_view FileNamePart(std::u16string_view path);

}  // namespace tsb
