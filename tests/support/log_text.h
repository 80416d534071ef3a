// The text a started logger has written so far, for tests of log lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log/logger.h"

namespace tsb::test {

/// Waits until `logger` has written every queued line, then returns the
/// content of its log file (the one file of the test's day); empty when
/// nothing was written.
std::string LogText(Logger& logger);

/// The lines of log file contents, split at CR LF; a line without its
/// CR LF is reported as a test failure.
std::vector<std::string> LogLines(std::string_view bytes);

}  // namespace tsb::test
