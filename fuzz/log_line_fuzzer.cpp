// Fuzzes what the log makes of outside values: a kind, an id, a page, a
// file name logged through every entry point of a started logger, some of
// them more than once.
//
// The file must hold whole lines only, each with the logger's prefix and
// tag, none longer than a cut line, none holding a character that breaks or
// turns a line; and every call must be accounted for, as a line or in the
// count of a repeat line. The guard of a line's text and the filter of
// repeats are also checked on their own: the shown text holds no escaped
// unit and is the text itself when there was nothing to escape or cut, and
// the filter's written lines and counts add up to the lines it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_folder.h"
#include "log/line_guard.h"
#include "log/logger.h"
#include "platform/files.h"
#include "platform/path.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

/// The input's values: its bytes split at 0xFE, at most 16 of them.
std::vector<std::string> Values(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> values(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE) {
      if (values.size() == 16) break;
      values.emplace_back();
    } else {
      values.back().push_back(static_cast<char>(data[i]));
    }
  }
  return values;
}

/// The bytes as UTF-16 units, two bytes each, lone surrogates and all.
std::u16string Units(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return units;
}

void GuardAgrees(std::u16string_view text) {
  std::u16string scratch;
  const std::u16string_view shown = tsb::GuardLineText(text, scratch);
  Check(shown.size() <= tsb::kMaxLineText + tsb::kCutMarker.size());
  bool clean = text.size() <= tsb::kMaxLineText;
  for (char16_t unit : text) clean = clean && !tsb::IsEscapedInLog(unit);
  if (clean) Check(shown == text);
  for (char16_t unit : shown) Check(!tsb::IsEscapedInLog(unit));
}

void FilterAccounts(const std::vector<std::string>& values) {
  tsb::RepeatFilter filter;
  std::uint64_t reported = 0;
  std::uint64_t admitted = 0;
  auto report = [&reported](const tsb::RepeatCount& count) {
    Check(count.count > 0);
    reported += count.count;
  };
  std::int64_t time = 1714564800;
  std::uint64_t lines = 0;
  for (const std::string& value : values) {
    // The first byte moves the clock, either way; the rest is the text.
    if (!value.empty()) time += static_cast<signed char>(value[0]);
    const std::u16string text(value.begin() + (value.empty() ? 0 : 1), value.end());
    for (int again = 0; again < 3; ++again) {
      admitted += filter.Admit(time, u"[T:1]", text, report) ? 1 : 0;
      ++lines;
    }
    if (value.size() % 5 == 0) filter.ReportPaused(report);
  }
  filter.ReportAll(report);
  Check(admitted + reported == lines);
}

/// True when a line of the file holds a byte or UTF-8 sequence that breaks
/// or turns a line: a C0 control, DEL, a C1 control, U+2028 to U+202E, or
/// U+2066 to U+2069.
bool HoldsBreakingCharacter(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (i + 1 >= line.size()) continue;
    const auto next = static_cast<unsigned char>(line[i + 1]);
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    if (i + 2 >= line.size() || byte != 0xE2) continue;
    const auto last = static_cast<unsigned char>(line[i + 2]);
    if (next == 0x80 && last >= 0xA8 && last <= 0xAE) return true;
    if (next == 0x81 && last >= 0xA6 && last <= 0xA9) return true;
  }
  return false;
}

void LogHoldsWholeHonestLines(const std::vector<std::string>& values) {
  static const std::u16string folder = tsb::fuzz::ScratchFolder(u"log");
  const std::u16string logFolder = tsb::JoinPath(folder, u"log");
  std::uint64_t calls = 0;
  bool countable = true;
  std::string bytes;
  {
    tsb::Logger logger;
    logger.Start(tsb::JoinPath(folder, u"host.exe"));
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string& value = values[i];
      const int size = static_cast<int>(value.size());
      countable = countable && value.find("[repeated") == std::string::npos;
      for (std::size_t again = 0; again <= value.size() % 3; ++again) {
        switch (i % 4) {
          case 0:
            tsb::LogInfo(logger, "[%s]DisklessType %.*s not found", "f", size, value.data());
            break;
          case 1:
            tsb::LogError(logger, "[%s]%.*s", "g", size, value.data());
            break;
          case 2:
            tsb::LogErrorUtf8(logger, "[%s]json parse error:%.*s", "h", size, value.data());
            break;
          default:
            tsb::LogErrorW(logger, u"[%s]path:%s", u"i", Units(value).c_str());
            break;
        }
        ++calls;
      }
    }
    Check(logger.Flush(-1));
    tsb::ForEachMatch(tsb::JoinPath(logger.LogDirectory(), u"*.log"),
                      [&](std::u16string_view name) {
                        std::string file;
                        Check(tsb::ReadAll(tsb::JoinPath(logger.LogDirectory(), name), file));
                        bytes += file;
                        return true;
                      });
  }
  tsb::RemoveTree(logFolder);

  static const std::regex kPrefix(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\[T:[0-9A-F]{6}\]\[(info|error)\].*)");
  static const std::regex kCount(R"( \[repeated (\d+) more times?\]$)");
  // The longest line: the prefix, a cut text in three-byte characters, the
  // note of a count line.
  constexpr std::size_t kLongestLine = 24 + 3 * (tsb::kMaxLineText + 8) + 64;
  std::uint64_t accounted = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    Check(end != std::string::npos);
    const std::string line = bytes.substr(start, end - start);
    Check(line.size() <= kLongestLine);
    Check(!HoldsBreakingCharacter(line));
    Check(std::regex_match(line, kPrefix));
    std::smatch match;
    accounted += std::regex_search(line, match, kCount) ? std::stoull(match[1]) : 1;
    start = end + 2;
  }
  if (countable) Check(accounted == calls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> values = Values(data, size);
  for (const std::string& value : values) {
    GuardAgrees(std::u16string(value.begin(), value.end()));
    GuardAgrees(Units(value));
  }
  FilterAccounts(values);
  LogHoldsWholeHonestLines(values);
  return 0;
}
