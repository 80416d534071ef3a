// The process-wide asynchronous logger: the queue of lines, its writer
// thread, and the entry points that build the lines.
//
// A log call builds its whole line on the calling thread in one block of
// the thread's pool and links it in front of a singly linked list with a
// compare-and-swap. The writer takes the whole list with one exchange, so no
// entry is ever removed singly and a reused head cannot fool the
// compare-and-swap. It takes the list's order into an array (oldest first,
// without relinking the entries) and hands the lines to the daily file,
// which writes them once the list has been found empty (or enough have
// gathered), then gives the blocks back to their pools.
//
// The caller's side is kept short: the message is formatted by our own
// printf engine, the line's prefix is kept per thread for as long as the
// millisecond lasts (line_prefix.h), an ASCII message is widened while it is
// checked, and the block comes from the thread's pool, which asks for the
// next block's cache lines ahead (line_pool.h).
//
// The writer comes and goes: it ends by itself once its list has stayed
// empty for kIdleExitMs, and the next log call starts a new one. A writer
// holds a reference to the library while it runs (StartModuleThread), so a
// host that unloads the library right after a burst of lines only lowers its
// count; the lines still reach the file, and the library leaves the process
// when the writer has ended, a few milliseconds after the last line. With no
// line being written, nothing holds the library.
//
// Ownership at unload: the writer thread holds a shared reference to the
// State, so the event, the queue, the pools, the file and the configuration
// it uses outlive the Logger if need be. The Logger is destroyed while the
// library is unloaded, under the loader lock, where waiting for a thread
// could deadlock; the destructor therefore never waits. It tells a writer
// that may still run (only possible when the code is not in an unloadable
// library, as in the tests) to stop, and the writer drops its reference as
// it ends.
#include "log/logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "log/line_guard.h"
#include "log/line_pool.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

/// Times the writer looks for new lines before it sleeps on the event.
constexpr int kSpinRounds = 64;
/// A batch of fewer lines than this makes the writer pause before it takes
/// the next one (kGatherRounds yields without looking at the list).
constexpr std::size_t kSmallBatch = 64;
constexpr int kGatherRounds = 16;
/// How long the writer waits for lines before it ends by itself: long enough
/// that lines a few milliseconds apart share a writer, short enough that a
/// host's unload right after a line is not held up noticeably.
constexpr std::int32_t kIdleExitMs = 5;

}  // namespace

struct Logger::State : std::enable_shared_from_this<Logger::State> {
  // The list head has a cache line of its own: every push and drain writes
  // it, while the settings below are only read on the logging path.
  alignas(64) std::atomic<LogEntry*> head{nullptr};
  alignas(64) std::atomic<std::uint32_t> flags{kLogTime | kLogTid};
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
  // True while the writer may be waiting on the event: only then does a
  // push signal it (a system call on Windows). Written by the writer around
  // each wait, so kept off the line of the settings.
  alignas(64) std::atomic<bool> writerMayWait{false};
  alignas(64) LinePools pools;

  // The file sink. The writer (or a direct write before start-up) holds
  // `sinkMutex` while it adds lines; Start holds it to change the settings.
  std::mutex sinkMutex;
  DailyLogFile file;
  // The entries of the batch in hand, newest first (see WriteBatch).
  static constexpr std::size_t kOrderCapacity = 4096;
  std::unique_ptr<LogEntry*[]> order;

  // Flush requests and their completion.
  std::atomic<std::uint64_t> flushTickets{0};
  std::mutex flushMutex;
  std::condition_variable flushDone;
  std::uint64_t flushedTicket = 0;

  ~State() { FreeLogEntries(head.exchange(nullptr)); }

  LineMoment Moment(std::uint32_t lineFlags) const {
    if (clock) return ThreadLineMoment(lineFlags, startTick, clock());
    return ThreadLineMoment(lineFlags, startTick);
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
    // signals (perhaps a moment later). And only a writer that may be
    // waiting is signalled: the push above and this load pair with the
    // writer's store of `writerMayWait` and its look at the list.
    if (previous == nullptr && waitTimeoutMs.load(std::memory_order_relaxed) <= 0 &&
        writerMayWait.load()) {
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

  /// Hands the entries (linked by `next`, newest first) to the file oldest
  /// first, then writes every line handed over so far when `finish`, and
  /// frees the entries. A writer that was told to stop frees without
  /// writing. Returns the highest flush ticket among the entries (0: none).
  std::uint64_t WriteBatch(LogEntry* newest, bool fromWriter, bool finish);
  void ReportFlushed(std::uint64_t ticket);
  /// Writes the counts of repeated lines that are due once the lines have
  /// paused (DailyLogFile::ReportPausedRepeats).
  void ReportRepeats() {
    std::lock_guard<std::mutex> lock(sinkMutex);
    file.ReportPausedRepeats();
    file.Finish();
  }
  void WriterLoop();

 private:
  bool LinesArriveSoon() const;
  bool WaitForLines(std::int32_t timeoutMs);
  bool Retire();
};

struct LoggerAccess {
  static Logger::State& Of(Logger& logger) { return *logger.state_; }
};

namespace {

/// Builds the finished line of `tag` and a message of `messageLength` units
/// that `fill` writes, and queues it or writes it at once. `fill` returns
/// false when it cannot write the message after all; the line is then
/// dropped and the call returns false.
template <typename Fill>
bool EmitLine(Logger::State& state, std::u16string_view tag, std::size_t messageLength,
              Fill&& fill) {
  const std::uint32_t flags = state.flags.load(std::memory_order_relaxed);
  const LineMoment moment = state.Moment(flags);
  const std::u16string_view head = moment.prefix;

  const std::size_t tagLength = tag.empty() ? 0 : tag.size() + 2;
  LogEntry* entry = state.pools.Take(head.size() + tagLength + messageLength + 2);
  if (entry == nullptr) return true;
  char16_t* out = entry->text();
  out = std::copy(head.begin(), head.end(), out);
  if (!tag.empty()) {
    *out++ = u'[';
    out = std::copy(tag.begin(), tag.end(), out);
    *out++ = u']';
  }
  if (!fill(out)) {
    state.pools.Give(entry);
    return false;
  }
  out += messageLength;
  *out++ = u'\r';
  *out++ = u'\n';
  entry->time = moment.unixTime;
  entry->prefixLength = static_cast<std::uint16_t>(head.size());

  if (state.queued.load(std::memory_order_acquire) != 0) {
    state.Push(entry);
  } else {
    state.WriteBatch(entry, false, true);
  }
  return true;
}

void EmitWide(Logger::State& state, std::u16string_view tag, std::u16string_view message) {
  // No line shows more than its first units (the writer cuts and escapes
  // them), so no more are queued.
  message = message.substr(0, kQueuedMessageUnits);
  EmitLine(state, tag, message.size(), [message](char16_t* out) {
    std::copy(message.begin(), message.end(), out);
    return true;
  });
}

enum class NarrowEncoding { kAnsi, kUtf8 };

__attribute__((format(printf, 4, 0))) void EmitNarrow(Logger& logger, std::u16string_view tag,
                                                      NarrowEncoding encoding, const char* format,
                                                      va_list args) {
  char small[512];
  std::string large;
  std::string_view text;
  if (!FormatNarrowV(small, sizeof small, large, text, format, args)) return;
  Logger::State& state = LoggerAccess::Of(logger);
  // A unit takes at most three bytes in UTF-8 and two in an ANSI code page,
  // so these bytes give every unit a line can show.
  text = text.substr(0, 3 * kQueuedMessageUnits);
  // Most messages are ASCII, which every ANSI code page and UTF-8 keep as it
  // is: the bytes are widened one by one while they are checked, and only a
  // message that turns out not to be ASCII is converted.
  const std::string_view queued = text.substr(0, kQueuedMessageUnits);
  const bool ascii = EmitLine(state, tag, queued.size(), [queued](char16_t* out) {
    unsigned char seen = 0;
    for (char c : queued) {
      const auto byte = static_cast<unsigned char>(c);
      seen |= byte;
      *out++ = byte;
    }
    return seen < 0x80;
  });
  if (ascii) return;
  EmitWide(
      state, tag,
      encoding == NarrowEncoding::kAnsi ? LenientToWide(kCpAnsi, text) : Utf8ToUtf16Lenient(text));
}

}  // namespace

std::uint64_t Logger::State::WriteBatch(LogEntry* newest, bool fromWriter, bool finish) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(sinkMutex);
    const bool toFile = (flags.load(std::memory_order_relaxed) & kLogToFile) != 0;
    const bool stopped = fromWriter && running.load() == 0;
    auto take = [&](LogEntry* entry) {
      if (entry->flushTicket != 0) {
        ticket = std::max(ticket, entry->flushTicket);
      } else if (toFile && !stopped) {
        file.Add(entry->time, entry->view(), entry->prefixLength);
      }
    };
    // The lines go to the file oldest first. Their order is kept in an array
    // of pointers rather than by relinking the entries, so that the writer
    // changes none of them but the last of each run it gives back: a block
    // that a logging thread takes again is then not held changed in the
    // writer's cache. A batch too long for the array is relinked.
    if (!order) order.reset(new (std::nothrow) LogEntry*[kOrderCapacity]);
    std::size_t count = 0;
    LogEntry* entry = newest;
    for (; entry != nullptr && order && count < kOrderCapacity; entry = entry->next) {
      order[count++] = entry;
    }
    LogEntry* written = newest;
    if (entry == nullptr) {
      while (count > 0) take(order[--count]);
    } else {
      written = nullptr;
      while (newest != nullptr) {
        LogEntry* next = newest->next;
        newest->next = written;
        written = newest;
        newest = next;
      }
      for (entry = written; entry != nullptr; entry = entry->next) take(entry);
    }
    FreeLogEntries(written);
    // A flush also writes the counts of the repeats left out so far.
    if (ticket != 0) file.ReportRepeats();
    if (finish || ticket != 0) file.Finish();
  }
  ReportFlushed(ticket);
  return ticket;
}

void Logger::State::ReportFlushed(std::uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> lock(flushMutex);
  flushedTicket = std::max(flushedTicket, ticket);
  flushDone.notify_all();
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

bool Logger::State::WaitForLines(std::int32_t timeoutMs) {
  writerMayWait.store(true);
  // A line pushed before the store above is seen here; a push after it sees
  // the flag and signals. A positive time-out waits in any case.
  bool woken = true;
  if (timeoutMs > 0 || head.load() == nullptr) woken = wakeEvent->Wait(timeoutMs);
  writerMayWait.store(false, std::memory_order_relaxed);
  return woken;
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
  for (;;) {
    const std::int32_t timeout = waitTimeoutMs.load(std::memory_order_relaxed);
    bool woken = true;
    if (timeout > 0 || !LinesArriveSoon()) {
      // Woken by the event or by the time-out alike; a failed or spurious
      // wake only drains a list that may be empty. Without a positive
      // time-out the wait ends after the idle time. A wait that ran out
      // with the list still empty ends the writer.
      woken = WaitForLines(timeout > 0 ? timeout : kIdleExitMs);
    }
    if (running.load() == 0) break;
    LogEntry* newest = head.exchange(nullptr, std::memory_order_acquire);
    if (newest == nullptr) {
      if (!woken) {
        // A burst has ended: its repeats left out are counted in the file.
        ReportRepeats();
        if (Retire()) break;
      }
      continue;
    }
    std::size_t lines = 0;
    for (LogEntry* entry = newest; entry != nullptr && lines < kSmallBatch; entry = entry->next) {
      ++lines;
    }
    // While more lines wait, they join the same write; the lines reach the
    // file as soon as the writer has caught up.
    WriteBatch(newest, true, head.load(std::memory_order_relaxed) == nullptr);
    if (lines < kSmallBatch) {
      // Taking every line as it comes would move the list head between the
      // logging thread's cache and the writer's at every push; a short pause
      // lets a burst gather into one batch.
      for (int round = 0; round < kGatherRounds; ++round) std::this_thread::yield();
    }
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
  FreeLogEntries(state.head.exchange(nullptr, std::memory_order_acquire));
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
  state.flags.fetch_or(kLogToFile);
  state.file.Configure(std::move(directory), std::u16string(kDayFilePattern), FileEncoding::kUtf8);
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
  state_->file.SetEncoding(encoding);
}

void Logger::SetKeepDays(std::uint32_t days) {
  const std::int64_t now = state_->clock ? state_->clock().unixTime : CurrentUnixTime();
  std::lock_guard<std::mutex> lock(state_->sinkMutex);
  state_->file.SetKeepDays(days, now);
}

void Logger::SetDayLimit(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(state_->sinkMutex);
  state_->file.SetDayLimit(bytes);
}

void Logger::SetClockForTesting(std::function<LogTimestamp()> clock) {
  state_->clock = std::move(clock);
}

std::u16string Logger::LogDirectory() const {
  std::lock_guard<std::mutex> lock(state_->sinkMutex);
  return state_->file.directory();
}

bool Logger::Flush(std::int32_t timeoutMs) {
  State& state = *state_;
  if (state.queued.load(std::memory_order_acquire) == 0) return true;
  LogEntry* marker = NewLogEntry(0);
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

}  // namespace tsb
