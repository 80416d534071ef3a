// The shell icon of a file as PNG bytes.
#pragma once

#include <string>
#include <string_view>

namespace tsb {

/// Takes the largest shell icon of an existing file (its PE icon resources,
/// or the file itself when it is an .ico), keeps a 32-bit icon's alpha and
/// crops it to its content square, or encodes a lower-depth icon uncropped
/// with its mask's transparency, and writes one PNG file into `png`. Returns
/// false, with `png` meaningless, when the file has no icon or any step fails.
bool GetFileIconPng(std::u16string_view path, std::string& png);

}  // namespace tsb
