// The "icafe8" fixture writer of the tests: the file writer of
// tools/fixtures, and the ANSI form of UTF-8 test text.
#pragma once

#include <string>
#include <string_view>

#include "tools/fixtures/icafe8_writer.h"

namespace tsb::test {

/// Converts UTF-8 test text to the ANSI code page (GBK on the test setup).
std::string Ansi(std::string_view utf8);

}  // namespace tsb::test
