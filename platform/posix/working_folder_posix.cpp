// The current folder on the POSIX backend: getcwd in its Windows form.
#ifdef _WIN32
#error "working_folder_posix.cpp belongs to the POSIX backend"
#endif

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/drive_map.h"
#include "platform/working_folder.h"

namespace tsb {

std::u16string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return posix::ToWindowsPath(buffer.data());
}

}  // namespace tsb
