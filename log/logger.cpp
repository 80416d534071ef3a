// The process-wide asynchronous logger: line building, the lock-free queue,
// the writer thread and the daily file.
//
// A log call builds its whole line on the calling thread in one allocation
// and links it in front of a singly linked list with a compare-and-swap. The
// writer takes the whole list with one exchange, so no entry is ever removed
// singly and a reused head cannot fool the compare-and-swap. It reverses the
// list (oldest first), encodes the lines and appends them to the daily file
// chosen by each line's own time, one write per run of lines for the same
// file.
//
// The writer comes and goes: it ends by itself once no line has come for
// kIdleExitMs, and the next log call starts a new one. A writer holds a
// reference to the library while it runs (StartModuleThread), so a host that
// unloads the library right after a burst of lines only lowers its count;
// the library leaves the process when the writer has ended, shortly after.
//
// Ownership at unload: the writer thread holds a shared reference to the
// State, so the event, the queue, the file and the configuration it uses
// outlive the Logger if need be. The Logger is destroyed while the library
// is unloaded, under the loader lock, where waiting for a thread could
// deadlock; the destructor therefore never waits. It tells a writer that may
// still run (only possible when the code is not in an unloadable library,
// as in the tests) to stop, and the writer drops its reference as it ends.
#include "log/logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

/// One queued line. The text (terminator included) follows the header in
/// the same allocation. An entry without text and with a nonzero ticket asks
/// the writer to report that everything before it has been written.
struct LogEntry {
  std::int64_t time = 0;
  LogEntry* next = nullptr;
  std::uint64_t flushTicket = 0;
  std::size_t length = 0;

  char16_t* text() { return reinterpret_cast<char16_t*>(this + 1); }
  std::u16string_view view() { return {text(), length}; }
};

LogEntry* NewEntry(std::size_t length) {
  void* memory = ::operator new(sizeof(LogEntry) + length * sizeof(char16_t), std::nothrow);
  if (memory == nullptr) return nullptr;
  auto* entry = new (memory) LogEntry;
  entry->length = length;
  return entry;
}

void FreeEntries(LogEntry* entry) {
  while (entry != nullptr) {
    LogEntry* next = entry->next;
    entry->~LogEntry();
    ::operator delete(entry);
    entry = next;
  }
}

constexpr std::size_t kPathCapacity = 260;
/// Times the writer looks for new lines before it sleeps on the event.
constexpr int kSpinRounds = 64;
/// Bytes gathered before the writer writes them out in one call.
constexpr std::size_t kWriteChunk = 64 * 1024;
/// How long the writer waits for lines before it ends by itself.
constexpr std::int32_t kIdleExitMs = 200;

bool IsAscii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080u) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

/// Appends UTF-8; an unpaired surrogate becomes U+FFFD, as Windows' default
/// conversion does.
void AppendUtf8(std::string& out, std::u16string_view text) {
  const std::size_t start = out.size();
  // Three bytes per unit at most (a surrogate pair gives four for two).
  out.resize(start + text.size() * 3);
  auto* p = reinterpret_cast<unsigned char*>(out.data() + start);
  const auto* const begin = p;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Runs of ASCII, the bulk of every line, four units at a time.
    while (i + 4 <= n && (text[i] | text[i + 1] | text[i + 2] | text[i + 3]) < 0x80) {
      p[0] = static_cast<unsigned char>(text[i]);
      p[1] = static_cast<unsigned char>(text[i + 1]);
      p[2] = static_cast<unsigned char>(text[i + 2]);
      p[3] = static_cast<unsigned char>(text[i + 3]);
      p += 4;
      i += 4;
    }
    if (i == n) break;
    char32_t c = text[i++];
    if (c < 0x80) {
      *p++ = static_cast<unsigned char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i < n && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00u);
      } else {
        c = 0xFFFD;
      }
    }
    if (c < 0x800) {
      *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
      *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
      *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  out.resize(start + static_cast<std::size_t>(p - begin));
}

void AppendAnsi(std::string& out, std::u16string_view text) {
  bool ascii = true;
  for (char16_t c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    for (char16_t c : text) out.push_back(static_cast<char>(c));
  } else {
    out += LenientToNarrow(kCpAnsi, text);
  }
}

void AppendUtf16Le(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

/// Writes the prefix parts into a small buffer.
class PrefixBuilder {
 public:
  void Char(char16_t c) { buffer_[size_++] = c; }
  void Text(const char* ascii) {
    while (*ascii != '\0') Char(static_cast<char16_t>(*ascii++));
  }
  void Decimal(std::uint64_t value, int minDigits) {
    char16_t digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (int pad = count; pad < minDigits; ++pad) Char(u'0');
    while (count > 0) Char(digits[--count]);
  }
  void Hex(std::uint32_t value, int minDigits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t digits[8];
    int count = 0;
    do {
      digits[count++] = kDigits[value & 0xF];
      value >>= 4;
    } while (value != 0);
    for (int pad = count; pad < minDigits; ++pad) Char(u'0');
    while (count > 0) Char(digits[--count]);
  }
  // Fields are never negative in practice; a negative value is shown as 0
  // rather than wrapped.
  void Field(int value, int minDigits) {
    Decimal(static_cast<std::uint64_t>(value < 0 ? 0 : value), minDigits);
  }
  std::u16string_view view() const { return {buffer_, size_}; }

 private:
  // Longest prefix: date and time (25), three 20-digit counters with their
  // brackets (3 * 24), two ids (2 * 12).
  char16_t buffer_[128];
  std::size_t size_ = 0;
};

/// The calling thread's id; it never changes, so each thread asks once.
/// The thread-local caches of this file have no destructors: one would keep
/// the library mapped after its unload for as long as the thread lives.
std::uint32_t ThreadIdOfCaller() {
  thread_local std::uint32_t id = 0;
  if (id == 0) id = CurrentThreadId();
  return id;
}

int TwoDigits(std::u16string_view text, std::size_t at) {
  return (text[at] - u'0') * 10 + (text[at + 1] - u'0');
}

/// The local time and the calendar second of one reading of the system
/// clock. Both come from the same reading, so a line's prefix and its daily
/// file always agree. The calendar fields of a second are worked out once per
/// thread and second; the milliseconds come from the reading.
LogTimestamp SystemNow() {
  struct SecondCache {
    std::int64_t second = INT64_MIN;
    LocalTime local;
  };
  static_assert(std::is_trivially_destructible_v<SecondCache>);
  thread_local SecondCache cache;
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  std::int64_t second = ms / 1000;
  if (ms % 1000 < 0) --second;
  if (cache.second != second) {
    std::u16string text;
    if (!FormatLocalTime(second, u"%Y %m %d %H %M %S", 64, text) || text.size() < 19) {
      LogTimestamp fallback;
      fallback.local = CurrentLocalTime();
      fallback.unixTime = CurrentUnixTime();
      return fallback;
    }
    const std::size_t y = text.size() - 19;  // the year may have more digits
    int year = 0;
    for (std::size_t i = 0; i < y + 4; ++i) year = year * 10 + (text[i] - u'0');
    cache.local.year = year;
    cache.local.month = TwoDigits(text, y + 5);
    cache.local.day = TwoDigits(text, y + 8);
    cache.local.hour = TwoDigits(text, y + 11);
    cache.local.minute = TwoDigits(text, y + 14);
    cache.local.second = TwoDigits(text, y + 17);
    cache.second = second;
  }
  LogTimestamp now;
  now.local = cache.local;
  now.local.millisecond = static_cast<int>(ms - second * 1000);
  now.unixTime = second;
  return now;
}

}  // namespace

struct Logger::State : std::enable_shared_from_this<Logger::State> {
  // The list head has a cache line of its own: every push and drain writes
  // it, while the settings below are only read on the logging path.
  alignas(64) std::atomic<LogEntry*> head{nullptr};
  alignas(64) std::atomic<std::uint32_t> flags{LOG_TIME | LOG_TID};
  std::atomic<std::int32_t> waitTimeoutMs{-1};
  std::atomic<std::uint32_t> queued{0};
  // Nonzero from start-up until the Logger is destroyed; 0 tells the writer
  // to stop.
  std::atomic<std::uint32_t> running{0};
  // True while a writer thread runs (or is being started).
  std::atomic<bool> writerAlive{false};
  std::uint64_t startTick = 0;
  std::function<LogTimestamp()> clock;
  // Created once by Start before queued mode is switched on, never replaced.
  std::unique_ptr<AutoResetEvent> wakeEvent;

  // The file sink. The writer (or a direct write before start-up) holds
  // `sinkMutex` for a whole batch; Start holds it to change the settings.
  std::mutex sinkMutex;
  std::u16string logDirectory;
  std::u16string fileNamePattern;
  FileEncoding encoding = FileEncoding::kAnsi;
  std::u16string currentName;
  AppendFile file;
  std::string pending;
  // File name of the second `namedSecond`, so that a batch formats the
  // pattern once per second of log time rather than once per line.
  std::int64_t namedSecond = 0;
  bool nameValid = false;
  std::u16string namedFile;

  // Flush requests and their completion.
  std::atomic<std::uint64_t> flushTickets{0};
  std::mutex flushMutex;
  std::condition_variable flushDone;
  std::uint64_t flushedTicket = 0;

  ~State() { FreeEntries(head.exchange(nullptr)); }

  LogTimestamp Now() const {
    if (clock) return clock();
    return SystemNow();
  }

  void Push(LogEntry* entry) {
    LogEntry* previous = head.load(std::memory_order_relaxed);
    do {
      entry->next = previous;
    } while (!head.compare_exchange_weak(previous, entry, std::memory_order_seq_cst,
                                         std::memory_order_relaxed));
    // The entry belongs to the writer from here on (it may be written and
    // freed already), so only the local copy of the old head is looked at.
    // No writer: start one. The push above and this load pair with the
    // writer's retirement (Retire), so a line is never left without one.
    if (!writerAlive.load()) {
      StartWriter();
      return;
    }
    // Only a push onto an empty list signals: a line linked behind others is
    // taken by the same exchange as the line that began the list, whose push
    // signals (perhaps a moment later). Signalling again would only cost the
    // logging thread a system call for a wake that is already on its way.
    if (previous == nullptr && waitTimeoutMs.load(std::memory_order_relaxed) <= 0) {
      wakeEvent->Set();
    }
  }

  /// Starts a writer unless one runs or the Logger is stopping. False when
  /// none runs afterwards (the thread could not be created); the lines stay
  /// queued for the next attempt.
  bool StartWriter() {
    if (writerAlive.exchange(true)) return true;
    if (running.load() == 0 ||
        !StartModuleThread([shared = shared_from_this()] { shared->WriterLoop(); })) {
      writerAlive.store(false);
      return false;
    }
    return true;
  }

  /// Writes the entries (oldest first) and frees them. A writer that was
  /// told to stop frees without writing.
  void WriteBatch(LogEntry* oldest, bool fromWriter);
  void WriterLoop();

 private:
  bool LinesArriveSoon() const;
  bool Retire();
  const std::u16string* FileNameFor(std::int64_t time);
  void WritePending();
};

struct LoggerAccess {
  static Logger::State& Of(Logger& logger) { return *logger.state_; }
};

namespace {

/// Builds the finished line of `tag` and a message of `messageLength` units
/// that `fill` writes, and queues it or writes it at once.
template <typename Fill>
void EmitLine(Logger::State& state, std::u16string_view tag, std::size_t messageLength,
              Fill&& fill) {
  const std::uint32_t flags = state.flags.load(std::memory_order_relaxed);
  const LogTimestamp now = state.Now();
  const LocalTime& t = now.local;

  PrefixBuilder prefix;
  if ((flags & LOG_DATE) != 0) {
    prefix.Char(u'[');
    prefix.Field(t.year, 1);
    prefix.Char(u'-');
    prefix.Field(t.month, 2);
    prefix.Char(u'-');
    prefix.Field(t.day, 2);
    if ((flags & LOG_TIME) == 0) prefix.Char(u']');
  }
  if ((flags & LOG_TIME) != 0) {
    prefix.Char((flags & LOG_DATE) != 0 ? u' ' : u'[');
    prefix.Field(t.hour, 2);
    prefix.Char(u':');
    prefix.Field(t.minute, 2);
    prefix.Char(u':');
    prefix.Field(t.second, 2);
    prefix.Char(u'.');
    prefix.Field(t.millisecond, 3);
    prefix.Char(u']');
  }
  if ((flags & (LOG_UPTIME | LOG_ELAPSED)) != 0) {
    const std::uint64_t uptime = TickCount64();
    if ((flags & LOG_UPTIME) != 0) {
      prefix.Text("[S:");
      prefix.Decimal(uptime, 1);
      prefix.Char(u']');
    }
    if ((flags & LOG_ELAPSED) != 0) {
      prefix.Text("[R:");
      prefix.Decimal(uptime - state.startTick, 1);
      prefix.Char(u']');
    }
  }
  if ((flags & LOG_PID) != 0) {
    prefix.Text("[P:");
    prefix.Hex(CurrentProcessId(), 6);
    prefix.Char(u']');
  }
  if ((flags & LOG_TID) != 0) {
    prefix.Text("[T:");
    prefix.Hex(ThreadIdOfCaller(), 6);
    prefix.Char(u']');
  }

  const std::u16string_view head = prefix.view();
  const std::size_t tagLength = tag.empty() ? 0 : tag.size() + 2;
  LogEntry* entry = NewEntry(head.size() + tagLength + messageLength + 2);
  if (entry == nullptr) return;
  char16_t* out = entry->text();
  out = std::copy(head.begin(), head.end(), out);
  if (!tag.empty()) {
    *out++ = u'[';
    out = std::copy(tag.begin(), tag.end(), out);
    *out++ = u']';
  }
  fill(out);
  out += messageLength;
  *out++ = u'\r';
  *out++ = u'\n';
  entry->time = now.unixTime;

  if (state.queued.load(std::memory_order_acquire) != 0) {
    state.Push(entry);
  } else {
    state.WriteBatch(entry, false);
  }
}

void EmitWide(Logger::State& state, std::u16string_view tag, std::u16string_view message) {
  EmitLine(state, tag, message.size(),
           [message](char16_t* out) { std::copy(message.begin(), message.end(), out); });
}

/// Formats a narrow message into `small` when it fits, else into `large`
/// (measured first, so there is no length limit), and points `text` at it.
/// False when the format cannot be applied.
__attribute__((format(printf, 4, 0))) bool FormatNarrow(char (&small)[512], std::string& large,
                                                        std::string_view& text, const char* format,
                                                        va_list args) {
  if (format == nullptr) return false;
  va_list again;
  va_copy(again, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  bool ok = needed >= 0;
  if (ok && static_cast<std::size_t>(needed) < sizeof small) {
    text = std::string_view(small, static_cast<std::size_t>(needed));
  } else if (ok) {
    large.resize(static_cast<std::size_t>(needed));
    ok = std::vsnprintf(large.data(), large.size() + 1, format, again) == needed;
    text = large;
  }
  va_end(again);
  return ok;
}

enum class NarrowEncoding { kAnsi, kUtf8 };

__attribute__((format(printf, 4, 0))) void EmitNarrow(Logger& logger, std::u16string_view tag,
                                                      NarrowEncoding encoding, const char* format,
                                                      va_list args) {
  char small[512];
  std::string large;
  std::string_view text;
  if (!FormatNarrow(small, large, text, format, args)) return;
  Logger::State& state = LoggerAccess::Of(logger);
  if (IsAscii(text)) {
    // Every ANSI code page and UTF-8 keep ASCII as it is.
    EmitLine(state, tag, text.size(), [text](char16_t* out) {
      for (char c : text) *out++ = static_cast<char16_t>(c);
    });
    return;
  }
  EmitWide(state, tag, encoding == NarrowEncoding::kAnsi ? AnsiToWide(text) : Utf8ToWide(text));
}

}  // namespace

const std::u16string* Logger::State::FileNameFor(std::int64_t time) {
  if (nameValid && time == namedSecond) return namedFile.empty() ? nullptr : &namedFile;
  std::u16string name;
  namedSecond = time;
  nameValid = true;
  namedFile.clear();
  if (!FormatLocalTime(time, fileNamePattern, kPathCapacity, name) || name.empty()) {
    return nullptr;
  }
  namedFile.reserve(logDirectory.size() + 1 + name.size());
  namedFile = logDirectory;
  namedFile.push_back(u'\\');
  namedFile += name;
  return &namedFile;
}

void Logger::State::WritePending() {
  if (!pending.empty()) {
    // A failed write loses the lines of this write, and only those: a write
    // that stops short is taken back, so the file keeps whole lines only.
    // There is nowhere to report the failure.
    file.Append(pending.data(), pending.size());
    pending.clear();
  }
}

void Logger::State::WriteBatch(LogEntry* oldest, bool fromWriter) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(sinkMutex);
    const bool toFile = (flags.load(std::memory_order_relaxed) & LOG_TO_FILE) != 0;
    const bool stopped = fromWriter && running.load() == 0;
    for (LogEntry* entry = oldest; entry != nullptr; entry = entry->next) {
      if (entry->flushTicket != 0) {
        ticket = std::max(ticket, entry->flushTicket);
        continue;
      }
      if (!toFile || stopped) continue;
      const std::u16string* name = FileNameFor(entry->time);
      if (name == nullptr) continue;  // no file name: the line is lost
      if (!file.IsOpen() || *name != currentName) {
        WritePending();
        file.Close();
        currentName = *name;
        // A failed open loses this line; the name is kept with the file
        // closed, so the next line tries to open it again.
        if (!file.Open(currentName)) continue;
      }
      switch (encoding) {
        case FileEncoding::kUtf8:
          AppendUtf8(pending, entry->view());
          break;
        case FileEncoding::kUtf16:
          AppendUtf16Le(pending, entry->view());
          break;
        default:
          AppendAnsi(pending, entry->view());
          break;
      }
      if (pending.size() >= kWriteChunk) WritePending();
    }
    WritePending();
    if (pending.capacity() > 4 * kWriteChunk) std::string().swap(pending);
  }
  FreeEntries(oldest);
  if (ticket != 0) {
    std::lock_guard<std::mutex> lock(flushMutex);
    flushedTicket = std::max(flushedTicket, ticket);
    flushDone.notify_all();
  }
}

bool Logger::State::LinesArriveSoon() const {
  // Lines tend to come in bursts. Looking at the list a few times before
  // going to sleep lets the writer take the next lines of a burst without
  // being woken, and a push that finds the writer awake does not have to
  // wake it (which costs a system call on the logging thread).
  for (int round = 0; round < kSpinRounds; ++round) {
    if (head.load(std::memory_order_relaxed) != nullptr || running.load() == 0) return true;
    std::this_thread::yield();
  }
  return false;
}

bool Logger::State::Retire() {
  writerAlive.store(false);
  // A line pushed before the store above is seen here; one pushed after it
  // sees no writer and starts one.
  if (head.load() == nullptr) return true;
  // Lines came in: keep writing, unless a new writer has been started.
  return writerAlive.exchange(true);
}

void Logger::State::WriterLoop() {
  std::uint64_t lastWork = TickCount64();
  for (;;) {
    const std::int32_t timeout = waitTimeoutMs.load(std::memory_order_relaxed);
    if (timeout > 0 || !LinesArriveSoon()) {
      // Woken by the event or by the time-out alike; a failed or spurious
      // wake only drains a list that may be empty. Without a positive
      // time-out the wait ends after the idle time, to see whether the
      // writer may end.
      wakeEvent->Wait(timeout > 0 ? timeout : kIdleExitMs);
    }
    if (running.load() == 0) break;
    LogEntry* newest = head.exchange(nullptr, std::memory_order_acquire);
    if (newest == nullptr) {
      if (TickCount64() - lastWork >= static_cast<std::uint64_t>(kIdleExitMs) && Retire()) break;
      continue;
    }
    LogEntry* oldest = nullptr;
    while (newest != nullptr) {
      LogEntry* next = newest->next;
      newest->next = oldest;
      oldest = newest;
      newest = next;
    }
    WriteBatch(oldest, true);
    lastWork = TickCount64();
  }
}

Logger::Logger() : state_(std::make_shared<State>()) {
  state_->startTick = TickCount64();
}

Logger::~Logger() {
  State& state = *state_;
  state.running.store(0);
  // A writer still running (not in an unloadable library) wakes, sees the
  // stop and drops its reference to the State as it ends; nobody waits.
  if (state.wakeEvent) state.wakeEvent->Set();
  // Lines still queued are dropped unwritten. The file is closed by the
  // State's destructor, when its last owner lets go.
  FreeEntries(state.head.exchange(nullptr, std::memory_order_acquire));
  state_.reset();
}

void Logger::Start(std::u16string_view processModuleFileName) {
  State& state = *state_;
  state.waitTimeoutMs.store(-1);
  if (!state.wakeEvent) state.wakeEvent = std::make_unique<AutoResetEvent>();
  if (state.wakeEvent->IsValid()) {
    // Nonzero before the writer runs, so that it never mistakes the moment
    // before start-up has finished for a request to stop.
    state.running.store(1);
    // Without a first writer the lines would pile up unwritten; they are
    // written at once instead. Later writers are started by log calls.
    if (state.StartWriter()) {
      state.queued.store(1, std::memory_order_release);
    } else {
      state.running.store(0);
    }
  }

  std::u16string directory;
  constexpr std::u16string_view kRelative = u"log\\TitleShelfBridge";
  std::size_t cut = processModuleFileName.find_last_of(u'\\');
  if (cut != std::u16string_view::npos) {
    directory.assign(processModuleFileName.substr(0, cut));
    directory.push_back(u'\\');
  }
  directory += kRelative;
  CreateDirectories(directory);

  std::lock_guard<std::mutex> lock(state.sinkMutex);
  state.flags.fetch_or(LOG_TO_FILE);
  state.encoding = FileEncoding::kUtf8;
  state.logDirectory = std::move(directory);
  state.fileNamePattern = u"%Y-%m-%d.log";
  state.nameValid = false;
}

void Logger::FormatLine(std::u16string_view tag, std::u16string_view message) {
  EmitWide(*state_, tag, message);
}

void Logger::SetWaitTimeout(std::int32_t timeoutMs) {
  state_->waitTimeoutMs.store(timeoutMs);
}

void Logger::SetFlags(std::uint32_t flags) {
  state_->flags.store(flags);
}

void Logger::SetFileEncoding(FileEncoding encoding) {
  std::lock_guard<std::mutex> lock(state_->sinkMutex);
  state_->encoding = encoding;
}

void Logger::SetClockForTesting(std::function<LogTimestamp()> clock) {
  state_->clock = std::move(clock);
}

std::u16string Logger::LogDirectory() const {
  std::lock_guard<std::mutex> lock(state_->sinkMutex);
  return state_->logDirectory;
}

bool Logger::Flush(std::int32_t timeoutMs) {
  State& state = *state_;
  if (state.queued.load(std::memory_order_acquire) == 0) return true;
  LogEntry* marker = NewEntry(0);
  if (marker == nullptr) return false;
  const std::uint64_t ticket = state.flushTickets.fetch_add(1) + 1;
  marker->flushTicket = ticket;
  state.Push(marker);
  // With a positive time-out the push did not signal.
  state.wakeEvent->Set();
  std::unique_lock<std::mutex> lock(state.flushMutex);
  auto done = [&state, ticket] { return state.flushedTicket >= ticket; };
  if (timeoutMs < 0) {
    state.flushDone.wait(lock, done);
    return true;
  }
  return state.flushDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void LogInfo(Logger& logger, const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitNarrow(logger, u"info", NarrowEncoding::kAnsi, format, args);
  va_end(args);
}

void LogError(Logger& logger, const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitNarrow(logger, u"error", NarrowEncoding::kAnsi, format, args);
  va_end(args);
}

void LogErrorUtf8(Logger& logger, const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitNarrow(logger, u"error", NarrowEncoding::kUtf8, format, args);
  va_end(args);
}

void LogErrorW(Logger& logger, const char16_t* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  std::u16string message = FormatWideV(format, args);
  va_end(args);
  EmitWide(LoggerAccess::Of(logger), u"error", message);
}

std::u16string Utf8ToWide(std::string_view text) {
  return Utf8ToUtf16Lenient(text);
}

std::u16string AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  return LenientToWide(kCpAnsi, text);
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(out, text);
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  AppendAnsi(out, text);
  return out;
}

}  // namespace tsb
