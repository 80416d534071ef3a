// Judging what the diagnosis saw: what became of each system's catalogue,
// which system the plug-in would settle on, and the faults a technician must
// mend, each with the file, what is wrong and what to do.
//
// This is the one place that decides; the report formats print its
// decisions and never derive their own.
#pragma once

#include "tools/doctor/diagnosis.h"

namespace tsb::doctor {

/// Exit status of the doctor: the shelf is served in full and nothing else
/// fails.
inline constexpr int kExitHealthy = 0;
/// The plug-in would serve no games, fewer than the catalogue holds, or the
/// games of another system than the one installed.
inline constexpr int kExitShelfFault = 1;
/// A bad option (main.cpp).
inline constexpr int kExitUsage = 2;
/// The shelf is whole, but another part fails: a hot list, the icon cache,
/// an ignored setting.
inline constexpr int kExitProblem = 3;

/// Sets every system's outcome and reason, the settled kind, and the
/// findings, from what Diagnose collected.
void JudgeMachine(MachineReport& report);

/// The exit status the findings call for.
int ExitStatus(const MachineReport& report);

/// A Windows error code in words, with its number: "access denied (error 5)".
std::string ErrorWords(std::uint32_t code);

}  // namespace tsb::doctor
