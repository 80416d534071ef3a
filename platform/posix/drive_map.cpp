// Windows path <-> native path translation and the drive letter settings.
#include "platform/posix/drive_map.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/utf.h"

#ifdef _WIN32
#error "drive_map.cpp belongs to the POSIX backend"
#endif

namespace tsb::posix {

namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

char16_t UpperAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsDriveLetter(char16_t c) {
  return UpperAscii(c) >= u'A' && UpperAscii(c) <= u'Z';
}

std::string SettingName(char16_t letter) {
  std::string name = "TSB_DRIVE_";
  name.push_back(static_cast<char>(UpperAscii(letter)));
  return name;
}

/// Strips the "/" at the end of a folder text, keeping a lone "/" as "".
std::string WithoutFinalSlash(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

/// Appends `part` as UTF-8; ASCII, the usual path text, without a
/// temporary string.
void AppendUtf8(std::u16string_view part, std::string& native) {
  for (char16_t c : part) {
    if (c >= 0x80) {
      native += Utf16ToUtf8Lenient(part);
      return;
    }
  }
  for (char16_t c : part) native.push_back(static_cast<char>(c));
}

/// Appends the components of `rest` (Windows separators) to `native`,
/// resolving "." and ".." by text as Windows does for absolute paths. A ".."
/// takes back the last component appended here, never a part of what
/// `native` held before.
void AppendNormalised(std::u16string_view rest, std::string& native) {
  const std::size_t base = native.size();
  // Room for an ASCII path in one allocation.
  native.reserve(base + rest.size() + 1);
  std::size_t pos = 0;
  while (pos < rest.size()) {
    while (pos < rest.size() && IsSeparator(rest[pos])) ++pos;
    std::size_t start = pos;
    while (pos < rest.size() && !IsSeparator(rest[pos])) ++pos;
    std::u16string_view part = rest.substr(start, pos - start);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      // Components never hold a "/", so the last one starts at the last "/".
      const std::size_t slash = native.rfind('/');
      if (slash != std::string::npos && slash >= base) native.resize(slash);
      continue;
    }
    native.push_back('/');
    AppendUtf8(part, native);
  }
}

/// The drive settings of one generation of the environment, read once.
struct DriveSettings {
  std::uint64_t generation = 0;
  bool mapped[26] = {};
  std::string folder[26];
};

std::atomic<std::uint64_t> gEnvironmentGeneration{1};

/// Every generation of the drive settings read so far. Each is kept until
/// the library is unloaded, so a thread may go on using the one it holds
/// while another thread reads a newer one; the environment is changed only
/// through SetEnvironmentValue (tests, the demo), so they are few.
class DriveSettingsHistory {
 public:
  const DriveSettings* Of(std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!all_.empty() && all_.back()->generation == generation) return all_.back().get();
    auto settings = std::make_unique<DriveSettings>();
    for (char16_t letter = u'A'; letter < u'Z'; ++letter) {
      const std::size_t slot = static_cast<std::size_t>(letter - u'A');
      const char* value = std::getenv(SettingName(letter).c_str());
      settings->mapped[slot] = value != nullptr && value[0] != '\0';
      settings->folder[slot] = settings->mapped[slot] ? WithoutFinalSlash(value) : std::string();
    }
    settings->generation = generation;
    all_.push_back(std::move(settings));
    return all_.back().get();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<const DriveSettings>> all_;
};

/// The drive settings of the current environment. Each thread remembers the
/// generation it last used by a plain pointer (a thread-local without a
/// destructor, which would keep an unloaded library mapped while the thread
/// lives), so a path translation costs no scan of the environment.
const DriveSettings& CurrentDriveSettings() {
  static DriveSettingsHistory history;
  thread_local const DriveSettings* settings = nullptr;
  const std::uint64_t generation = gEnvironmentGeneration.load(std::memory_order_acquire);
  if (settings == nullptr || settings->generation != generation) {
    settings = history.Of(generation);
  }
  return *settings;
}

/// The folder of a mapped drive letter other than Z:, or nullptr.
const std::string* MappedFolder(char16_t letter) {
  const char16_t upper = UpperAscii(letter);
  if (upper < u'A' || upper >= u'Z') return nullptr;
  const DriveSettings& settings = CurrentDriveSettings();
  const std::size_t slot = static_cast<std::size_t>(upper - u'A');
  return settings.mapped[slot] ? &settings.folder[slot] : nullptr;
}

bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error) *error = code;
  return false;
}

}  // namespace

std::string DriveFolder(char16_t letter, bool* mapped) {
  *mapped = false;
  if (!IsDriveLetter(letter)) return {};
  if (UpperAscii(letter) == u'Z') {
    *mapped = true;
    return {};
  }
  const std::string* folder = MappedFolder(letter);
  if (folder == nullptr) return {};
  *mapped = true;
  return *folder;
}

std::uint64_t DriveSettingsGeneration() {
  return gEnvironmentGeneration.load(std::memory_order_acquire);
}

void NoteEnvironmentChanged() {
  gEnvironmentGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool ToNativePath(std::u16string_view path, std::string& native, std::uint32_t* error) {
  native.clear();
  if (path.find(u'\0') != std::u16string_view::npos) return Fail(123, error);
  for (char16_t c : path) {
    if (IsSurrogateUnit(c)) {
      // Lone surrogates have no native spelling.
      if (!Utf16ToUtf8Strict(path)) return Fail(123, error);
      break;
    }
  }
  // Device prefixes \\?\, \\.\ and \??\ in front of a drive path only hand
  // the path on unparsed under Windows; here they are dropped.
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[3]) &&
      ((IsSeparator(path[1]) && (path[2] == u'?' || path[2] == u'.')) ||
       (path[1] == u'?' && path[2] == u'?'))) {
    std::u16string_view rest = path.substr(4);
    if (rest.size() >= 4 && UpperAscii(rest[0]) == u'U' && UpperAscii(rest[1]) == u'N' &&
        UpperAscii(rest[2]) == u'C' && IsSeparator(rest[3])) {
      return Fail(53, error);
    }
    if (!(rest.size() >= 2 && rest[1] == u':' && IsDriveLetter(rest[0]))) return Fail(3, error);
    path = rest;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return Fail(53, error);
  if (path.size() >= 2 && path[1] == u':') {
    if (!IsDriveLetter(path[0])) return Fail(123, error);
    if (UpperAscii(path[0]) != u'Z') {
      const std::string* folder = MappedFolder(path[0]);
      if (folder == nullptr) return Fail(3, error);
      native.assign(*folder);
    }
    AppendNormalised(path.substr(2), native);
    if (native.empty()) native.push_back('/');
    return true;
  }
  if (!path.empty() && IsSeparator(path[0])) {
    // A path from the root of the current drive: the emulated machine runs
    // from Z:.
    AppendNormalised(path, native);
    if (native.empty()) native.push_back('/');
    return true;
  }
  native = Utf16ToUtf8Lenient(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return true;
}

std::u16string ToWindowsPath(std::string_view nativePath) {
  std::u16string wide = Utf8ToUtf16Lenient(nativePath);
  if (nativePath.empty() || nativePath[0] != '/') {
    for (char16_t& c : wide) {
      if (c == u'/') c = u'\\';
    }
    return wide;
  }
  char16_t bestLetter = u'Z';
  std::size_t bestLength = 0;
  for (char16_t letter = u'A'; letter < u'Z'; ++letter) {
    bool mapped = false;
    std::string folder = DriveFolder(letter, &mapped);
    if (!mapped || folder.empty() || folder[0] != '/' || folder.size() <= bestLength) continue;
    if (nativePath.size() < folder.size() || nativePath.compare(0, folder.size(), folder) != 0) {
      continue;
    }
    if (nativePath.size() > folder.size() && nativePath[folder.size()] != '/') continue;
    bestLetter = letter;
    bestLength = folder.size();
  }
  std::u16string result{bestLetter, u':', u'\\'};
  std::u16string rest = Utf8ToUtf16Lenient(nativePath.substr(bestLength));
  bool lastWasSeparator = true;
  for (char16_t c : rest) {
    bool separator = c == u'/';
    if (separator && lastWasSeparator) continue;
    result.push_back(separator ? u'\\' : c);
    lastWasSeparator = separator;
  }
  if (result.size() > 3 && result.back() == u'\\') result.pop_back();
  return result;
}

}  // namespace tsb::posix

namespace tsb {

bool MapDriveLetter(char16_t letter, std::u16string_view folder) {
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Y') return false;
  std::string native;
  if (!posix::ToNativePath(folder, native)) return false;
  // A variable of the environment, so that started programs inherit the
  // mapping as they would inherit a DOS device on Windows.
  std::string name = "TSB_DRIVE_";
  name.push_back(static_cast<char>(letter));
  SetEnvironmentValue(name.c_str(), native.c_str());
  return true;
}

}  // namespace tsb
