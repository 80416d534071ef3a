// Whole-file reading and writing, existence checks, folders and searches.
//
// Paths are wide Windows paths on every platform (the POSIX backend maps
// drive letters to folders, see docs/platform.md). Failures come back as
// Windows error codes (2 file not found, 3 path not found, 5 access denied,
// ...). Nothing here logs; callers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_codes.h"

namespace tsb {

/// No size limit for ReadAll beyond its own.
inline constexpr std::uint64_t kNoSizeLimit = ~std::uint64_t{0};
/// How often a whole-file read is made while the file keeps changing under
/// it before the read fails.
inline constexpr int kWholeReadAttempts = 3;

/// What tells whether a file changed: its size and last-write time.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;  ///< in the file system's own units
  bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file at `path`. False when it cannot be queried.
bool GetFileStamp(std::u16string_view path, FileStamp& stamp);

/// True when `after` shows a change from `before`. Tests make every file
/// look changed through the fault seam (FaultPoint::kFileChanged).
bool FileChanged(const FileStamp& before, const FileStamp& after);

/// Runs `read`, which reads the file at `path` some other way (a database
/// library, say), until the file's stamp is the same before and after it,
/// at most kWholeReadAttempts times. True when `read` returned true over a
/// file that did not change meanwhile; false when it failed, when the stamp
/// could not be queried, or when the file changed during every attempt.
bool ReadWhileUnchanged(std::u16string_view path, const std::function<bool()>& read);

/// Reads the whole file into `out`. Opens for reading its data (and its size
/// and times), sharing read, write and delete. Returns true on success (an
/// empty file gives an empty `out`); false with the Windows error code in
/// `*error` (written only on failure), in which case `out` is unspecified.
/// Files of 4 GiB and more fail with kErrorArithmeticOverflow-like code 534
/// instead of being read short; files larger than `maxSize` fail with
/// kErrorFileTooLarge without being read.
///
/// The read gives the file as it was at one moment: when it ended elsewhere
/// than its size said when it was opened (a vendor rewriting it in place),
/// it is read again from the start, kWholeReadAttempts times in all; a file
/// that keeps changing fails with kErrorSharingViolation. The end is seen by
/// the read itself, which asks for one byte more than the size: an open,
/// one size query, the reads and a close, nothing more for a file that does
/// not change. A rewrite in place at the same size is not noticed here.
bool ReadAll(std::u16string_view path, std::string& out, std::uint32_t* error = nullptr,
             std::uint64_t maxSize = kNoSizeLimit);

/// Reads the whole file into `out`, as ReadAll does. Returns the byte count,
/// or -1 on any failure (also for files of 2 GiB and more, and for a file
/// that kept changing while it was read).
std::int64_t ReadFileBytes(std::u16string_view path, std::vector<std::uint8_t>& out);

/// Creates or replaces the file with exactly `size` bytes. On success stores
/// 0 in `*error` and returns true; on failure stores the Windows error code
/// and returns false.
bool WriteAll(std::u16string_view path, const void* data, std::uint32_t size,
              std::uint32_t* error = nullptr);

/// Creates the file with exactly `size` bytes, only when nothing of that
/// name exists: a file, folder or symbolic link already there (even one
/// whose target is missing) fails with kErrorFileExists and is neither
/// followed nor changed. Otherwise the same results as WriteAll; a failed
/// write removes the file it created.
bool WriteNewFile(std::u16string_view path, const void* data, std::uint32_t size,
                  std::uint32_t* error = nullptr);

/// Writes the file under a temporary name in the same folder and renames it
/// into place, so that a reader sees the old file or the whole new one, never
/// a part. The temporary name is the target's name, a dot, 32 hexadecimal
/// digits from the system's random source and ".tmp"; it is created with
/// WriteNewFile, so a file or link planted in the folder is never written
/// through. A link at the target's own name is replaced, not followed. Same
/// results as WriteAll; a failure leaves no temporary file.
bool WriteAllAtomic(std::u16string_view path, const void* data, std::uint32_t size,
                    std::uint32_t* error = nullptr);

/// True when `name` (a file name without its folder) is one that
/// WriteAllAtomic writes under before it renames: the target's name, a dot,
/// 32 hexadecimal digits and ".tmp"; or the target's name, a dot, a process
/// id, a dot, a count and ".tmp", the name earlier versions used.
bool IsTemporaryFileName(std::u16string_view name);

/// Removes the temporary files of WriteAllAtomic (IsTemporaryFileName) that
/// a process ended in the middle of a write left in `folder`: plain files
/// last written at least `minimumAgeSeconds` ago. Links, folders and every
/// other name are left alone, and so are younger files, which a write in
/// progress may still own. Gives the number of files removed; a folder that
/// cannot be searched gives 0.
int RemoveStaleTemporaryFiles(std::u16string_view folder, std::int64_t minimumAgeSeconds);

/// True when a file or folder exists at `path` (a symbolic link counts as its
/// target). The errors 2, 3, 53 and 123 give false with `*error` 0; any other
/// failure gives false with its code. Callers count a path as absent unless
/// the result is true.
bool PathExists(std::u16string_view path, std::uint32_t* error = nullptr);

/// A folder whose files are looked up and read again and again (an icon
/// folder). Its path is put once, when the object is made, into the form the
/// system's file calls take, so that a call on one of its files only appends
/// the file's name: no path is joined or translated on each call. Each call
/// gives exactly what the free function of the same job gives for the path
/// that FilePath names. The file is `name` followed by `suffix`; together
/// they must be one file name (no separator, colon or zero unit, neither "."
/// nor ".."), any other name is invalid (error 123). The calls change
/// nothing in the object, so threads may share one.
class FileFolder {
 public:
  explicit FileFolder(std::u16string_view path);

  /// JoinPath of the folder's path and `name` followed by `suffix`.
  std::u16string FilePath(std::u16string_view name, std::u16string_view suffix) const;
  /// PathExists of the file.
  bool Exists(std::u16string_view name, std::u16string_view suffix,
              std::uint32_t* error = nullptr) const;
  /// ReadFileBytes of the file.
  std::int64_t ReadBytes(std::u16string_view name, std::u16string_view suffix,
                         std::vector<std::uint8_t>& out) const;

 private:
  friend class ReadingFile;
  friend struct FolderFileName;
  /// The folder's path and the separator that JoinPath puts before a file
  /// name in it: the path of a file is this followed by its name.
  std::u16string prefix_;
  /// The POSIX backend's translation of `prefix_`, made under the drive
  /// settings of `generation_` (a call under other settings translates the
  /// whole path anew), or the translation's failure in `nativeError_`.
  /// Windows takes `prefix_` itself and leaves these unused.
  std::string native_;
  std::uint32_t nativeError_ = 0;
  std::uint64_t generation_ = 0;
};

/// Creates every missing folder along `path`; existing folders are no error.
void CreateDirectories(std::u16string_view path);

/// Copies `from` to `to`, replacing an existing file. Returns true on success.
bool CopyFileReplace(std::u16string_view from, std::u16string_view to,
                     std::uint32_t* error = nullptr);

/// Starts a directory search for `pattern` (wildcards * and ? in the last
/// component, as FindFirstFileW takes them) and gives the file name of the
/// first entry the search reports, then ends the search. False when nothing
/// matches or the folder does not exist.
bool FindFirstMatch(std::u16string_view pattern, std::u16string& fileName);

/// Calls `visit` with the file name of each entry that a directory search
/// for `pattern` reports (wildcards as FindFirstMatch takes them; "." and
/// ".." left out), in the order the system gives them, until `visit`
/// returns false. True when at least one entry was visited.
bool ForEachMatch(std::u16string_view pattern,
                  const std::function<bool(std::u16string_view fileName)>& visit);

/// Removes a file. True on success.
bool RemoveFile(std::u16string_view path);

/// Removes a folder with everything in it (tests and tools only). True when
/// nothing is left.
bool RemoveTree(std::u16string_view path);

/// Moves the last-write time of the file at `path` back by `seconds`
/// (tests only). True on success.
bool BackdateFile(std::u16string_view path, std::int64_t seconds);

/// Makes `link` a symbolic link to the file `target` (tests only). True
/// when the link exists afterwards; false where the system or the account
/// cannot make one.
bool CreateFileLink(std::u16string_view link, std::u16string_view target);

/// A file kept open for appending lines, as the logger's daily file is.
/// Opening creates the file when it is missing and shares it for reading,
/// writing and deletion; every write goes to the file's end at that moment,
/// also when another process writes the same file meanwhile.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  /// Opens `path` (closing the file held before). Returns true on success;
  /// false with the Windows error code in `*error` (when given), leaving the
  /// object closed.
  bool Open(std::u16string_view path, std::uint32_t* error = nullptr);
  bool IsOpen() const { return handle_ != kClosed; }
  void Close();
  /// Writes all `size` bytes at the end of the file. False when the file is
  /// not open or the write fails or stops short.
  bool Append(const void* data, std::size_t size);

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  ///< file descriptor or HANDLE
};

/// The system's folder for temporary files, as a wide Windows path without a
/// final separator.
std::u16string TempFolder();

}  // namespace tsb
