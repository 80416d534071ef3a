// Reads back what a test's logger wrote.
#include "tests/support/log_text.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/path.h"

namespace tsb::test {

std::string LogText(Logger& logger) {
  EXPECT_TRUE(logger.Flush(5000));
  std::u16string name;
  std::string text;
  if (FindFirstMatch(JoinPath(logger.LogDirectory(), u"*.log"), name)) {
    ReadAll(JoinPath(logger.LogDirectory(), name), text);
  }
  return text;
}

}  // namespace tsb::test
