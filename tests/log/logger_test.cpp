// The asynchronous logger: line format, encodings, the daily file, the
// queue under concurrent callers, the writer's time-out and the shutdown.
#include "log/logger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/line_guard.h"
#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// 2024-05-01 around noon UTC: the same calendar day in every time zone.
constexpr std::int64_t kNoon = 1714564800;

std::string Hex6(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", value);
  return text;
}

std::u16string DayFile(std::int64_t unixTime) {
  std::u16string name;
  EXPECT_TRUE(FormatLocalTime(unixTime, u"%Y-%m-%d.log", 260, name));
  return name;
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFixedClock(LocalTime{2024, 5, 1, 9, 15, 2, 47}, kNoon);
    logger_.Start(dir_.Sub(u"host.exe"));
  }

  void UseFixedClock(LocalTime local, std::int64_t unixTime) {
    LogTimestamp stamp{local, unixTime};
    logger_.SetClockForTesting([stamp] { return stamp; });
  }

  std::u16string PathOf(std::int64_t unixTime) const {
    return logger_.LogDirectory() + u"\\" + DayFile(unixTime);
  }

  /// The day's file as bytes, empty when it does not exist.
  std::string Read(std::int64_t unixTime = kNoon) const {
    std::string bytes;
    if (!ReadAll(PathOf(unixTime), bytes)) bytes.clear();
    return bytes;
  }

  std::string FlushAndRead(std::int64_t unixTime = kNoon) {
    EXPECT_TRUE(logger_.Flush(-1));
    return Read(unixTime);
  }

  /// Waits (bounded, for failure reporting only) until `text` is in the file.
  bool EventuallyContains(const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (Read().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  /// Logs `line` and waits for its write while `point` fails with `error`.
  void LogWhileFailing(FaultPoint point, std::uint32_t error, const char* line) {
    ScopedFault fault(point, error);
    LogInfo(logger_, "%s", line);
    EXPECT_TRUE(logger_.Flush(-1));
  }

  test::TempDir dir_;
  Logger logger_;
};

TEST_F(LoggerTest, WritesTheLineFormatIntoTheFolderBesideTheProgram) {
  EXPECT_EQ(logger_.LogDirectory(), dir_.Sub(u"log\\TitleShelfBridge"));
  EXPECT_TRUE(PathExists(logger_.LogDirectory()));
  LogError(logger_, "[%s]RunCmd failed, cmd:%s, ExitCode:%d", "GetGameList_WZ", "x", 1);
  LogInfo(logger_, "[%s]ok", "HearthliftInit");
  const std::string tid = Hex6(CurrentThreadId());
  EXPECT_EQ(FlushAndRead(), "[09:15:02.047][T:" + tid +
                                "][error][GetGameList_WZ]RunCmd failed, cmd:x, ExitCode:1\r\n"
                                "[09:15:02.047][T:" +
                                tid + "][info][HearthliftInit]ok\r\n");
}

TEST_F(LoggerTest, PrefixFlagsGiveTheirParts) {
  const std::string pid = Hex6(CurrentProcessId());
  const std::string tid = Hex6(CurrentThreadId());
  struct Case {
    std::uint32_t flags;
    std::string pattern;  // regular expression of the whole line
  };
  const Case cases[] = {
      {0, R"(\[info\]m)"},
      {kLogDate, R"(\[2024-05-01\]\[info\]m)"},
      {kLogTime, R"(\[09:15:02\.047\]\[info\]m)"},
      {kLogDate | kLogTime, R"(\[2024-05-01 09:15:02\.047\]\[info\]m)"},
      {kLogUptime, R"(\[S:[1-9][0-9]*\]\[info\]m)"},
      {kLogElapsed, R"(\[R:[0-9]+\]\[info\]m)"},
      {kLogPid, R"(\[P:)" + pid + R"(\]\[info\]m)"},
      {kLogTid, R"(\[T:)" + tid + R"(\]\[info\]m)"},
      {kLogDate | kLogTime | kLogUptime | kLogElapsed | kLogPid | kLogTid,
       R"(\[2024-05-01 09:15:02\.047\]\[S:[0-9]+\]\[R:[0-9]+\]\[P:)" + pid + R"(\]\[T:)" + tid +
           R"(\]\[info\]m)"},
  };
  // Each message differs: the same one again would count as a repeat.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    logger_.SetFlags(cases[i].flags | kLogToFile);
    LogInfo(logger_, "m%u", static_cast<unsigned>(i));
  }
  std::vector<std::string> lines = test::LogLines(FlushAndRead());
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(cases[i].pattern + std::to_string(i))))
        << "flags " << cases[i].flags << ": " << lines[i];
  }
}

TEST_F(LoggerTest, EachLineHasThePrefixOfItsOwnMoment) {
  // One thread logs lines whose moments differ in one field each, and one
  // moment twice: every line shows its own time, also after one whose
  // prefix was the same.
  logger_.SetFlags(kLogDate | kLogTime | kLogToFile);
  const LocalTime moments[] = {
      {2024, 5, 1, 9, 15, 2, 47},  {2024, 5, 1, 9, 15, 2, 47},  {2024, 5, 1, 9, 15, 2, 48},
      {2024, 5, 1, 9, 15, 3, 48},  {2024, 5, 1, 9, 16, 3, 48},  {2024, 5, 1, 10, 16, 3, 48},
      {2024, 5, 2, 10, 16, 3, 48}, {2024, 6, 2, 10, 16, 3, 48}, {2025, 6, 2, 10, 16, 3, 48},
  };
  std::string expected;
  int line = 0;
  for (const LocalTime& t : moments) {
    UseFixedClock(t, kNoon);
    LogInfo(logger_, "m%d", line);
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "[%d-%02d-%02d %02d:%02d:%02d.%03d]", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond);
    expected += std::string(prefix) + "[info]m" + std::to_string(line++) + "\r\n";
  }
  EXPECT_EQ(FlushAndRead(), expected);
}

TEST_F(LoggerTest, LinesAreWithoutFileSinkNotWritten) {
  logger_.SetFlags(kLogTime | kLogTid);
  LogInfo(logger_, "dropped");
  EXPECT_EQ(FlushAndRead(), "");
}

TEST(LoggerEncodingTest, FileEncodingsHaveNoByteOrderMarkAndEndInCrLf) {
  ASSERT_EQ(AnsiCodePage(), 936u);
  struct Case {
    FileEncoding encoding;
    std::string bytes;
  };
  const Case cases[] = {
      {FileEncoding::kUtf8, "[error]A\xE4\xB8\xAD\xE6\x96\x87\r\n"},
      {FileEncoding::kAnsi, "[error]A\xD6\xD0\xCE\xC4\r\n"},
      {FileEncoding::kUtf16, std::string("[\0e\0r\0r\0o\0r\0]\0A\0\x2D\x4E\x87\x65\r\0\n\0", 24)},
  };
  for (const Case& c : cases) {
    test::TempDir other;
    Logger logger;
    logger.Start(other.Sub(u"host.exe"));
    logger.SetClockForTesting([] { return LogTimestamp{{}, kNoon}; });
    logger.SetFlags(kLogToFile);
    logger.SetFileEncoding(c.encoding);
    LogErrorW(logger, u"%s\u4E2D\u6587", u"A");
    ASSERT_TRUE(logger.Flush(-1));
    std::string bytes;
    ASSERT_TRUE(ReadAll(logger.LogDirectory() + u"\\" + DayFile(kNoon), bytes));
    EXPECT_EQ(bytes, c.bytes) << "encoding " << static_cast<int>(c.encoding);
  }
}

TEST_F(LoggerTest, NarrowTextArrivesAsTheSameCharactersInUtf8) {
  ASSERT_EQ(AnsiCodePage(), 936u);
  logger_.SetFlags(kLogToFile);
  // 中文 in GBK through the ANSI entry point, and in UTF-8 through the UTF-8
  // one, with a stray byte FF that becomes U+FFFD.
  LogInfo(logger_, "[%s]\xD6\xD0\xCE\xC4", "f");
  LogErrorUtf8(logger_, "[%s]\xE4\xB8\xAD\xE6\x96\x87\xFF", "g");
  EXPECT_EQ(FlushAndRead(),
            "[info][f]\xE4\xB8\xAD\xE6\x96\x87\r\n"
            "[error][g]\xE4\xB8\xAD\xE6\x96\x87\xEF\xBF\xBD\r\n");
}

TEST_F(LoggerTest, MessagesArriveWholeUpToTheLineLengthAndCutBeyond) {
  logger_.SetFlags(kLogToFile);
  // The line's text is the tag "[error]" and the message.
  const std::size_t whole = kMaxLineText - 7;
  const std::size_t lengths[] = {0, 1, 510, 511, 512, 513, whole, whole + 1, 100000};
  std::string expected;
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    const std::size_t length = lengths[i];
    // The narrow and the wide entry point, each line with a mark of its own
    // (the same line twice would count as a repeat).
    for (const bool wide : {false, true}) {
      if (wide && length < 3) continue;
      std::string message(length, 'x');
      if (length >= 3) {
        message[0] = wide ? 'w' : 'n';
        message[1] = static_cast<char>('a' + i);
      }
      if (length > 0) message.back() = 'y';
      if (wide) {
        LogErrorW(logger_, u"%s", test::W(message).c_str());
      } else {
        LogError(logger_, "%s", message.c_str());
      }
      expected +=
          "[error]" + (length <= whole ? message : message.substr(0, whole) + "...[cut]") + "\r\n";
    }
  }
  EXPECT_EQ(FlushAndRead(), expected);
}

TEST_F(LoggerTest, NoValueForgesALine) {
  ASSERT_EQ(AnsiCodePage(), 936u);
  logger_.SetFlags(kLogToFile);
  const char forged[] = "x\r\n[09:15:02.047][T:000001][error][Other]forged\n\x1B[2J";
  const char shown[] = "x\\r\\n[09:15:02.047][T:000001][error][Other]forged\\n\\x1B[2J";
  // Through every entry point, ASCII and not.
  LogInfo(logger_, "[%s]DisklessType %s not found", "f", forged);
  LogError(logger_, "[%s]\xD6\xD0%s", "g", forged);
  LogErrorUtf8(logger_, "[%s]\xE4\xB8\xAD%s", "h", forged);
  LogErrorW(logger_, u"[%s]%s", u"i", test::W(forged).c_str());
  EXPECT_EQ(FlushAndRead(), std::string("[info][f]DisklessType ") + shown +
                                " not found\r\n"
                                "[error][g]\xE4\xB8\xAD" +
                                shown +
                                "\r\n"
                                "[error][h]\xE4\xB8\xAD" +
                                shown + "\r\n[error][i]" + shown + "\r\n");
}

TEST_F(LoggerTest, ARepeatedLineIsWrittenOnceWithTheCountOfTheOthers) {
  logger_.SetFlags(kLogToFile);
  // A long time-out: the writer takes the lines only at the flush, so no
  // pause of this thread ends the burst early.
  logger_.SetWaitTimeout(3600 * 1000);
  ASSERT_TRUE(logger_.Flush(-1));
  for (int i = 0; i < 500; ++i) LogError(logger_, "[%s]DisklessType %s not found", "f", "zz");
  LogInfo(logger_, "[%s]another", "g");
  EXPECT_EQ(FlushAndRead(),
            "[error][f]DisklessType zz not found\r\n"
            "[info][g]another\r\n"
            "[error][f]DisklessType zz not found [repeated 499 more times]\r\n");
}

TEST_F(LoggerTest, TheCountIsWrittenWhenTheLinesPause) {
  logger_.SetFlags(kLogToFile);
  for (int i = 0; i < 10; ++i) LogError(logger_, "[%s]again", "f");
  // No flush: the writer writes the count once no line has come for a
  // while (should this thread have paused half-way, the flush below writes
  // the rest).
  EXPECT_TRUE(EventuallyContains("[error][f]again [repeated "));
  std::vector<std::string> lines = test::LogLines(FlushAndRead());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[error][f]again");
  const std::regex count(R"(\[error\]\[f\]again \[repeated (\d+) more times?\])");
  int repeats = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, count)) << lines[i];
    repeats += std::stoi(match[1]);
  }
  EXPECT_EQ(repeats, 9);
}

TEST_F(LoggerTest, ConcurrentThreadsLoseNoLineAndKeepTheirOrder) {
  constexpr int kThreads = 8;
  constexpr int kLines = 3000;
  logger_.SetFlags(kLogToFile);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) {
        LogInfo(logger_, "[worker]thread %d line %d end", t, i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> lines = test::LogLines(FlushAndRead());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  const std::regex line(R"(\[info\]\[worker\]thread (\d) line (\d+) end)");
  for (const std::string& text : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << "torn line: " << text;
    int t = std::stoi(match[1]);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(std::stoi(match[2]), next[t]) << "thread " << t << " out of order";
    next[t] = std::stoi(match[2]) + 1;
  }
}

TEST_F(LoggerTest, LineLoggedBeforeMidnightGoesIntoThatDaysFile) {
  // The next local midnight after kNoon, from the local time of kNoon.
  std::u16string clock;
  ASSERT_TRUE(FormatLocalTime(kNoon, u"%H %M %S", 64, clock));
  int hour = 0, minute = 0, second = 0;
  ASSERT_EQ(std::sscanf(test::U8(clock).c_str(), "%d %d %d", &hour, &minute, &second), 3);
  const std::int64_t midnight = kNoon - (hour * 3600 + minute * 60 + second) + 86400;
  ASSERT_NE(DayFile(midnight - 1), DayFile(midnight));

  // A long time-out: nothing is written until the flush, well after both
  // lines were logged.
  logger_.SetWaitTimeout(3600 * 1000);
  ASSERT_TRUE(logger_.Flush(-1));
  UseFixedClock(LocalTime{2024, 5, 1, 23, 59, 59, 900}, midnight - 1);
  LogInfo(logger_, "[f]before");
  UseFixedClock(LocalTime{2024, 5, 2, 0, 0, 1, 0}, midnight + 1);
  LogInfo(logger_, "[f]after");
  ASSERT_TRUE(logger_.Flush(-1));

  const std::string tid = Hex6(CurrentThreadId());
  EXPECT_EQ(Read(midnight - 1), "[23:59:59.900][T:" + tid + "][info][f]before\r\n");
  EXPECT_EQ(Read(midnight + 1), "[00:00:01.000][T:" + tid + "][info][f]after\r\n");
}

TEST_F(LoggerTest, EveryWriteGoesToTheCurrentEndOfTheFile) {
  logger_.SetFlags(kLogToFile);
  LogInfo(logger_, "one");
  ASSERT_TRUE(logger_.Flush(-1));
  {
    // Another writer of the same file, as a second process would be.
    AppendFile other;
    ASSERT_TRUE(other.Open(PathOf(kNoon)));
    ASSERT_TRUE(other.Append("other\r\n", 7));
  }
  LogInfo(logger_, "two");
  EXPECT_EQ(FlushAndRead(), "[info]one\r\nother\r\n[info]two\r\n");
}

TEST_F(LoggerTest, FileThatCannotBeOpenedLosesTheLineAndIsTriedAgain) {
  logger_.SetFlags(kLogToFile);
  LogWhileFailing(FaultPoint::kOpenFile, kErrorAccessDenied, "lost");
  LogInfo(logger_, "kept");
  EXPECT_EQ(FlushAndRead(), "[info]kept\r\n");
}

TEST_F(LoggerTest, AWriteThatStopsShortLeavesNoCutLine) {
  logger_.SetFlags(kLogToFile);
  LogInfo(logger_, "before");
  ASSERT_TRUE(logger_.Flush(-1));
  // The disk fills up half-way through the write of this line.
  LogWhileFailing(FaultPoint::kAppendFile, kErrorDiskFull, "cut by a full disk");
  LogInfo(logger_, "after");
  EXPECT_EQ(FlushAndRead(), "[info]before\r\n[info]after\r\n");
}

TEST_F(LoggerTest, AShortAppendIsTakenBackWholly) {
  const std::u16string path = dir_.Sub(u"append.log");
  for (const std::string& existing : {std::string(), std::string("kept\r\n")}) {
    ASSERT_TRUE(WriteAll(path, existing.data(), static_cast<std::uint32_t>(existing.size())));
    AppendFile file;
    ASSERT_TRUE(file.Open(path));
    {
      ScopedFault full(FaultPoint::kAppendFile, kErrorDiskFull);
      EXPECT_FALSE(file.Append("a line of some length\r\n", 23));
    }
    EXPECT_TRUE(file.Append("next\r\n", 6));
    file.Close();
    std::string bytes;
    ASSERT_TRUE(ReadAll(path, bytes));
    EXPECT_EQ(bytes, existing + "next\r\n");
  }
}

TEST_F(LoggerTest, LinesAfterAnIdlePauseAreWritten) {
  logger_.SetFlags(kLogToFile);
  LogInfo(logger_, "first");
  ASSERT_TRUE(logger_.Flush(-1));
  // Long enough for the writer to end by itself; the next line starts a
  // new one.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  LogInfo(logger_, "second");
  EXPECT_TRUE(EventuallyContains("[info]second\r\n"));
  EXPECT_EQ(Read(), "[info]first\r\n[info]second\r\n");
}

TEST_F(LoggerTest, LinesComingAsWritersEndAndStartAreAllWrittenInOrder) {
  logger_.SetFlags(kLogToFile);
  // Pauses from none to longer than the writer's idle time: a line finds a
  // writer at work, one about to end, or none, and is written by the writer
  // it found or by one it started.
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    LogInfo(logger_, "line %d", i);
    expected += "[info]line " + std::to_string(i) + "\r\n";
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 40)));
  }
  EXPECT_TRUE(EventuallyContains("[info]line 59\r\n"));
  EXPECT_EQ(Read(), expected);
}

TEST_F(LoggerTest, PushWakesTheWriterWhenTheTimeOutIsInfinite) {
  logger_.SetFlags(kLogToFile);
  LogInfo(logger_, "woken");
  EXPECT_TRUE(EventuallyContains("[info]woken\r\n"));
}

TEST_F(LoggerTest, PositiveTimeOutWritesOnlyWhenItElapses) {
  logger_.SetFlags(kLogToFile);
  // The flush of a queued line wakes the writer, which then picks the
  // time-out up for its next wait (a flush with nothing queued returns at
  // once and would leave the writer in the wait it was in).
  logger_.SetWaitTimeout(3600 * 1000);
  LogInfo(logger_, "flushed");
  ASSERT_TRUE(logger_.Flush(-1));
  // A wake signal left over from the flush (when the writer had already
  // taken the lines) ends one wait early; it is spent before the next line.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LogInfo(logger_, "waiting");
  // No push signals now: whatever time passes short of an hour, the line
  // stays queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Read(), "[info]flushed\r\n");

  logger_.SetWaitTimeout(20);
  ASSERT_TRUE(logger_.Flush(-1));
  LogInfo(logger_, "timed");
  // Nothing signals this line; only the elapsing time-out writes it.
  EXPECT_TRUE(EventuallyContains("[info]timed\r\n"));
  EXPECT_EQ(Read(), "[info]flushed\r\n[info]waiting\r\n[info]timed\r\n");
}

TEST_F(LoggerTest, SecondStartKeepsTheWriterAndItsLines) {
  logger_.SetFlags(kLogToFile);
  logger_.SetWaitTimeout(3600 * 1000);
  ASSERT_TRUE(logger_.Flush(-1));
  LogInfo(logger_, "first");
  logger_.Start(dir_.Sub(u"host.exe"));
  LogInfo(logger_, "second");
  EXPECT_EQ(FlushAndRead(), "[info]first\r\n[info]second\r\n");
}

TEST(LoggerShutdownTest, QueuedLinesAreFreedWithoutWriting) {
  test::TempDir dir;
  std::u16string folder;
  {
    Logger logger;
    logger.Start(dir.Sub(u"host.exe"));
    logger.SetClockForTesting([] { return LogTimestamp{{}, kNoon}; });
    folder = logger.LogDirectory();
    logger.SetWaitTimeout(3600 * 1000);
    ASSERT_TRUE(logger.Flush(-1));
    for (int i = 0; i < 1000; ++i) LogInfo(logger, "queued %d", i);
  }
  std::string bytes;
  if (ReadAll(folder + u"\\" + DayFile(kNoon), bytes)) {
    EXPECT_EQ(bytes, "");
  }
}

TEST(LoggerShutdownTest, NotStartedLoggerWritesNothingAndEndsCleanly) {
  Logger logger;
  LogInfo(logger, "before start");
  LogErrorW(logger, u"%s", u"wide");
  EXPECT_TRUE(logger.Flush(0));
  EXPECT_EQ(logger.LogDirectory(), u"");
}

}  // namespace
}  // namespace tsb
