// The logger's daily file: the name formatted from each line's time, the
// lines encoded and gathered, one write per run of lines for the same file.
#include "log/daily_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

constexpr std::size_t kPathCapacity = 260;
/// Bytes gathered before they are written out in one call.
constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

void DailyLogFile::Configure(std::u16string directory, std::u16string pattern,
                             FileEncoding encoding) {
  // Lines gathered for the file in use still go there.
  WritePending();
  directory_ = std::move(directory);
  pattern_ = std::move(pattern);
  encoding_ = encoding;
  nameValid_ = false;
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

void DailyLogFile::Add(std::int64_t unixTime, std::u16string_view line) {
  if (!(nameValid_ && unixTime == namedSecond_ && namedFileOpen_ && file_.IsOpen())) {
    const std::u16string* name = FileNameFor(unixTime);
    if (name == nullptr) return;
    if (!file_.IsOpen() || *name != currentName_) {
      WritePending();
      file_.Close();
      currentName_ = *name;
      // A failed open loses this line; the name is kept with the file
      // closed, so the next line tries to open it again.
      if (!file_.Open(currentName_)) return;
    }
    namedFileOpen_ = true;
  }
  switch (encoding_) {
    case FileEncoding::kUtf8:
      if (!Reserve(MaxUtf8Length(line.size()))) return;
      pendingSize_ += Utf16ToUtf8LenientInto(line, pending_.get() + pendingSize_);
      break;
    case FileEncoding::kUtf16:
      if (!Reserve(line.size() * 2)) return;
      for (char16_t unit : line) {
        pending_[pendingSize_++] = static_cast<char>(unit & 0xFF);
        pending_[pendingSize_++] = static_cast<char>(unit >> 8);
      }
      break;
    default:
      if (IsAsciiText(line)) {
        // Every ANSI code page keeps ASCII as it is.
        if (!Reserve(line.size())) return;
        for (char16_t unit : line) pending_[pendingSize_++] = static_cast<char>(unit);
      } else {
        const std::string encoded = LenientToNarrow(kCpAnsi, line);
        if (!Reserve(encoded.size())) return;
        std::memcpy(pending_.get() + pendingSize_, encoded.data(), encoded.size());
        pendingSize_ += encoded.size();
      }
      break;
  }
  if (pendingSize_ >= kWriteChunk) WritePending();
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
