// The logger's daily file: the name formatted from each line's time, each
// line's text guarded and its repeats left out, the lines encoded and
// gathered (one write per run of lines for the same file), a day's file
// stopped at its limit, and the files of old days removed.
#include "log/daily_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

constexpr std::size_t kPathCapacity = 260;
/// Bytes gathered before they are written out in one call.
constexpr std::size_t kWriteChunk = 64 * 1024;

/// The longest prefix a line can have (LinePrefix's buffer); more is taken
/// as the line's text.
constexpr std::size_t kMaxPrefix = 128;
/// Units of the longest line the file receives: prefix, a cut text, the
/// note of a count line with a 20-digit count, CR LF.
constexpr std::size_t kMaxLineUnits = kMaxPrefix + kMaxLineText + kCutMarker.size() +
                                      sizeof(" [repeated  more times]") - 1 + 20 + 2;
/// Room kept below a day's limit for the line that crosses the mark and the
/// stop line: three bytes a unit is the most any encoding takes (UTF-8 and
/// an ANSI code page of UTF-8; GBK and UTF-16 take two).
constexpr std::uint64_t kLineRoom = 8 * 1024;
static_assert(kLineRoom >= 3 * (kMaxLineUnits + kMaxPrefix + 160));
constexpr std::uint64_t kMinDayLimit = 2 * kLineRoom;

/// Names looked at, and old files removed, in one pass over the folder.
constexpr std::size_t kMaxNamesLooked = 4096;
constexpr std::size_t kMaxFilesRemoved = 1024;

/// The number of the day `year`-`month`-`day` counted from 1970-01-01 in
/// the proleptic Gregorian calendar.
std::int64_t DayNumber(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

/// The day number of a file named YYYY-MM-DD.log, as the daily pattern
/// names them; nullopt for any other name.
std::optional<std::int64_t> DayOfFileName(std::u16string_view name) {
  constexpr std::u16string_view kForm = u"0000-00-00.log";
  if (name.size() != kForm.size()) return std::nullopt;
  unsigned fields[3] = {};
  int field = 0;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    if (kForm[i] != u'0') {
      if (name[i] != kForm[i]) return std::nullopt;
      if (kForm[i] == u'-' || kForm[i] == u'.') ++field;
      continue;
    }
    if (name[i] < u'0' || name[i] > u'9') return std::nullopt;
    if (field < 3) fields[field] = fields[field] * 10 + static_cast<unsigned>(name[i] - u'0');
  }
  if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31) return std::nullopt;
  return DayNumber(fields[0], fields[1], fields[2]);
}

}  // namespace

void DailyLogFile::Configure(std::u16string directory, std::u16string pattern,
                             FileEncoding encoding) {
  // Lines gathered for the file in use still go there.
  WritePending();
  directory_ = std::move(directory);
  pattern_ = std::move(pattern);
  encoding_ = encoding;
  nameValid_ = false;
  sweptFor_.clear();
}

void DailyLogFile::SetDayLimit(std::uint64_t bytes) {
  dayLimit_ = std::max(bytes, kMinDayLimit);
  stopped_ = file_.IsOpen() && fileBytes_ + kLineRoom >= dayLimit_;
}

void DailyLogFile::SetKeepDays(std::uint32_t days, std::int64_t now) {
  keepDays_ = days;
  sweptFor_.clear();
  if (keepDays_ != 0) RemoveOldFiles(now);
}

const std::u16string* DailyLogFile::FileNameFor(std::int64_t unixTime) {
  if (nameValid_ && unixTime == namedSecond_) return namedFile_.empty() ? nullptr : &namedFile_;
  std::u16string name;
  namedSecond_ = unixTime;
  nameValid_ = true;
  namedFileOpen_ = false;
  namedFile_.clear();
  if (!FormatLocalTime(unixTime, pattern_, kPathCapacity, name) || name.empty()) return nullptr;
  namedFile_.reserve(directory_.size() + 1 + name.size());
  namedFile_ = directory_;
  namedFile_.push_back(u'\\');
  namedFile_ += name;
  return &namedFile_;
}

bool DailyLogFile::OpenFileFor(std::int64_t unixTime) {
  if (nameValid_ && unixTime == namedSecond_ && namedFileOpen_ && file_.IsOpen()) return true;
  const std::u16string* name = FileNameFor(unixTime);
  if (name == nullptr) return false;
  if (keepDays_ != 0 && *name != sweptFor_) {
    sweptFor_ = *name;
    RemoveOldFiles(unixTime);
  }
  if (!file_.IsOpen() || *name != currentName_) {
    WritePending();
    file_.Close();
    currentName_ = *name;
    // A failed open loses this line; the name is kept with the file
    // closed, so the next line tries to open it again.
    if (!file_.Open(currentName_)) return false;
    FileStamp stamp;
    fileBytes_ = GetFileStamp(currentName_, stamp) ? stamp.size : 0;
    stopped_ = fileBytes_ + kLineRoom >= dayLimit_;
  }
  namedFileOpen_ = true;
  return true;
}

void DailyLogFile::RemoveOldFiles(std::int64_t unixTime) {
  if (pattern_ != kDayFilePattern) return;
  const std::optional<LocalTime> today = LocalTimeOf(unixTime);
  if (!today) return;
  const std::int64_t todayNumber = DayNumber(today->year, static_cast<unsigned>(today->month),
                                             static_cast<unsigned>(today->day));
  std::vector<std::u16string> old;
  std::size_t looked = 0;
  ForEachMatch(directory_ + u"\\*.log", [&](std::u16string_view name) {
    const std::optional<std::int64_t> day = DayOfFileName(name);
    if (day && todayNumber - *day >= static_cast<std::int64_t>(keepDays_)) old.emplace_back(name);
    return ++looked < kMaxNamesLooked && old.size() < kMaxFilesRemoved;
  });
  // Removed after the search, which is not disturbed by its own folder
  // changing. A file that cannot be removed (open elsewhere) is tried again
  // the next day.
  for (const std::u16string& name : old) RemoveFile(directory_ + u'\\' + name);
}

void DailyLogFile::WritePending() {
  if (pendingSize_ != 0) {
    // A failed write loses the lines of this write, and only those: a write
    // that stops short is taken back, so the file keeps whole lines only.
    // There is nowhere to report the failure.
    file_.Append(pending_.get(), pendingSize_);
    pendingSize_ = 0;
  }
}

bool DailyLogFile::Reserve(std::size_t bytes) {
  if (pendingCapacity_ - pendingSize_ >= bytes) return true;
  const std::size_t capacity = std::max(kWriteChunk + kWriteChunk / 2, pendingSize_ + bytes);
  std::unique_ptr<char[]> larger(new (std::nothrow) char[capacity]);
  if (!larger) return false;
  if (pendingSize_ != 0) std::memcpy(larger.get(), pending_.get(), pendingSize_);
  pending_ = std::move(larger);
  pendingCapacity_ = capacity;
  return true;
}

bool DailyLogFile::Encode(std::u16string_view text) {
  switch (encoding_) {
    case FileEncoding::kUtf8:
      if (!Reserve(MaxUtf8Length(text.size()))) return false;
      pendingSize_ += Utf16ToUtf8LenientInto(text, pending_.get() + pendingSize_);
      return true;
    case FileEncoding::kUtf16:
      if (!Reserve(text.size() * 2)) return false;
      for (char16_t unit : text) {
        pending_[pendingSize_++] = static_cast<char>(unit & 0xFF);
        pending_[pendingSize_++] = static_cast<char>(unit >> 8);
      }
      return true;
    default:
      if (IsAsciiText(text)) {
        // Every ANSI code page keeps ASCII as it is.
        if (!Reserve(text.size())) return false;
        for (char16_t unit : text) pending_[pendingSize_++] = static_cast<char>(unit);
      } else {
        const std::string encoded = LenientToNarrow(kCpAnsi, text);
        if (!Reserve(encoded.size())) return false;
        std::memcpy(pending_.get() + pendingSize_, encoded.data(), encoded.size());
        pendingSize_ += encoded.size();
      }
      return true;
  }
}

bool DailyLogFile::EncodeLineEnd() {
  const bool wide = encoding_ == FileEncoding::kUtf16;
  if (!Reserve(wide ? 4 : 2)) return false;
  // CR LF is the same in UTF-8 and every ANSI code page.
  for (const char byte : {'\r', '\n'}) {
    pending_[pendingSize_++] = byte;
    if (wide) pending_[pendingSize_++] = '\0';
  }
  return true;
}

void DailyLogFile::Write(std::int64_t unixTime, std::u16string_view prefix,
                         std::u16string_view text) {
  if (!OpenFileFor(unixTime) || stopped_) return;
  const std::size_t start = pendingSize_;
  if (!Encode(prefix) || !Encode(text) || !EncodeLineEnd()) {
    // Memory is short: the line is lost whole, never written in part.
    pendingSize_ = start;
    return;
  }
  fileBytes_ += pendingSize_ - start;
  if (fileBytes_ + kLineRoom >= dayLimit_) {
    stopped_ = true;
    std::u16string stop = u"[error][WriteLine]this day's log has reached its limit of ";
    stop += Utf8ToUtf16Lenient(std::to_string(dayLimit_));
    stop += u" bytes; no more lines are written to it today";
    const std::size_t stopStart = pendingSize_;
    if (Encode(prefix) && Encode(stop) && EncodeLineEnd()) {
      fileBytes_ += pendingSize_ - stopStart;
    } else {
      pendingSize_ = stopStart;
    }
  }
  if (pendingSize_ >= kWriteChunk) WritePending();
}

void DailyLogFile::WriteCount(const RepeatCount& count) {
  countScratch_.assign(count.text);
  AppendRepeatNote(countScratch_, count.count);
  Write(count.time, count.prefix, countScratch_);
}

void DailyLogFile::Add(std::int64_t unixTime, std::u16string_view line, std::size_t prefixLength) {
  const std::u16string_view prefix = line.substr(0, std::min(prefixLength, kMaxPrefix));
  std::u16string_view text = line.substr(prefix.size());
  if (text.size() >= 2 && text.substr(text.size() - 2) == u"\r\n") text.remove_suffix(2);
  const std::u16string_view shown = GuardLineText(text, shownScratch_);
  if (!repeats_.Admit(unixTime, prefix, shown, reportCount_)) return;
  Write(unixTime, prefix, shown);
}

void DailyLogFile::ReportRepeats() {
  repeats_.ReportAll(reportCount_);
}

void DailyLogFile::ReportPausedRepeats() {
  repeats_.ReportPaused(reportCount_);
}

void DailyLogFile::Finish() {
  WritePending();
  // A very long line leaves a large buffer behind; it is not kept.
  if (pendingCapacity_ > 4 * kWriteChunk) {
    pending_.reset();
    pendingCapacity_ = 0;
  }
}

}  // namespace tsb
