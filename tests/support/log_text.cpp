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

std::vector<std::string> LogLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "line without CR LF at offset " << start;
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace tsb::test
