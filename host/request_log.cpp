// The development host's request log lines.
#include "host/request_log.h"

#include <cstdio>

namespace tsb::devhost {

namespace {

// Builds the line from the escaped and shortened method and target, followed by the status, size
// and time, which are formatted from numbers and need no escaping.
constexpr std::size_t kTargetLimit = 300;

void AppendPrintable(std::string& line, std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The limit counts input bytes: 300 escaped ones take 900 characters, plus the dots.
  const std::size_t shown = text.size() < limit ? text.size() : limit;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A space is escaped too, as %20, so spaces only separate fields; a percent sign stays as it
    // is.
    if (byte > 0x20 && byte < 0x7F) {
      line += static_cast<char>(byte);
    } else {
      line += '%';
      line += kHex[byte >> 4];
      line += kHex[byte & 0x0F];
    }
  }
  if (shown < text.size()) line += "...";
}

}  // namespace

std::string RequestLogLine(std::string_view method, std::string_view target, int status,
                           std::size_t bytes, double milliseconds) {
  std::string line;
  line.reserve(64 + target.size());
  AppendPrintable(line, method, 16);
  line += ' ';
  AppendPrintable(line, target.empty() ? std::string_view("-") : target, kTargetLimit);
  char numbers[96];
  std::snprintf(numbers, sizeof(numbers), " %d %zu bytes %.1f ms", status, bytes, milliseconds);
  line += numbers;
  return line;
}

}  // namespace tsb::devhost
