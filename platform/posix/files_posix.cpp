// Whole-file reading and writing, existence checks, folders and searches on
// the POSIX backend.
//
// Every path is a Windows path, translated by drive_map.h; every failure is
// the Windows error code that the same call gives on Windows (see
// error_map.h). The fault seam of faults.h is checked where the Windows
// backend would make the corresponding system call.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/files_folder_backend.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"
#include "platform/reading_file.h"
#include "platform/text.h"
#include "platform/utf.h"

#ifdef _WIN32
#error "files_posix.cpp belongs to the POSIX backend"
#endif

namespace tsb {

namespace {

using posix::Dir;
using posix::Fd;

// Turns file requests on Windows paths into native calls: the path is translated, the call is made
// on the native text, and the errno of a failure becomes a Windows code in the optional error.
// ReadingFile keeps one descriptor from Open to its destructor, and Read, Rewind and Stamp work on
// it. FileFolder translates its folder once, and FolderFileName joins names to that result while
// the generation of the drive settings stays the same. The writers share WriteFully, and failed
// existence checks go through NotThere, which separates an absent path from one that could not be
// examined.
bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error) *error = code;
  return false;
}

// writeTime counts nanoseconds from the Unix epoch, not Windows file time: 2 s and 5 ns give
// 2000000005. Such stamps should be compared only with other stamps made here.
FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  stamp.writeTime = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                    static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return stamp;
}

// write may take fewer bytes than it was given, so the loop goes on from done until all are out. A
// size of 0 makes no call and succeeds.
bool WriteFully(int fd, const char* data, std::size_t size, const std::string& native,
                std::uint32_t* error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = posix::RetryOnEintr([&] { return ::write(fd, data + done, size - done); });
    if (n < 0) {
      return Fail(posix::WindowsErrorFromErrno(errno, native), error);
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// Creates or truncates `native` and writes the bytes into it.
bool WriteNative(const std::string& native, const void* data, std::uint32_t size,
                 std::uint32_t* error) {
  // A fault armed here strikes before the file is touched, so old content survives; the write
  // fault below strikes after O_TRUNC has already emptied the file.
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  Fd fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return Fail(posix::WindowsErrorFromErrno(errno, native), error);
  if (std::uint32_t fault = ArmedFault(FaultPoint::kWriteFile)) return Fail(fault, error);
  if (!WriteFully(fd.get(), static_cast<const char*>(data), size, native, error)) return false;
  // Closed by hand rather than left to the destructor, because some file systems report a failed
  // delayed write only at close.
  if (fd.Close() != 0) return Fail(posix::WindowsErrorFromErrno(errno, native), error);
  return true;
}

/// Creates `native` only when nothing of that name exists, never through a
/// link, and writes the bytes into it; a failed write removes it again.
bool WriteNewNative(const std::string& native, const void* data, std::uint32_t size,
                    std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  // O_EXCL fails on any name that exists, a link included, whose target it
  // never opens; O_NOFOLLOW says the same for systems that would.
  Fd fd(posix::RetryOnEintr([&] {
    return ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }));
  if (!fd.valid()) {
    const int err = errno;
    return Fail(err == EEXIST ? kErrorFileExists : posix::WindowsErrorFromErrno(err, native),
                error);
  }
  bool written = true;
  if (std::uint32_t fault = ArmedFault(FaultPoint::kWriteFile)) {
    written = Fail(fault, error);
  } else if (!WriteFully(fd.get(), static_cast<const char*>(data), size, native, error)) {
    written = false;
  } else if (fd.Close() != 0) {
    written = Fail(posix::WindowsErrorFromErrno(errno, native), error);
  }
  if (!written) ::unlink(native.c_str());
  return written;
}

/// Fills `bytes` from the kernel's random source.
bool FillRandom(std::uint8_t (&bytes)[kTemporaryNameRandomBytes], std::uint32_t* error) {
  std::size_t done = 0;
  while (done < sizeof bytes) {
    const ssize_t n =
        posix::RetryOnEintr([&] { return ::getrandom(bytes + done, sizeof bytes - done, 0); });
    if (n < 0) return Fail(posix::WindowsErrorFromErrno(errno, {}), error);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// Seconds since 1970 of the system's clock.
std::int64_t NowSeconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Wildcard match of a file name the way FindFirstFileW matches: * and ?,
/// letters without case, and a final ".*" that also matches a name without
/// any dot.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and lets it match nothing at first. starN is where the name continues
      // after the characters the star has taken so far.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching resumes behind it. For
      // a*c against abcbc, the first c matches too early; the star then grows to bcb and the final
      // c fits.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here. With report.* against report, p stands on the dot and q runs over
  // the star to the end, so it matches; the pattern report. has no star and does not.
  if (p < pattern.size() && pattern[p] == '.') {
    std::size_t q = p + 1;
    while (q < pattern.size() && pattern[q] == '*') ++q;
    if (q == pattern.size() && q > p + 1) return true;
  }
  return p == pattern.size();
}

bool RemoveNativeTree(const std::string& native) {
  struct stat info;
  // lstat looks at a link itself, so a link to a folder is unlinked below and the folder it points
  // to is not entered. A path that is already gone counts as removed.
  if (::lstat(native.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) {
    {
      // The inner block closes the folder before rmdir. While a subfolder is being removed its
      // parents stay open, so each level of depth holds one descriptor.
      Dir dir(::opendir(native.c_str()));
      if (dir.get() == nullptr) return false;
      while (dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
          continue;
        }
        // The result can be dropped: an entry that could not be removed makes the rmdir below
        // fail, which reports the failure upwards.
        RemoveNativeTree(native + "/" + entry->d_name);
      }
    }
    return ::rmdir(native.c_str()) == 0;
  }
  return ::unlink(native.c_str()) == 0;
}

/// The open of ReadingFile on a translated path; keeps the descriptor in
/// `handle`.
bool OpenNative(const char* native, std::intptr_t& handle, std::uint64_t& size,
                std::uint32_t* error) {
  Fd fd(posix::RetryOnEintr([&] { return ::open(native, O_RDONLY | O_CLOEXEC); }));
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
    const int err = errno;
    return Fail(posix::WindowsErrorFromErrno(err, native), error);
  }
  if (S_ISDIR(info.st_mode)) return Fail(kErrorAccessDenied, error);
  size = static_cast<std::uint64_t>(info.st_size);
  handle = fd.Release();
  return true;
}

/// The failure of PathExists with `code`: the codes of a path that names
/// nothing count as absent without an error.
bool NotThere(std::uint32_t code, std::uint32_t* error) {
  // A false result with error 0 therefore means absent, while false with another code, such as
  // access denied, means that the answer is unknown.
  if (code == kErrorFileNotFound || code == kErrorPathNotFound || code == kErrorBadNetPath ||
      code == kErrorInvalidName) {
    code = 0;
  }
  if (error) *error = code;
  return false;
}

/// PathExists on a translated path.
bool ExistsNative(const char* native, std::uint32_t* error) {
  struct stat info;
  // stat follows links, so a link whose target is missing counts as absent. Folders count as
  // existing.
  if (::stat(native, &info) == 0) {
    if (error) *error = 0;
    return true;
  }
  // A missing file and a missing folder (2 and 3) both count as absent
  // without an error, so telling them apart, a second lookup, is skipped.
  const int err = errno;
  return NotThere(err == ENOENT || err == ENOTDIR ? kErrorFileNotFound
                                                  : posix::WindowsErrorFromErrno(err, native),
                  error);
}

/// Appends `text` to `out` as UTF-8; false when it has no UTF-8 form (an
/// unpaired surrogate).
bool AppendUtf8Name(std::u16string_view text, std::string& out) {
  // The first unit outside ASCII sends the whole text to the converter, since a surrogate pair
  // spans two units and cannot be converted unit by unit.
  for (char16_t c : text) {
    if (c >= 0x80) {
      std::optional<std::string> utf8 = Utf16ToUtf8Strict(text);
      if (!utf8) return false;
      out += *utf8;
      return true;
    }
  }
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return true;
}

}  // namespace

/// The native path of a file in a FileFolder: the folder's translation
/// followed by the file name as UTF-8, which is what translating the whole
/// path gives, since a file name is one component that no normalisation
/// changes.
struct FolderFileName {
  static bool Compose(const FileFolder& folder, std::u16string_view name,
                      std::u16string_view suffix, ComposedName<char>& out,
                      std::uint32_t* error) {
    // The name is appended without being normalised again, so it has to be a single component
    // before it is joined to the folder.
    if (!IsOneFileName(name, suffix)) return Fail(kErrorInvalidName, error);
    std::string native;
    // The stored translation, or its stored error, holds only for the generation it was made in.
    // After a change of the environment the whole path is translated afresh.
    if (folder.generation_ == posix::DriveSettingsGeneration()) {
      if (folder.nativeError_ != 0) return Fail(folder.nativeError_, error);
      // Usually all ASCII: one pass each, no temporary text.
      if (IsAscii(name) && IsAscii(suffix)) {
        // ASCII needs one byte per unit, so the sum is exact: /data/ with log and .txt takes 6 + 3
        // + 4 = 13 bytes. The copies below narrow each unit to a char, which is lossless only for
        // ASCII.
        char* at = out.Allocate(folder.native_.size() + name.size() + suffix.size());
        at = std::copy(folder.native_.begin(), folder.native_.end(), at);
        at = std::copy(name.begin(), name.end(), at);
        std::copy(suffix.begin(), suffix.end(), at);
        return true;
      }
      native = folder.native_;
      if (!AppendUtf8Name(name, native) || !AppendUtf8Name(suffix, native)) {
        return Fail(kErrorInvalidName, error);
      }
    } else if (!posix::ToNativePath(folder.FilePath(name, suffix), native, error)) {
      return false;
    }
    std::copy(native.begin(), native.end(), out.Allocate(native.size()));
    return true;
  }

 private:
  static bool IsAscii(std::u16string_view text) {
    for (char16_t c : text) {
      if (c >= 0x80) return false;
    }
    return true;
  }
};

ReadingFile::~ReadingFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Opens as Windows opens a file: a folder cannot be opened as a file
// (access denied).
bool ReadingFile::Open(std::u16string_view path, std::uint64_t& size, std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  std::string native;
  if (!posix::ToNativePath(path, native, error)) return false;
  return OpenNative(native.c_str(), handle_, size, error);
}

bool ReadingFile::Open(const FileFolder& folder, std::u16string_view name,
                       std::u16string_view suffix, std::uint64_t& size, std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  ComposedName<char> native;
  if (!FolderFileName::Compose(folder, name, suffix, native, error)) return false;
  return OpenNative(native.c_str(), handle_, size, error);
}

bool ReadingFile::Read(void* data, std::size_t size, std::size_t& got, std::uint32_t* error) {
  const int fd = static_cast<int>(handle_);
  const ssize_t n = posix::RetryOnEintr([&] { return ::read(fd, data, size); });
  if (n < 0) {
    got = 0;
    return Fail(posix::WindowsErrorFromErrno(errno, std::string()), error);
  }
  got = static_cast<std::size_t>(n);
  return true;
}

bool ReadingFile::Size(std::uint64_t& size, std::uint32_t* error) {
  struct stat info;
  if (::fstat(static_cast<int>(handle_), &info) != 0) {
    return Fail(posix::WindowsErrorFromErrno(errno, {}), error);
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool ReadingFile::Rewind(std::uint32_t* error) {
  if (::lseek(static_cast<int>(handle_), 0, SEEK_SET) != 0) {
    return Fail(posix::WindowsErrorFromErrno(errno, {}), error);
  }
  return true;
}

bool GetFileStamp(std::u16string_view path, FileStamp& stamp) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return false;
  struct stat info;
  // Folders have no stamp here, in line with Open refusing them; stamp keeps its old value on
  // failure.
  if (::stat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  stamp = StampOf(info);
  return true;
}

// Writes straight into the target, whose old content is gone once the open succeeds. A later
// failure leaves it empty or partly written; WriteAllAtomic avoids that.
bool WriteAll(std::u16string_view path, const void* data, std::uint32_t size,
              std::uint32_t* error) {
  std::string native;
  if (!posix::ToNativePath(path, native, error)) return false;
  if (!WriteNative(native, data, size, error)) return false;
  if (error) *error = 0;
  return true;
}

bool WriteNewFile(std::u16string_view path, const void* data, std::uint32_t size,
                  std::uint32_t* error) {
  std::string native;
  if (!posix::ToNativePath(path, native, error)) return false;
  if (!WriteNewNative(native, data, size, error)) return false;
  if (error) *error = 0;
  return true;
}

bool WriteAllAtomic(std::u16string_view path, const void* data, std::uint32_t size,
                    std::uint32_t* error) {
  std::string native;
  if (!posix::ToNativePath(path, native, error)) return false;
  // A name already taken (by chance, or by a file planted there) is never
  // written through: a fresh random name is tried instead.
  std::string temporary;
  for (int attempt = 1;; ++attempt) {
    std::uint8_t random[kTemporaryNameRandomBytes];
    if (!FillRandom(random, error)) return false;
    temporary = native + TemporaryNameSuffix(random);
    std::uint32_t code = 0;
    if (WriteNewNative(temporary, data, size, &code)) break;
    if (code != kErrorFileExists || attempt == 3) return Fail(code, error);
  }
  // rename replaces a link at the target's name itself, never its target.
  if (::rename(temporary.c_str(), native.c_str()) != 0) {
    std::uint32_t code = posix::WindowsErrorFromErrno(errno, native);
    ::unlink(temporary.c_str());
    return Fail(code, error);
  }
  if (error) *error = 0;
  return true;
}

int RemoveStaleTemporaryFiles(std::u16string_view folder, std::int64_t minimumAgeSeconds) {
  std::string native;
  if (!posix::ToNativePath(folder, native)) return 0;
  Dir dir(::opendir(native.c_str()));
  if (dir.get() == nullptr) return 0;
  const std::int64_t now = NowSeconds();
  int removed = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    if (!IsTemporaryFileName(Utf8ToUtf16Lenient(entry->d_name))) continue;
    struct stat info;
    // lstat: a link of that name is not a file of ours and stays.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    if (now - static_cast<std::int64_t>(info.st_mtim.tv_sec) < minimumAgeSeconds) continue;
    if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

bool PathExists(std::u16string_view path, std::uint32_t* error) {
  std::string native;
  std::uint32_t code = 0;
  if (posix::ToNativePath(path, native, &code)) return ExistsNative(native.c_str(), error);
  return NotThere(code, error);
}

bool FileFolder::Exists(std::u16string_view name, std::u16string_view suffix,
                        std::uint32_t* error) const {
  ComposedName<char> native;
  std::uint32_t code = 0;
  if (FolderFileName::Compose(*this, name, suffix, native, &code)) {
    return ExistsNative(native.c_str(), error);
  }
  return NotThere(code, error);
}

FileFolder::FileFolder(std::u16string_view path) : prefix_(FolderPrefix(path)) {
  // Read before the translation: should the settings change meanwhile, the
  // translation counts as an older one and is not used.
  generation_ = posix::DriveSettingsGeneration();
  std::u16string withName = prefix_ + u'x';
  if (posix::ToNativePath(withName, native_, &nativeError_)) {
    native_.pop_back();
  } else {
    native_.clear();
  }
}

void CreateDirectories(std::u16string_view path) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return;
  // Creates the folders from the top down: /a/b gives /a and then /a/b. Starting at 1 skips the
  // leading slash, and the round without a further slash handles the full path.
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    std::string prefix = native.substr(0, slash);
    // The result is ignored, since folders that already exist fail with EEXIST. The caller is not
    // told of other failures either.
    if (!prefix.empty()) ::mkdir(prefix.c_str(), 0777);
    if (slash == std::string::npos) break;
  }
}

bool CopyFileReplace(std::u16string_view from, std::u16string_view to, std::uint32_t* error) {
  std::string source;
  std::string target;
  if (!posix::ToNativePath(from, source, error) || !posix::ToNativePath(to, target, error)) {
    return false;
  }
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return Fail(posix::WindowsErrorFromErrno(errno, source), error);
  struct stat info;
  if (::fstat(in.get(), &info) != 0)
    return Fail(posix::WindowsErrorFromErrno(errno, source), error);
  if (S_ISDIR(info.st_mode)) return Fail(kErrorAccessDenied, error);
  // The target is truncated only after the source has been opened and found not to be a folder.
  // The mode given here applies to a new file alone and is cut by the umask, hence the fchmod
  // below.
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777));
  if (!out.valid()) return Fail(posix::WindowsErrorFromErrno(errno, target), error);
  // The copy keeps the source's permission bits, as Windows keeps attributes,
  // so that a copied program can still be started.
  ::fchmod(out.get(), info.st_mode & 07777);
  char buffer[65536];
  while (true) {
    const ssize_t n = posix::RetryOnEintr([&] { return ::read(in.get(), buffer, sizeof buffer); });
    if (n < 0) {
      return Fail(posix::WindowsErrorFromErrno(errno, source), error);
    }
    if (n == 0) break;
    if (!WriteFully(out.get(), buffer, static_cast<std::size_t>(n), target, error)) return false;
  }
  if (out.Close() != 0) return Fail(posix::WindowsErrorFromErrno(errno, target), error);
  if (error) *error = 0;
  return true;
}

bool ForEachMatch(std::u16string_view pattern,
                  const std::function<bool(std::u16string_view fileName)>& visit) {
  std::size_t slash = pattern.find_last_of(u"\\/");
  std::u16string_view folder;
  std::u16string_view last = pattern;
  if (slash != std::u16string_view::npos) {
    folder = pattern.substr(0, slash + 1);
    last = pattern.substr(slash + 1);
  } else if (pattern.size() >= 2 && pattern[1] == u':') {
    folder = pattern.substr(0, 2);
    last = pattern.substr(2);
  }
  if (last.empty()) return false;
  std::string nativeFolder = ".";
  if (!folder.empty()) {
    std::u16string folderText(folder);
    if (folderText.size() == 2 && folderText[1] == u':') folderText.push_back(u'\\');
    if (!posix::ToNativePath(folderText, nativeFolder)) return false;
  }
  auto nativePattern = Utf16ToUtf8Strict(last);
  if (!nativePattern) return false;
  Dir dir(::opendir(nativeFolder.c_str()));
  if (dir.get() == nullptr) return false;
  bool visited = false;
  while (dirent* entry = ::readdir(dir.get())) {
    // Windows also reports "." and ".." for a bare "*"; nobody wants them.
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (WildcardMatch(*nativePattern, entry->d_name)) {
      visited = true;
      if (!visit(Utf8ToUtf16Lenient(entry->d_name))) break;
    }
  }
  return visited;
}

bool RemoveFile(std::u16string_view path) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return false;
  struct stat info;
  // lstat lets a link to a folder be removed as a link, while a real folder is refused.
  if (::lstat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  return ::unlink(native.c_str()) == 0;
}

bool RemoveTree(std::u16string_view path) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return false;
  if (native == "/") return false;
  return RemoveNativeTree(native);
}

bool BackdateFile(std::u16string_view path, std::int64_t seconds) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return false;
  struct stat info;
  if (::stat(native.c_str(), &info) != 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = info.st_mtim;
  times[1].tv_sec -= static_cast<time_t>(seconds);
  return ::utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

bool CreateFileLink(std::u16string_view link, std::u16string_view target) {
  std::string nativeLink;
  std::string nativeTarget;
  if (!posix::ToNativePath(link, nativeLink) || !posix::ToNativePath(target, nativeTarget)) {
    return false;
  }
  return ::symlink(nativeTarget.c_str(), nativeLink.c_str()) == 0;
}

std::u16string TempFolder() {
  const char* value = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over, because its meaning would change with the current folder.
  // With no drive mapped to /tmp or to a folder above it, the fallback comes out as Z:\tmp.
  std::string folder = (value != nullptr && value[0] == '/') ? value : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::u16string windows = posix::ToWindowsPath(folder);
  return windows;
}

}  // namespace tsb
