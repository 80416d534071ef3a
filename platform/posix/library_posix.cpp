// Run-time library loading on the POSIX backend: dlopen of the native path.
#ifdef _WIN32
#error "library_posix.cpp belongs to the POSIX backend"
#endif

#include <dlfcn.h>

#include "platform/library.h"
#include "platform/native_path.h"

namespace tsb {

namespace {

/// dlopen with the system's message in `*error` on failure.
void* OpenNative(const std::string& native, std::string* error) {
  void* handle = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* message = ::dlerror();
    *error = message != nullptr ? message : "dlopen failed";
  }
  return handle;
}

}  // namespace

LoadedLibrary::~LoadedLibrary() {
  ::dlclose(handle_);
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(std::u16string_view path, std::string* error) {
  std::optional<std::string> native = ToNativeFileName(path);
  if (!native) {
    if (error != nullptr) *error = "the path names no file on this machine";
    return nullptr;
  }
  // A relative name without a separator would be searched on the library
  // path; the caller means the file in the current folder.
  if (native->find('/') == std::string::npos) native->insert(0, "./");
  void* handle = OpenNative(*native, error);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle));
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::OpenSystem(std::u16string_view fileName,
                                                         std::string* error) {
  std::optional<std::string> native = ToNativeFileName(fileName);
  if (!native || native->find('/') != std::string::npos) {
    if (error != nullptr) *error = "not a bare library file name";
    return nullptr;
  }
  void* handle = OpenNative(*native, error);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle));
}

void* LoadedLibrary::Symbol(const char* name) const {
  return ::dlsym(handle_, name);
}

}  // namespace tsb
