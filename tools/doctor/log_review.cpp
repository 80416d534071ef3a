// Reading the plug-in's error lines back from its daily log files.
#include "tools/doctor/log_review.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/utf.h"

namespace tsb::doctor {

namespace {

constexpr std::string_view kErrorTag = "[error]";
/// A function's name is short; a longer bracket is taken as message text.
constexpr std::size_t kMaxFunctionName = 80;

/// `text` as valid UTF-8 with control characters shown as escapes, cut to
/// at most kMaxMessageBytes at a character boundary.
std::string Printable(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16Lenient(text);
  std::string out;
  for (char16_t c : wide) {
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      const char escape[] = {'\\', 'x', kDigits[(c >> 4) & 0xF], kDigits[c & 0xF]};
      out.append(escape, sizeof escape);
    } else {
      out += Utf16ToUtf8Lenient(std::u16string_view(&c, 1));
    }
    if (out.size() >= kMaxMessageBytes) {
      out += "...";
      break;
    }
  }
  return out;
}

/// Takes the bracket that `text` starts with off its front, its content in
/// `inside`. False, `text` unchanged, when it does not start with a bracket
/// of at most `limit` characters.
bool TakeBracket(std::string_view& text, std::size_t limit, std::string_view& inside) {
  if (text.empty() || text.front() != '[') return false;
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos || close - 1 > limit) return false;
  inside = text.substr(1, close - 1);
  text.remove_prefix(close + 1);
  return true;
}

/// The lines that a count line stands for: the logger writes a line that
/// repeats once a while and then the line again with the note
/// " [repeated N more times]" (or " [repeated 1 more time]") for the N left
/// out. Any other line stands for itself.
std::size_t LinesStoodFor(std::string_view message) {
  constexpr std::string_view kNote = " [repeated ";
  const std::size_t note = message.rfind(kNote);
  if (note == std::string_view::npos) return 1;
  std::string_view rest = message.substr(note + kNote.size());
  std::size_t count = 0;
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 19 && rest[digits] >= '0' && rest[digits] <= '9') {
    count = count * 10 + static_cast<std::size_t>(rest[digits] - '0');
    ++digits;
  }
  rest.remove_prefix(digits);
  if (digits == 0 || (rest != " more times]" && rest != " more time]")) return 1;
  return count;
}

void AddLine(std::string_view line, std::string_view day, LogReview& review) {
  const std::size_t tag = line.find(kErrorTag);
  if (tag == std::string_view::npos) return;
  LoggedError error;
  error.day = std::string(day);
  std::string_view prefix = line.substr(0, tag);
  std::string_view time;
  if (TakeBracket(prefix, 16, time)) error.time = Printable(time);
  std::string_view rest = line.substr(tag + kErrorTag.size());
  std::string_view function;
  if (!TakeBracket(rest, kMaxFunctionName, function)) function = {};
  error.message = Printable(rest);
  const std::string name = Printable(function);
  const std::size_t lines = LinesStoodFor(rest);
  review.errorLines += lines;

  auto group = std::find_if(review.groups.begin(), review.groups.end(),
                            [&](const ErrorGroup& g) { return g.function == name; });
  if (group == review.groups.end()) {
    if (review.groups.size() == kMaxErrorGroups) {
      // The group whose newest line is the oldest gives way.
      review.unlistedLines += review.groups.front().count;
      review.groups.erase(review.groups.begin());
    }
    review.groups.push_back({name, 0, {}});
    group = review.groups.end() - 1;
  } else {
    // Newest last: the group moves behind the others.
    std::rotate(group, group + 1, review.groups.end());
    group = review.groups.end() - 1;
  }
  group->count += lines;
  group->recent.push_back(std::move(error));
  if (group->recent.size() > kRecentLinesPerGroup) group->recent.erase(group->recent.begin());
}

std::string DayOf(std::int64_t unixTime) {
  std::u16string day;
  if (!FormatLocalTime(unixTime, u"%Y-%m-%d", 32, day)) return {};
  return Utf16ToUtf8Lenient(day);
}

/// Reads at most the last kLogTailBytes of the file into `text`.
bool ReadTail(std::u16string_view path, LogFileLook& look, std::string& text) {
  ReadOnlyFile file;
  if (!file.Open(path, &look.error)) return false;
  const std::int64_t size = file.Size();
  if (size < 0) {
    look.error = kErrorGenFailure;
    return false;
  }
  look.size = static_cast<std::uint64_t>(size);
  const std::int64_t start =
      std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kLogTailBytes));
  look.tailOnly = start > 0;
  if (!file.Seek(start, SeekOrigin::kBegin)) {
    look.error = kErrorGenFailure;
    return false;
  }
  text.resize(static_cast<std::size_t>(size - start));
  std::size_t done = 0;
  while (done < text.size()) {
    const std::int64_t got = file.Read(text.data() + done, text.size() - done);
    if (got < 0) {
      look.error = kErrorGenFailure;
      return false;
    }
    if (got == 0) break;  // the file was cut meanwhile
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return true;
}

}  // namespace

void CollectErrorLines(std::string_view text, std::string_view day, bool startsInsideLine,
                       LogReview& review) {
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!(first && startsInsideLine)) AddLine(line, day, review);
    first = false;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

LogReview ReviewLog(std::u16string_view folder, std::int64_t unixTime) {
  LogReview review;
  review.folder = std::u16string(folder);
  constexpr std::int64_t kDay = 24 * 60 * 60;
  for (std::int64_t when : {unixTime - kDay, unixTime}) {
    LogFileLook look;
    look.day = DayOf(when);
    if (look.day.empty()) continue;
    look.path = JoinPath(folder, Utf8ToUtf16Lenient(look.day + ".log"));
    look.exists = PathExists(look.path);
    std::string text;
    if (look.exists && ReadTail(look.path, look, text)) {
      CollectErrorLines(text, look.day, look.tailOnly, review);
    }
    review.files.push_back(std::move(look));
  }
  return review;
}

}  // namespace tsb::doctor
