// Run-time library loading on Windows: LoadLibraryW.
#ifndef _WIN32
#error "library_win32.cpp belongs to the Win32 backend"
#endif

#include "platform/library.h"

#include <cstring>
#include <string>

#include "platform/win32/windows_headers.h"

namespace tsb {

namespace {

std::string LastErrorMessage() {
  DWORD code = ::GetLastError();
  char buffer[512] = {};
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string message(buffer, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

LoadedLibrary::~LoadedLibrary() {
  ::FreeLibrary(static_cast<HMODULE>(handle_));
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(std::u16string_view path, std::string* error) {
  HMODULE module = ::LoadLibraryW(win32::ToSystem(path).c_str());
  if (module == nullptr) {
    if (error != nullptr) *error = LastErrorMessage();
    return nullptr;
  }
  return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(module));
}

void* LoadedLibrary::Symbol(const char* name) const {
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  void* result = nullptr;
  static_assert(sizeof result == sizeof address);
  std::memcpy(&result, &address, sizeof result);
  return result;
}

}  // namespace tsb
