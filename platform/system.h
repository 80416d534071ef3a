// Clocks, module names, file versions, profile strings, GUIDs, environment
// values and debugger output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsb {

/// Milliseconds since the system started (64-bit, never wraps).
std::uint64_t TickCount64();

/// Local calendar time with milliseconds.
struct LocalTime {
  int year = 0;
  int month = 0;  ///< 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
LocalTime CurrentLocalTime();

/// Seconds since 1970 (UTC).
std::int64_t CurrentUnixTime();

/// The local calendar time of `unixTime` (seconds since 1970, UTC), with
/// millisecond 0; nullopt when the system cannot convert it (a time before
/// 1970 on Windows).
std::optional<LocalTime> LocalTimeOf(std::int64_t unixTime);

/// Formats `unixTime`, taken as local time, with a wcsftime-style pattern
/// (%Y %m %d %H %M %S %%) into at most `capacity` - 1 units. Returns false
/// when the result does not fit.
bool FormatLocalTime(std::int64_t unixTime, std::u16string_view pattern, std::size_t capacity,
                     std::u16string& out);

/// Formats `time` with the same pattern rules as FormatLocalTime. Pure; both
/// backends use it.
bool FormatTimePattern(const LocalTime& time, std::u16string_view pattern, std::size_t capacity,
                       std::u16string& out);

/// Full file name of the process's main module, in at most 259 characters.
std::u16string ProcessModuleFileName();

/// Full file name of the module (library or program) that contains this code.
std::u16string OwnModuleFileName();

/// The four 16-bit parts of the file version resource of `moduleFile`, or
/// nullopt when it has none. On the POSIX backend the version is the build's.
std::optional<std::array<std::uint16_t, 4>> FileVersionOf(std::u16string_view moduleFile);

/// Reads one key as GetPrivateProfileStringW does with an empty default and a
/// 260-character buffer: the value, cut to 259 characters; empty when the
/// file, section or key is missing.
std::u16string ReadProfileString(std::u16string_view iniPath, std::u16string_view section,
                                 std::u16string_view key);

/// Parses a GUID in registry text form ({8-4-4-4-12} hexadecimal digits) into
/// the 16-byte memory layout of a Windows GUID (the first three groups
/// little-endian). nullopt when the text does not parse.
std::optional<std::array<std::uint8_t, 16>> ParseGuid(std::u16string_view text);

/// Writes a line to the debugger output; a no-op where there is none.
void DebugOutput(const char* text);

/// Makes drive `letter` (A..Y) name `folder` for this process and the
/// processes it starts: on the POSIX backend through the setting TSB_DRIVE_<L>,
/// on Windows as a DOS device. For tests and the demo machine.
bool MapDriveLetter(char16_t letter, std::u16string_view folder);

/// Reads and sets environment values (used for the POSIX backend's settings
/// and by tests that build a fake machine).
std::optional<std::string> GetEnvironmentValue(const char* name);
void SetEnvironmentValue(const char* name, const char* value);

}  // namespace tsb
