// errno values as the Windows error codes that callers expect. Private to the
// POSIX backend.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace tsb::posix {

/// True when the folder that would hold `nativePath` exists, which decides
/// between "file not found" (2) and "path not found" (3) for ENOENT.
inline bool ParentFolderExists(const std::string& nativePath) {
  std::size_t slash = nativePath.find_last_of('/');
  std::string parent;
  if (slash == std::string::npos) {
    parent = ".";
  } else if (slash == 0) {
    parent = "/";
  } else {
    parent = nativePath.substr(0, slash);
  }
  struct stat info;
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Maps `err` from a call on `nativePath` to a Windows error code.
inline std::uint32_t WindowsErrorFromErrno(int err, const std::string& nativePath) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return ParentFolderExists(nativePath) ? 2 : 3;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return 5;
    case EEXIST:
      return 183;
    case ENOTEMPTY:
      return 145;
    case ENOSPC:
    case EDQUOT:
      return 112;
    case ENAMETOOLONG:
      return 206;
    case ETXTBSY:
    case EBUSY:
      return 32;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 87;
    case ELOOP:
      return 1921;
    case EXDEV:
      return 17;
    case EIO:
      return 1117;
    case EFBIG:
      return 534;
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

}  // namespace tsb::posix
