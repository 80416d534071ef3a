// Run-time library loading on Windows: LoadLibraryW.
#ifndef _WIN32
#error "library_win32.cpp belongs to the Win32 backend"
#endif

#include "platform/library.h"

#include <cstring>
#include <string>

#include "platform/utf.h"
#include "platform/win32/windows_headers.h"

namespace tsb {

namespace {

/// The code and the system's text for it, as UTF-8.
std::string LastErrorMessage() {
  DWORD code = ::GetLastError();
  wchar_t buffer[512] = {};
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, 512, nullptr);
  std::string message = Utf16ToUtf8Lenient(win32::FromSystem(buffer, length));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

/// LoadLibraryExW with the system's message in `*error` on failure.
HMODULE OpenNative(std::u16string_view path, DWORD flags, std::string* error) {
  HMODULE module = ::LoadLibraryExW(win32::ToSystem(path).c_str(), nullptr, flags);
  if (module == nullptr && error != nullptr) *error = LastErrorMessage();
  return module;
}

}  // namespace

LoadedLibrary::~LoadedLibrary() {
  ::FreeLibrary(static_cast<HMODULE>(handle_));
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(std::u16string_view path, std::string* error) {
  // A library named by a full path finds the libraries it needs in its own
  // folder first (a client library installed with its run-time DLLs).
  const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  const bool full = path.size() > 2 && ((path[1] == u':' && separator(path[2])) ||
                                        (separator(path[0]) && separator(path[1])));
  HMODULE module = OpenNative(path, full ? LOAD_WITH_ALTERED_SEARCH_PATH : 0, error);
  if (module == nullptr) return nullptr;
  return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(module));
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::OpenSystem(std::u16string_view fileName,
                                                         std::string* error) {
  HMODULE module = OpenNative(
      fileName, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, error);
  if (module == nullptr) return nullptr;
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
