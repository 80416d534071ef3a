// The current folder on Windows: GetCurrentDirectoryW.
#ifndef _WIN32
#error "working_folder_win32.cpp belongs to the Win32 backend"
#endif

#include <vector>

#include "platform/win32/windows_headers.h"
#include "platform/working_folder.h"

namespace tsb {

// Asks with a growing buffer until the folder fits; a failed call gives empty text.
std::u16string CurrentFolder() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  while (true) {
    DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) return win32::FromSystem(buffer.data(), length);
    // Here the length already counts the terminator; the loop asks again, since the folder may
    // change between calls.
    buffer.resize(length + 1);
  }
}

}  // namespace tsb
