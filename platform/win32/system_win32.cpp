// The Win32 backend of the clocks (clock.h), module names and file versions
// (module_info.h), profile strings (profile.h), environment values and
// drive letters (environment.h) and debugger output (debug_output.h).
#ifndef _WIN32
#error "system_win32.cpp belongs to the Win32 backend"
#endif

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/module_info.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/win32/windows_headers.h"

namespace tsb {

namespace {

using win32::FromSystem;
using win32::ScopedHandle;
using win32::ToSystem;

constexpr DWORD kProfileBufferSize = 260;
constexpr DWORD kDriveLockWaitMs = 30000;
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;  // 100 ns units
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000LL;

/// The module file name of `module` (nullptr: the main program) in a buffer
/// of `capacity` characters; empty on failure. A name that does not fit
/// gives empty as well, never a cut path.
std::u16string ModuleName(HMODULE module, DWORD capacity) {
  std::vector<wchar_t> buffer(capacity);
  DWORD length = ::GetModuleFileNameW(module, buffer.data(), capacity);
  if (length == 0 || length >= capacity) return {};
  return FromSystem(buffer.data(), length);
}

/// Calls a function that Wine exports and Windows does not.
template <typename Function>
Function WineExport(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  if (handle == nullptr) return nullptr;
  FARPROC proc = ::GetProcAddress(handle, name);
  // Through void(*)() so that the compiler accepts the change of signature.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

bool RunningUnderWine() {
  using Version = const char*(__cdecl*)();
  return WineExport<Version>(L"ntdll.dll", "wine_get_version") != nullptr;
}

/// The Unix path of a Windows path, through Wine's own translation.
std::optional<std::string> WineUnixPath(const std::wstring& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  auto toUnix = WineExport<UnixName>(L"kernel32.dll", "wine_get_unix_file_name");
  if (toUnix == nullptr) return std::nullopt;
  char* unix = toUnix(path.c_str());
  if (unix == nullptr) return std::nullopt;
  std::string result(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return result;
}

/// Wine does not route file names through drives made by DefineDosDeviceW;
/// its drives are the links in the prefix's dosdevices folder (what winecfg
/// writes). The link is made by the system's ln, which Wine starts like any
/// program.
bool MapWineDrive(wchar_t letter, const std::wstring& folder) {
  std::optional<std::string> target = WineUnixPath(folder);
  if (!target) return false;
  std::wstring prefix;
  if (auto value = GetEnvironmentValue("WINEPREFIX"); value && !value->empty()) {
    prefix = ToSystem(Utf8ToUtf16Lenient(*value));
  } else if (auto home = GetEnvironmentValue("HOME"); home && !home->empty()) {
    prefix = ToSystem(Utf8ToUtf16Lenient(*home)) + L"/.wine";
  } else {
    return false;
  }
  wchar_t lower = static_cast<wchar_t>(letter - L'A' + L'a');
  std::wstring link = prefix + L"/dosdevices/" + lower + L":";
  std::u16string line = u"Z:\\bin\\ln -sfn " + QuoteArgument(Utf8ToUtf16Lenient(*target)) + u" " +
                        QuoteArgument(FromSystem(link.data(), link.size()));
  // Wine neither waits for a program of the host system nor gives its exit
  // code; the caller watches the drive instead.
  return RunCmd(line, nullptr, {}, nullptr);
}

/// Drive letters are shared by every process of the session (of the Wine
/// prefix under Wine), so test programs running side by side would see each
/// other's drives. The first process to map one takes a named mutex and keeps
/// it until it ends; another waits for it. The wait is bounded so that two
/// processes that also take some other lock in the opposite order cannot
/// block each other for good; after it the mapping goes ahead unguarded.
void HoldDriveMappingLock() {
  static ScopedHandle lock = [] {
    ScopedHandle mutex(::CreateMutexW(nullptr, FALSE, L"Local\\TitleShelfBridge.DriveMapping"));
    if (mutex.valid()) ::WaitForSingleObject(mutex.get(), kDriveLockWaitMs);
    return mutex;
  }();
  (void)lock;
}

/// True when both paths name the same existing folder.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION infoA{};
  BY_HANDLE_FILE_INFORMATION infoB{};
  for (auto [path, info] : {std::pair{&a, &infoA}, std::pair{&b, &infoB}}) {
    ScopedHandle folder(::CreateFileW(path->c_str(), 0, win32::kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid() || !::GetFileInformationByHandle(folder.get(), info)) return false;
  }
  return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
         infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
}

}  // namespace

std::uint64_t TickCount64() {
  return ::GetTickCount64();
}

LocalTime CurrentLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                   now.wMinute, now.wSecond, now.wMilliseconds};
}

std::int64_t CurrentUnixTime() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER value{};
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  return (static_cast<std::int64_t>(value.QuadPart) - kUnixEpochAsFileTime) /
         kFileTimeUnitsPerSecond;
}

std::optional<LocalTime> LocalTimeOf(std::int64_t unixTime) {
  if (unixTime < 0) return std::nullopt;
  ULARGE_INTEGER value{};
  value.QuadPart =
      static_cast<std::uint64_t>(unixTime * kFileTimeUnitsPerSecond + kUnixEpochAsFileTime);
  FILETIME utc{value.LowPart, value.HighPart};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&utc, &universal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return std::nullopt;
  }
  return LocalTime{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                   local.wMinute, local.wSecond, 0};
}

std::u16string ProcessModuleFileName() {
  return ModuleName(nullptr, MAX_PATH);
}

std::u16string OwnModuleFileName() {
  HMODULE self = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&OwnModuleFileName), &self)) {
    return {};
  }
  // Long paths are allowed here: a cut name would name another file.
  for (DWORD capacity = MAX_PATH; capacity <= 32768; capacity *= 2) {
    std::vector<wchar_t> buffer(capacity);
    DWORD length = ::GetModuleFileNameW(self, buffer.data(), capacity);
    if (length == 0) return {};
    if (length < capacity) return FromSystem(buffer.data(), length);
  }
  return {};
}

std::optional<std::array<std::uint16_t, 4>> FileVersionOf(std::u16string_view moduleFile) {
  std::wstring name = ToSystem(moduleFile);
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(name.c_str(), 0, size, data.data())) return std::nullopt;
  void* block = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", &block, &length) || block == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
  if (info->dwSignature != VS_FFI_SIGNATURE) return std::nullopt;
  return std::array<std::uint16_t, 4>{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                      HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

std::u16string ReadProfileString(std::u16string_view iniPath, std::u16string_view section,
                                 std::u16string_view key) {
  std::wstring file = ToSystem(iniPath);
  std::wstring sectionName = ToSystem(section);
  std::wstring keyName = ToSystem(key);
  wchar_t buffer[kProfileBufferSize] = {};
  DWORD length = ::GetPrivateProfileStringW(sectionName.c_str(), keyName.c_str(), L"", buffer,
                                            kProfileBufferSize, file.c_str());
  return FromSystem(buffer, std::min<DWORD>(length, kProfileBufferSize - 1));
}

void DebugOutput(const char* text) {
  ::OutputDebugStringA(text);
}

bool MapDriveLetter(char16_t letter, std::u16string_view folder) {
  if (letter >= u'a' && letter <= u'y') letter = static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Y') return false;
  HoldDriveMappingLock();
  std::wstring target = ToSystem(folder);
  const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
  if (RunningUnderWine()) {
    if (!MapWineDrive(drive[0], target)) return false;
  } else {
    // A drive defined earlier stays below the new one; it is removed first
    // so that the letter names exactly one folder.
    ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, nullptr);
    if (!::DefineDosDeviceW(0, drive, target.c_str())) return false;
  }
  // The new drive may take a moment to appear (under Wine the link is made
  // by another program); the letter counts as mapped once it names the
  // folder itself.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (SameFolder(root, target)) return true;
    ::Sleep(10);
  }
  return false;
}

std::optional<std::string> GetEnvironmentValue(const char* name) {
  auto wideName = Utf8ToUtf16Strict(name);
  if (!wideName) return std::nullopt;
  std::wstring key = ToSystem(*wideName);
  ::SetLastError(ERROR_SUCCESS);
  DWORD needed = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (needed == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> buffer(needed);
  DWORD length = ::GetEnvironmentVariableW(key.c_str(), buffer.data(), needed);
  if (length >= needed) return std::nullopt;
  return Utf16ToUtf8Lenient(FromSystem(buffer.data(), length));
}

void SetEnvironmentValue(const char* name, const char* value) {
  auto wideName = Utf8ToUtf16Strict(name);
  if (!wideName) return;
  std::wstring key = ToSystem(*wideName);
  if (value == nullptr) {
    ::SetEnvironmentVariableW(key.c_str(), nullptr);
    return;
  }
  std::wstring text = ToSystem(Utf8ToUtf16Lenient(value));
  ::SetEnvironmentVariableW(key.c_str(), text.c_str());
}

}  // namespace tsb
