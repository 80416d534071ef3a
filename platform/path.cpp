// Path text operations with Windows rules.
//
// A path is split into its root name (C:, \\server, or a device prefix
// \\?\ \\.\ \??\, whose root name is the three characters before the
// separator), an optional root directory (a run of separators) and the
// relative part. The rules match those of the Windows standard library's
// path type so that both backends agree on every input.
#include "platform/path.h"

namespace tsb {

namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool HasDrivePrefix(std::u16string_view path) {
  return path.size() >= 2 && path[1] == u':' && IsAsciiLetter(path[0]);
}

/// Length of the root name of `path` (0 when it has none).
std::size_t RootNameLength(std::u16string_view path) {
  if (HasDrivePrefix(path)) return 2;
  if (path.empty() || !IsSeparator(path[0])) return 0;
  // \\?\, \\.\ and \??\ device prefixes: the root name stops before the
  // separator that ends the prefix.
  if (path.size() >= 4 && IsSeparator(path[3]) && (path.size() == 4 || !IsSeparator(path[4])) &&
      ((IsSeparator(path[1]) && (path[2] == u'?' || path[2] == u'.')) ||
       (path[1] == u'?' && path[2] == u'?'))) {
    return 3;
  }
  // \\server
  if (path.size() >= 3 && IsSeparator(path[1]) && !IsSeparator(path[2])) {
    std::size_t end = 3;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    return end;
  }
  return 0;
}

/// True when the path stands on its own: a drive with a root directory, or a
/// network or device root name.
bool IsAbsolute(std::u16string_view path) {
  if (HasDrivePrefix(path)) return path.size() >= 3 && IsSeparator(path[2]);
  return RootNameLength(path) != 0;
}

}  // namespace

std::u16string ParentPath(std::u16string_view path) {
  std::size_t relative = RootNameLength(path);
  while (relative < path.size() && IsSeparator(path[relative])) ++relative;
  std::size_t end = path.size();
  while (end > relative && !IsSeparator(path[end - 1])) --end;
  while (end > relative && IsSeparator(path[end - 1])) --end;
  return std::u16string(path.substr(0, end));
}

std::u16string JoinPath(std::u16string_view left, std::u16string_view right) {
  if (IsAbsolute(right)) return std::u16string(right);
  std::size_t leftRootName = RootNameLength(left);
  std::size_t rightRootName = RootNameLength(right);
  if (rightRootName != 0 && left.substr(0, leftRootName) != right.substr(0, rightRootName)) {
    return std::u16string(right);
  }
  std::u16string result;
  result.reserve(left.size() + 1 + right.size());
  if (rightRootName < right.size() && IsSeparator(right[rightRootName])) {
    result.assign(left.substr(0, leftRootName));
  } else {
    result.assign(left);
    if (leftRootName == left.size()) {
      // Only a root name: a drive (C:) takes the relative part directly; a
      // server name (\\server) needs a separator.
      if (leftRootName >= 3) result.push_back(u'\\');
    } else if (!IsSeparator(left.back())) {
      result.push_back(u'\\');
    }
  }
  result.append(right.substr(rightRootName));
  return result;
}

std::u16string AppendPathPart(std::u16string_view left, std::u16string_view right) {
  std::u16string result(left);
  bool driveOnly = left.size() == 2 && HasDrivePrefix(left);
  if (!left.empty() && !IsSeparator(left.back()) && !driveOnly) result.push_back(u'\\');
  result.append(right);
  return result;
}

std::u16string RemoveFileSpec(std::u16string_view path) {
  // The shell's rule: skip up to two leading separators (a root or a server
  // name), then cut at the last separator, or right after a drive colon and
  // the separator that follows it.
  std::size_t pos = 0;
  std::size_t cut = 0;
  if (pos < path.size() && IsSeparator(path[pos])) cut = ++pos;
  if (pos < path.size() && IsSeparator(path[pos])) cut = ++pos;
  while (pos < path.size()) {
    if (IsSeparator(path[pos])) {
      cut = pos;
    } else if (path[pos] == u':') {
      cut = pos + 1;
      if (cut < path.size() && IsSeparator(path[cut])) ++cut;
      // The character after the colon belongs to the drive root.
      ++pos;
    }
    ++pos;
  }
  return std::u16string(path.substr(0, cut));
}

std::u16string_view FileNamePart(std::u16string_view path) {
  std::size_t last = path.find_last_of(u"\\/");
  if (last == std::u16string_view::npos) return path;
  return path.substr(last + 1);
}

}  // namespace tsb
