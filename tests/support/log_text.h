// The text a started logger has written so far, for tests of log lines.
#pragma once

#include <string>

#include "log/logger.h"

namespace tsb::test {

/// Waits until `logger` has written every queued line, then returns the
/// content of its log file (the one file of the test's day); empty when
/// nothing was written.
std::string LogText(Logger& logger);

}  // namespace tsb::test
