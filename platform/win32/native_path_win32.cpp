// Native file names on Windows: the path itself, as UTF-8, which is what
// SQLite's file functions expect.
#ifndef _WIN32
#error "native_path_win32.cpp belongs to the Win32 backend"
#endif

#include "platform/native_path.h"

#include "platform/text.h"

namespace tsb {

std::optional<std::string> ToNativeFileName(std::u16string_view path) {
  return ToNarrow(kCpUtf8, path);
}

}  // namespace tsb
