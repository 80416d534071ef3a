// The one way the Win32 backend includes <windows.h>, plus the small helpers
// that every backend file needs at the boundary: owned handles and the casts
// between char16_t text and the system's wchar_t.
#pragma once

#ifndef _WIN32
#error "windows_headers.h belongs to the Win32 backend"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tsb::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

/// A zero-terminated copy of `text` for the W functions.
inline std::wstring ToSystem(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

/// Wide text from the system as char16_t text.
inline std::u16string FromSystem(const wchar_t* text, std::size_t size) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), size);
}
inline std::u16string FromSystem(const wchar_t* text) {
  return FromSystem(text, wcslen(text));
}

/// Every file the backend opens is shared for reading, writing and deletion,
/// so that a vendor program that holds it open does not block it, nor it
/// the vendor program.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Opens (or creates, as `disposition` says) the file at `path` with
/// `access`, shared as kShareAll. INVALID_HANDLE_VALUE on failure, with the
/// Windows error code in `*error` (when given).
inline HANDLE OpenSharedFile(std::u16string_view path, DWORD access, DWORD disposition,
                             std::uint32_t* error) {
  const std::wstring name = ToSystem(path);
  HANDLE file = ::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && error != nullptr) *error = ::GetLastError();
  return file;
}

/// A handle kept in a portable header as an integer.
inline HANDLE AsHandle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

/// An owned Win32 object of one kind, given back with the object. `Traits`
/// names the kind: its handle type, the value that means "none", which
/// values are real objects, and the call that gives one back.
template <typename Traits>
class ScopedObject {
 public:
  using Handle = typename Traits::Handle;

  ScopedObject() = default;
  explicit ScopedObject(Handle handle) : handle_(handle) {}
  ~ScopedObject() { Reset(); }
  ScopedObject(const ScopedObject&) = delete;
  ScopedObject& operator=(const ScopedObject&) = delete;
  ScopedObject(ScopedObject&& other) noexcept : handle_(other.Release()) {}
  ScopedObject& operator=(ScopedObject&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  bool valid() const { return Traits::IsValid(handle_); }
  Handle get() const { return handle_; }
  /// Gives the object back and hands out the slot for a call that fills it.
  Handle* put() {
    Reset();
    return &handle_;
  }
  /// Lets go of the object without giving it back.
  Handle Release() {
    Handle handle = handle_;
    handle_ = Traits::None();
    return handle;
  }
  void Reset(Handle handle = Traits::None()) {
    if (valid()) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::None();
};

/// A kernel object handle: both null and INVALID_HANDLE_VALUE count as none.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static HANDLE None() { return nullptr; }
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};

/// A directory search handle of FindFirstFileW, ended with FindClose.
struct FindHandleTraits {
  using Handle = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::FindClose(handle); }
};

using ScopedHandle = ScopedObject<KernelHandleTraits>;
using ScopedFind = ScopedObject<FindHandleTraits>;

}  // namespace tsb::win32
