// The ANSI form of "icafe8" fixture text.
#include "tests/support/icafe8_writer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace tsb::test {

std::string Ansi(std::string_view utf8) {
  std::optional<std::string> narrow = ToNarrow(kCpAnsi, W(utf8));
  if (!narrow) {
    ADD_FAILURE() << "text has no ANSI form: " << utf8;
    return {};
  }
  return *narrow;
}

}  // namespace tsb::test
