// The POSIX backend of the clocks (clock.h), module names and versions
// (module_info.h), profile strings (profile.h), environment values and
// drive letters (environment.h) and debugger output (debug_output.h).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/module_info.h"
#include "platform/posix/drive_map.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/utf.h"

#ifdef _WIN32
#error "system_posix.cpp belongs to the POSIX backend"
#endif

namespace tsb {

namespace {

// Both limits count UTF-16 units of converted text, not bytes of the native path or the file.
constexpr std::size_t kModuleNameLimit = 259;
constexpr std::size_t kProfileValueLimit = 259;

// Returns the link's target, or an empty string when readlink fails.
std::string ReadLink(const char* link) {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = ::readlink(link, buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length has to come from its return value.
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::u16string CutModuleName(std::u16string name) {
  if (name.size() > kModuleNameLimit) name.resize(kModuleNameLimit);
  return name;
}

// Folds A to Z and leaves other units alone, so the result doesn't depend on the locale: Q becomes
// q, while É and é stay different.
char16_t LowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The size check comes first because the loop indexes `b` by positions of `a`.
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsProfileSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// The result is a view into the caller's storage and lives no longer than that. Text made up of
// spaces alone gives an empty view.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
  return text;
}

// tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes 2024 and 1. tm
// holds no fraction of a second, hence the separate argument.
LocalTime FromParts(const tm& parts, int millisecond) {
  LocalTime local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  local.millisecond = millisecond;
  return local;
}

/// The text of a profile file: UTF-16 with its byte-order mark, UTF-8 with
/// its mark, else the ANSI code page.
std::u16string DecodeProfile(const std::string& bytes) {
  // Plain char may be signed, and then 0xFF would compare as -1; going through unsigned char keeps
  // the mark tests and the shifts below right.
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 &&
      ((byteAt(0) == 0xFF && byteAt(1) == 0xFE) || (byteAt(0) == 0xFE && byteAt(1) == 0xFF))) {
    bool little = byteAt(0) == 0xFF;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Starts after the two-byte mark and drops an odd last byte: FF FE 41 00 42 gives just "A".
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      unsigned first = byteAt(i);
      unsigned second = byteAt(i + 1);
      text.push_back(
          static_cast<char16_t>(little ? (first | (second << 8)) : ((first << 8) | second)));
    }
    return text;
  }
  if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
    return Utf8ToUtf16Lenient(std::string_view(bytes).substr(3));
  }
  // The lenient conversion puts a substitute for bytes the code page can't convert, so one bad
  // byte doesn't lose the whole profile.
  return LenientToWide(kCpAnsi, bytes);
}

}  // namespace

// CLOCK_BOOTTIME includes time spent suspended and doesn't jump when the wall clock is set.
// Nanoseconds are cut, not rounded: 12 s and 345678901 ns give 12345.
std::uint64_t TickCount64() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

// Seconds and milliseconds come from a single clock reading, so they can't disagree around a
// second's turn.
LocalTime CurrentLocalTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  ::localtime_r(&now.tv_sec, &parts);
  return FromParts(parts, static_cast<int>(now.tv_nsec / 1000000));
}

std::int64_t CurrentUnixTime() {
  return static_cast<std::int64_t>(::time(nullptr));
}

// Empty when localtime_r can't express the time, such as a year too large for tm. The input has
// whole seconds, so the millisecond is 0.
std::optional<LocalTime> LocalTimeOf(std::int64_t unixTime) {
  time_t seconds = static_cast<time_t>(unixTime);
  tm parts{};
  if (::localtime_r(&seconds, &parts) == nullptr) return std::nullopt;
  return FromParts(parts, 0);
}

std::u16string ProcessModuleFileName() {
  std::string native = ReadLink("/proc/self/exe");
  return CutModuleName(posix::ToWindowsPath(native));
}

// Looks up the module holding this function's own address, which is the library when the code is
// built into one. realpath makes the name absolute and resolves symbolic links; if either step
// fails, the process's name stands in.
std::u16string OwnModuleFileName() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OwnModuleFileName), &info) != 0 &&
      info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) != nullptr) {
      return CutModuleName(posix::ToWindowsPath(resolved));
    }
  }
  return ProcessModuleFileName();
}

// Names are compared as text, ignoring ASCII case, so the argument must be spelled as
// OwnModuleFileName returns it; a relative path to the same file gives nullopt.
std::optional<std::array<std::uint16_t, 4>> FileVersionOf(std::u16string_view moduleFile) {
  // Native modules carry no version resource; the module built from this
  // code carries the build's version, which the Windows build writes into
  // its VERSIONINFO resource.
  if (moduleFile.empty() || !EqualsIgnoreCase(moduleFile, OwnModuleFileName())) {
    return std::nullopt;
  }
  return std::array<std::uint16_t, 4>{
      static_cast<std::uint16_t>(TSB_VERSION_MAJOR), static_cast<std::uint16_t>(TSB_VERSION_MINOR),
      static_cast<std::uint16_t>(TSB_VERSION_PATCH), static_cast<std::uint16_t>(TSB_VERSION_TWEAK)};
}

// The file is read and decoded anew on every call. An empty result can mean an unreadable file, a
// missing section or key, or an empty value.
std::u16string ReadProfileString(std::u16string_view iniPath, std::u16string_view section,
                                 std::u16string_view key) {
  std::string bytes;
  if (section.empty() || key.empty() || !ReadAll(iniPath, bytes)) return {};
  std::u16string text = DecodeProfile(bytes);
  std::u16string_view wantedSection = Trim(section);
  std::u16string_view wantedKey = Trim(key);
  bool inSection = false;
  bool sectionSeen = false;
  std::u16string_view rest(text);
  while (!rest.empty()) {
    // Either character ends a line, so CR LF yields an extra empty line, which is skipped below.
    std::size_t end = rest.find_first_of(u"\r\n");
    std::u16string_view line = Trim(rest.substr(0, end));
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      // Only the first section of a name counts, as the system reads it.
      if (inSection) return {};
      std::size_t close = line.find(u']');
      // `close` is an index in `line` while the name starts at 1: for "[abc]" it is 4 and the
      // length 3. Without a closing bracket the rest of the line is the name.
      std::u16string_view name =
          Trim(line.substr(1, close == std::u16string_view::npos ? line.size() - 1 : close - 1));
      inSection = !sectionSeen && EqualsIgnoreCase(name, wantedSection);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    // The first equals sign splits the line, so "a=b=c" has the value "b=c".
    std::size_t equals = line.find(u'=');
    std::u16string_view name = Trim(line.substr(0, equals));
    if (!EqualsIgnoreCase(name, wantedKey)) continue;
    // A matching key without an equals sign ends the search with an empty result; a later line
    // with the same key isn't consulted.
    if (equals == std::u16string_view::npos) return {};
    std::u16string_view value = Trim(line.substr(equals + 1));
    // The size test keeps a lone quote from serving as both ends. One matching pair is removed
    // after trimming, so spaces inside the quotes survive.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // Copied out because `value` points into `text`, which ends with this call.
    return std::u16string(value.substr(0, kProfileValueLimit));
  }
  return {};
}

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  const char* setting = std::getenv("TSB_DEBUG_OUTPUT");
  // Exactly "1" turns output on; "10" doesn't. The second character is read after the first has
  // matched, so an empty setting isn't read past its terminator.
  if (setting != nullptr && setting[0] == '1' && setting[1] == '\0') {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

// An unset variable gives nullopt, a variable set to nothing an empty string. The copy stays valid
// when a later setenv changes the environment.
std::optional<std::string> GetEnvironmentValue(const char* name) {
  if (name == nullptr) return std::nullopt;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A null value removes the variable, whereas an empty string sets it to empty.
void SetEnvironmentValue(const char* name, const char* value) {
  if (name == nullptr || name[0] == '\0') return;
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
  posix::NoteEnvironmentChanged();
}

}  // namespace tsb
