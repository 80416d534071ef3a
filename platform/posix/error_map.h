// errno values as the Windows error codes that callers expect. Private to the
// POSIX backend.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/error_codes.h"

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
      return ParentFolderExists(nativePath) ? kErrorFileNotFound : kErrorPathNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kErrorAccessDenied;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return kErrorFilenameExceedsRange;
    case ETXTBSY:
    case EBUSY:
      return kErrorSharingViolation;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EINVAL:
      return kErrorInvalidParameter;
    case ELOOP:
      return kErrorCantResolveFilename;
    case EXDEV:
      return kErrorNotSameDevice;
    case EIO:
      return kErrorIoDevice;
    case EFBIG:
      return kErrorArithmeticOverflow;
    default:
      return kErrorGenFailure;
  }
}

}  // namespace tsb::posix
