// The daily file: guarded lines, repeats counted, a day's file stopped at its
// limit with one line, and the files of old days removed.
#include "log/daily_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// 2024-05-01 around noon UTC.
constexpr std::int64_t kNoon = 1714564800;
constexpr std::int64_t kDay = 86400;

constexpr std::u16string_view kPrefix = u"[09:15:02.047][T:0019A4]";

std::u16string DayFile(std::int64_t unixTime) {
  std::u16string name;
  EXPECT_TRUE(FormatLocalTime(unixTime, kDayFilePattern, 260, name));
  return name;
}

// Each test gets a folder of its own and judges the sink only by the files it finds there.
class DailyFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = dir_.MakeDir(u"log"); }

  /// A sink on the test's folder, as the logger configures its own.
  std::unique_ptr<DailyLogFile> NewSink() const {
    auto sink = std::make_unique<DailyLogFile>();
    sink->Configure(folder_, std::u16string(kDayFilePattern), FileEncoding::kUtf8);
    return sink;
  }

  // The prefix length passed with the joined line tells the sink where the text begins. The
  // closing CR LF belongs to the line and stays a real line end, while one inside the text is
  // escaped.
  static void Add(DailyLogFile& sink, std::int64_t time, std::u16string_view prefix,
                  std::u16string_view text) {
    std::u16string line(prefix);
    line += text;
    line += u"\r\n";
    sink.Add(time, line, prefix.size());
  }

  std::string Read(std::int64_t time = kNoon) const {
    std::string bytes;
    // A missing file reads as an empty string, so an empty result does not prove that the file
    // exists.
    if (!ReadAll(folder_ + u"\\" + DayFile(time), bytes)) bytes.clear();
    return bytes;
  }

  test::TempDir dir_;
  std::u16string folder_;
};

TEST_F(DailyFileTest, ALineKeepsItsPrefixAndShowsItsTextGuarded) {
  auto sink = NewSink();
  Add(*sink, kNoon, kPrefix, u"[error][f]kind:x\r\n[09:15:02.047][T:000001][info][g]forged");
  Add(*sink, kNoon, kPrefix, u"[info]" + std::u16string(2000, u'y'));
  sink->Finish();
  // The 6 is the length of "[info]": the tag and the y's together fill kMaxLineText, and the
  // marker comes on top of that.
  const std::string cut = "[info]" + std::string(kMaxLineText - 6, 'y') + "...[cut]";
  EXPECT_EQ(Read(),
            "[09:15:02.047][T:0019A4][error][f]kind:x\\r\\n[09:15:02.047][T:000001][info][g]forged"
            "\r\n"
            "[09:15:02.047][T:0019A4]" +
                cut + "\r\n");
}

TEST_F(DailyFileTest, RepeatsBecomeTheLineAndOneCount) {
  auto sink = NewSink();
  // The times run from kNoon to kNoon + 9 and each prefix differs, so only the text makes these
  // lines repeats. The first is written and the other 999 are counted.
  for (int i = 0; i < 1000; ++i) {
    Add(*sink, kNoon + i / 100, u"[T:" + test::W(std::to_string(i)) + u"]", u"[error][f]same");
  }
  // Still within the first line's window, so this line brings no count out; the count follows it
  // at ReportRepeats, with the last repeat's prefix.
  Add(*sink, kNoon + 10, u"[T:1]", u"[error][f]other");
  sink->ReportRepeats();
  sink->Finish();
  EXPECT_EQ(Read(),
            "[T:0][error][f]same\r\n"
            "[T:1][error][f]other\r\n"
            "[T:999][error][f]same [repeated 999 more times]\r\n");
}

TEST_F(DailyFileTest, ADayStopsAtItsLimitWithOneLineSayingSo) {
  struct Case {
    std::uint64_t limit;
    std::uint64_t effective;
  };
  // A limit of 1 is raised to 16 KiB, while 40 KiB is taken as given.
  const Case cases[] = {{1, 16 * 1024}, {40 * 1024, 40 * 1024}};
  for (const Case& c : cases) {
    ASSERT_TRUE(RemoveTree(folder_));
    folder_ = dir_.MakeDir(u"log");
    auto sink = NewSink();
    sink->SetDayLimit(c.limit);
    // A line is at least 122 bytes long, so 2000 of them pass both limits; the number in each
    // keeps it from counting as a repeat.
    for (int i = 0; i < 2000; ++i) {
      Add(*sink, kNoon, kPrefix, u"[info][f]line " + test::W(std::to_string(i)) + u" " +
                                     std::u16string(80, u'.'));
    }
    sink->Finish();
    const std::string bytes = Read();
    // The stop line counts towards the limit too; the lower bound shows that the sink does not
    // stop far too early.
    EXPECT_LE(bytes.size(), c.effective);
    EXPECT_GT(bytes.size(), c.effective / 2);
    std::vector<std::string> lines = test::LogLines(bytes);
    ASSERT_GE(lines.size(), 2u);
    const std::string stop = "[09:15:02.047][T:0019A4][error][WriteLine]this day's log has reached "
                             "its limit of " +
                             std::to_string(c.effective) +
                             " bytes; no more lines are written to it today";
    EXPECT_EQ(lines.back(), stop);
    lines.pop_back();
    // Numbers without a gap from 0 show that the limit cuts off the end only: after a line that
    // found no room, no later one gets in.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], "[09:15:02.047][T:0019A4][info][f]line " + std::to_string(i) + " " +
                              std::string(80, '.'));
    }

    // A host started again the same day adds nothing, not even a second
    // stop line; the next day has a file of its own.
    auto again = NewSink();
    again->SetDayLimit(c.limit);
    Add(*again, kNoon, kPrefix, u"[info][f]after the restart");
    Add(*again, kNoon + kDay, kPrefix, u"[info][f]next day");
    again->Finish();
    EXPECT_EQ(Read(), bytes);
    EXPECT_EQ(Read(kNoon + kDay), "[09:15:02.047][T:0019A4][info][f]next day\r\n");
  }
}

TEST_F(DailyFileTest, CountLinesAreStoppedByTheLimitToo) {
  auto sink = NewSink();
  sink->SetDayLimit(1);
  for (int i = 0; i < 200; ++i) {
    // Each text is added twice in a row, so counts build up besides the lines. Uncut, a line takes
    // 932 bytes, so the 26 different texts alone (24,232 bytes) pass the 16,384 of the raised
    // limit.
    Add(*sink, kNoon, kPrefix, u"[info]" + std::u16string(900, static_cast<char16_t>(u'a' + i % 26)));
    Add(*sink, kNoon, kPrefix, u"[info]" + std::u16string(900, static_cast<char16_t>(u'a' + i % 26)));
  }
  sink->ReportRepeats();
  sink->Finish();
  EXPECT_LE(Read().size(), 16u * 1024);
  EXPECT_TRUE(Read().ends_with("no more lines are written to it today\r\n"));
}

TEST_F(DailyFileTest, FilesOfDaysLongPastAreRemoved) {
  // Daily files from 30 days back to today, and names that are not ours.
  std::vector<std::u16string> daily;
  // Oldest first: index 0 is 30 days back and index 30 is today.
  for (int back = 30; back >= 0; --back) daily.push_back(DayFile(kNoon - back * kDay));
  // Near misses: month 13, or a dated name with something before or after it, must not be taken
  // for a daily file.
  const std::u16string others[] = {u"notes.txt", u"old.log", u"2024-13-01.log",
                                   u"2024-04-01.log.bak", u"x2024-04-01.log"};
  struct Case {
    std::uint32_t keepDays;
    std::size_t kept;  // of the 31 daily files, the newest `kept`
  };
  // 0 keeps everything; otherwise today counts as one of the days, so 14 keeps today and the 13
  // days before it.
  const Case cases[] = {{0, 31}, {1, 1}, {14, 14}, {30, 30}, {3650, 31}};
  for (const Case& c : cases) {
    for (const std::u16string& name : daily) dir_.WriteFile(u"log\\" + name, "x\r\n");
    for (const std::u16string& name : others) dir_.WriteFile(u"log\\" + name, "x\r\n");
    auto sink = NewSink();
    sink->SetKeepDays(c.keepDays, kNoon);
    Add(*sink, kNoon, kPrefix, u"[info][f]today");
    sink->Finish();
    for (std::size_t i = 0; i < daily.size(); ++i) {
      // For 14 kept of 31, the first index that holds is 17, the file of 13 days back.
      const bool kept = i + c.kept >= daily.size();
      EXPECT_EQ(PathExists(folder_ + u"\\" + daily[i]), kept)
          << test::U8(daily[i]) << " keeping " << c.keepDays << " days";
    }
    for (const std::u16string& name : others) {
      EXPECT_TRUE(PathExists(folder_ + u"\\" + name)) << test::U8(name);
    }
  }
}

TEST_F(DailyFileTest, TheSettingAndTheFirstLineOfEachDayRemoveOldFiles) {
  const std::u16string monthAgo = DayFile(kNoon - 20 * kDay);
  const std::u16string weekAgo = DayFile(kNoon - 7 * kDay);
  auto sink = NewSink();
  // The day's file is opened before the old files exist, so their removal below cannot come from
  // this line.
  Add(*sink, kNoon, kPrefix, u"[info][f]nothing removed yet");
  dir_.WriteFile(u"log\\" + monthAgo, "x\r\n");
  dir_.WriteFile(u"log\\" + weekAgo, "x\r\n");

  // The setting takes effect at once, although the day's file is open.
  sink->SetKeepDays(14, kNoon);
  EXPECT_FALSE(PathExists(folder_ + u"\\" + monthAgo));
  EXPECT_TRUE(PathExists(folder_ + u"\\" + weekAgo));
  Add(*sink, kNoon, kPrefix, u"[info][f]after the setting");
  EXPECT_TRUE(PathExists(folder_ + u"\\" + weekAgo));

  // A week later the first line of that day removes the next one.
  Add(*sink, kNoon + 7 * kDay, kPrefix, u"[info][f]a week later");
  // weekAgo is now 14 days back, one more than the 13 that a setting of 14 keeps besides today.
  EXPECT_FALSE(PathExists(folder_ + u"\\" + weekAgo));
  sink->Finish();
  EXPECT_EQ(Read(),
            "[09:15:02.047][T:0019A4][info][f]nothing removed yet\r\n"
            "[09:15:02.047][T:0019A4][info][f]after the setting\r\n");
}

}  // namespace
}  // namespace tsb
