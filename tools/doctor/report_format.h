// The diagnosis as text for a technician, or as JSON for a program.
#pragma once

#include <string>

#include "tools/doctor/diagnosis.h"

namespace tsb::doctor {

/// The report as UTF-8 text, one section per system, then the settings.
std::string FormatText(const MachineReport& report);

/// The same content as one JSON object (UTF-8, pretty-printed).
std::string FormatJson(const MachineReport& report);

}  // namespace tsb::doctor
