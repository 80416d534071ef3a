// The folder of fixed answers (--fixed-dir): the file that answers a route
// request instead of the plug-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsb::devhost {

/// The file under `folder` named by `relativePath`, the decoded request path
/// after the route prefix ("/list" gives <folder>\list, "/a/b" gives
/// <folder>\a\b; the query plays no part). nullopt when the path names no
/// file inside the folder: it is empty, or a component is empty, "." or "..",
/// holds a backslash, a colon or a control character, or is not UTF-8.
std::optional<std::u16string> FixedFileFor(std::u16string_view folder,
                                           std::string_view relativePath);

}  // namespace tsb::devhost
