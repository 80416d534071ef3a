// Loading a dynamic library by path at run time and finding its exports.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tsb {

/// A loaded library; unloaded when the object is destroyed.
class LoadedLibrary {
 public:
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  /// Loads the library at the wide Windows path `path`. Returns null with the
  /// system's message in `*error` (when given) when it cannot be loaded.
  static std::unique_ptr<LoadedLibrary> Open(std::u16string_view path, std::string* error);

  /// Loads the library by its bare file name from the system's own library
  /// folders (the dynamic linker's search path on POSIX; on Windows the
  /// program's folder and the system folder, never the current folder or
  /// PATH). Same results as Open.
  static std::unique_ptr<LoadedLibrary> OpenSystem(std::u16string_view fileName,
                                                   std::string* error);

  /// The address of the export `name`, or null when there is none.
  void* Symbol(const char* name) const;

 private:
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace tsb
