// Native file names on the POSIX backend: the Windows path translated by the
// drive mapping, so that a library opening files itself sees the same file
// as our own file functions.
#ifdef _WIN32
#error "native_path_posix.cpp belongs to the POSIX backend"
#endif

#include "platform/native_path.h"

#include "platform/posix/drive_map.h"

namespace tsb {

std::optional<std::string> ToNativeFileName(std::u16string_view path) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return std::nullopt;
  return native;
}

}  // namespace tsb
