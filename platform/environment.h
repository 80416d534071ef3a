// The process's environment: its environment values and the drive letters
// it and the processes it starts see.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsb {

/// Makes drive `letter` (A..Y) name `folder` for this process and the
/// processes it starts: on the POSIX backend through the setting TSB_DRIVE_<L>,
/// on Windows as a DOS device. For tests and the demo machine.
bool MapDriveLetter(char16_t letter, std::u16string_view folder);

/// Reads and sets environment values (used for the POSIX backend's settings
/// and by tests that build a fake machine).
std::optional<std::string> GetEnvironmentValue(const char* name);
void SetEnvironmentValue(const char* name, const char* value);

}  // namespace tsb
