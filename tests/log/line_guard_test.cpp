// The guard of a line's text: escapes, the cut, and the filter of repeats.
#include "log/line_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// Checks how a log line's text is made to fit on one line of the file and how repeats of it are
// held back. The guard tests go through Shown, which returns a copy of the guarded text because
// scratch lives only for the call. The filter tests feed lines with made-up times to a
// RepeatFilter and watch two results: what Admit returns for a line, and the counts handed to a
// callback by Admit itself, ReportAll or ReportPaused. The times come with the lines, so a window
// of a minute is run through without waiting.
std::u16string Shown(std::u16string_view text) {
  std::u16string scratch;
  return std::u16string(GuardLineText(text, scratch));
}

TEST(LineGuardTest, ControlCharactersBecomeVisibleEscapes) {
  struct Case {
    std::u16string text;
    std::u16string shown;
  };
  // ASCII controls are shown with a letter or two hex digits, and units from 0x80 up with four.
  // The text with a zero needs its length given, or it would end at the zero.
  const Case cases[] = {
      {u"[f]plain text", u"[f]plain text"},
      {u"kind:a\r\n[09:15:02.047][T:0019A4][error][X]forged",
       u"kind:a\\r\\n[09:15:02.047][T:0019A4][error][X]forged"},
      {u"a\tb", u"a\\tb"},
      {u"\x1B[31mred", u"\\x1B[31mred"},
      {std::u16string(u"a\0b", 3), u"a\\x00b"},
      {u"del\x7F", u"del\\x7F"},
      {u"next\u0085line", u"next\\u0085line"},
      {u"sep\u2028par\u2029", u"sep\\u2028par\\u2029"},
      {u"\u202Eevil\u2066x\u2069", u"\\u202Eevil\\u2066x\\u2069"},
      // Paths keep their backslashes; printable text of any script stays.
      {u"D:\\Games\\\u82F1\u96C4\u8054\u76DF", u"D:\\Games\\\u82F1\u96C4\u8054\u76DF"},
      {u"\U0001F600\u00A0\uFFFD", u"\U0001F600\u00A0\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c.text), c.shown) << test::U8(c.text);
  }
}

TEST(LineGuardTest, NoUnitThatBreaksOrTurnsALineGetsThrough) {
  // The counter is wider than a char16_t, which would wrap after 0xFFFF and never end the loop.
  // Lone surrogates are among the values and must come back unchanged.
  for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
    const auto unit = static_cast<char16_t>(value);
    const std::u16string text = {u'a', unit, u'b'};
    const std::u16string shown = Shown(text);
    const bool breaking = value < 0x20 || (value >= 0x7F && value <= 0x9F) ||
                          (value >= 0x2028 && value <= 0x202E) ||
                          (value >= 0x2066 && value <= 0x2069);
    if (breaking) {
      EXPECT_GE(shown.size(), 4u) << value;
      EXPECT_EQ(shown.find(unit), std::u16string::npos) << value;
      EXPECT_EQ(shown.front(), u'a');
      EXPECT_EQ(shown.back(), u'b');
    } else {
      EXPECT_EQ(shown, text) << value;
    }
  }
}

TEST(LineGuardTest, LongTextsAreCutWithoutSplittingAnEscapeOrAPair) {
  const std::u16string x(kMaxLineText, u'x');
  const std::u16string pair = u"\U0001F600";
  struct Case {
    std::u16string text;
    std::u16string shown;
  };
  // The limit applies to the text after escaping. An escaped line feed takes 2 units, so
  // kMaxLineText - 1 x's leave no room and it is dropped whole, while kMaxLineText - 2 leave just
  // enough. After a leading line feed, kMaxLineText - 4 x's and a pair fill the limit exactly, so
  // the cut comes at y; with one more x the whole pair goes.
  const Case cases[] = {
      {x, x},
      {x + u"y", x + std::u16string(kCutMarker)},
      {x.substr(1) + u"\n", x.substr(1) + std::u16string(kCutMarker)},
      {x.substr(2) + u"\n", x.substr(2) + u"\\n"},
      // A pair across the cut, in the plain text and after an escape.
      {x.substr(1) + pair, x.substr(1) + std::u16string(kCutMarker)},
      {u"\n" + x.substr(4) + pair + u"y", u"\\n" + x.substr(4) + pair + std::u16string(kCutMarker)},
      {u"\n" + x.substr(3) + pair, u"\\n" + x.substr(3) + std::u16string(kCutMarker)},
      {std::u16string(kMaxLineText, u'\x1B'),
       [] {
         std::u16string escapes;
         for (std::size_t i = 0; i < kMaxLineText / 4; ++i) escapes += u"\\x1B";
         return escapes + std::u16string(kCutMarker);
       }()},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::u16string shown = Shown(cases[i].text);
    EXPECT_EQ(shown, cases[i].shown) << "case " << i;
    EXPECT_LE(shown.size(), kMaxLineText + kCutMarker.size()) << "case " << i;
  }
}

// What a run gave: one flag for each line in order, and the counts in the order they were
// reported.
struct Outcome {
  std::vector<bool> admitted;
  std::vector<std::u16string> reports;  // "text|prefix|time|count"
};

/// Runs the lines (time, prefix, text) through one filter, then ReportAll
/// when `reportAll`.
Outcome Filter(const std::vector<std::tuple<std::int64_t, std::u16string, std::u16string>>& lines,
               bool reportAll) {
  RepeatFilter filter;
  Outcome outcome;
  auto report = [&outcome](const RepeatCount& count) {
    outcome.reports.push_back(std::u16string(count.text) + u"|" + std::u16string(count.prefix) +
                              u"|" + test::W(std::to_string(count.time)) + u"|" +
                              test::W(std::to_string(count.count)));
  };
  for (const auto& [time, prefix, text] : lines) {
    outcome.admitted.push_back(filter.Admit(time, prefix, text, report));
  }
  if (reportAll) filter.ReportAll(report);
  return outcome;
}

TEST(RepeatFilterTest, ARepeatInTheWindowIsCountedNotWritten) {
  // The same text from two threads, then ReportAll; the count names the
  // last repeat's prefix and time.
  const Outcome outcome = Filter({{100, u"[T:1]", u"[error]same"},
                                  {100, u"[T:2]", u"[error]same"},
                                  {130, u"[T:1]", u"[error]same"},
                                  {159, u"[T:3]", u"[error]same"},
                                  {159, u"[T:3]", u"[error]other"}},
                                 true);
  // The window runs from the line written at 100, not from the last repeat: 159 is still inside it
  // and 160, in the next test, is not.
  EXPECT_EQ(outcome.admitted, (std::vector<bool>{true, false, false, false, true}));
  EXPECT_EQ(outcome.reports, (std::vector<std::u16string>{u"[error]same|[T:3]|159|3"}));
}

TEST(RepeatFilterTest, TheLineIsWrittenAgainOnceItsWindowHasPassed) {
  const Outcome outcome = Filter({{100, u"p", u"a"},
                                  {110, u"q", u"a"},
                                  {160, u"r", u"a"},
                                  {160, u"r", u"a"}},
                                 false);
  EXPECT_EQ(outcome.admitted, (std::vector<bool>{true, false, true, false}));
  // The count of the first window is reported before the line that opens
  // the second; that window's repeat waits for ReportAll.
  EXPECT_EQ(outcome.reports, (std::vector<std::u16string>{u"a|q|110|1"}));
}

TEST(RepeatFilterTest, ACountIsReportedWhenAnyLaterLineShowsItsWindowPassed) {
  const Outcome outcome =
      Filter({{100, u"p", u"a"}, {101, u"p", u"a"}, {102, u"p", u"a"}, {161, u"p", u"b"}}, false);
  // At 161 the window opened at 100 is over, so a line with another text is enough to bring out
  // the count, without ReportAll.
  EXPECT_EQ(outcome.admitted, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(outcome.reports, (std::vector<std::u16string>{u"a|p|102|2"}));
}

TEST(RepeatFilterTest, ALinePushedOutByOthersHasItsCountReportedFirst) {
  std::vector<std::tuple<std::int64_t, std::u16string, std::u16string>> lines = {
      {100, u"p", u"a"}, {100, u"p", u"a"}};
  // With the first text in one slot, this many others need one slot more than there are, so the
  // last pushes it out. All times are equal, so no window ends here.
  for (std::size_t i = 0; i < RepeatFilter::kRepeatSlots; ++i) {
    lines.emplace_back(100, u"p", u"other " + test::W(std::to_string(i)));
  }
  lines.emplace_back(100, u"p", u"a");
  const Outcome outcome = Filter(lines, false);
  EXPECT_EQ(outcome.reports, (std::vector<std::u16string>{u"a|p|100|1"}));
  // Every other line and the returning one are written.
  EXPECT_EQ(std::count(outcome.admitted.begin(), outcome.admitted.end(), true),
            static_cast<std::ptrdiff_t>(RepeatFilter::kRepeatSlots + 2));
}

TEST(RepeatFilterTest, AClockSetBackStartsANewWindow) {
  const Outcome outcome =
      Filter({{10000, u"p", u"a"}, {9990, u"p", u"a"}, {5000, u"p", u"a"}}, true);
  // Ten seconds back still counts as a repeat, but the jump to 5000 opens a new window, and the
  // old count comes out with the time 9990. ReportAll then finds no repeat in the new window.
  EXPECT_EQ(outcome.admitted, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(outcome.reports, (std::vector<std::u16string>{u"a|p|9990|1"}));
}

TEST(RepeatFilterTest, ReportAllKeepsLeavingOutRepeatsInTheWindow) {
  RepeatFilter filter;
  std::vector<std::uint64_t> counts;
  auto report = [&counts](const RepeatCount& count) { counts.push_back(count.count); };
  EXPECT_TRUE(filter.Admit(100, u"p", u"a", report));
  EXPECT_FALSE(filter.Admit(100, u"p", u"a", report));
  filter.ReportAll(report);
  filter.ReportAll(report);
  EXPECT_FALSE(filter.Admit(101, u"p", u"a", report));
  filter.ReportAll(report);
  // A reported count starts again from zero, so the second ReportAll adds nothing and the repeat
  // at 101 gives a new 1. The window itself goes on.
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{1, 1}));
}

TEST(RepeatFilterTest, PausesReportACountFirstAndThenEveryTenSeconds) {
  RepeatFilter filter;
  std::vector<std::uint64_t> counts;
  auto report = [&counts](const RepeatCount& count) { counts.push_back(count.count); };
  EXPECT_TRUE(filter.Admit(100, u"p", u"a", report));
  // Bursts three seconds apart with a pause after each: a count at the
  // first pause, the next once ten seconds have passed.
  for (int burst = 0; burst < 5; ++burst) {
    // The bursts come at 100, 103, 106, 109 and 112. The first pause reports 3; the next three
    // come less than ten seconds after it, and the last, 12 seconds after, reports the 4 x 3 = 12
    // gathered since.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(filter.Admit(100 + 3 * burst, u"p", u"a", report));
    filter.ReportPaused(report);
  }
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{3, 12}));
  // A repeat after that is counted by any line ten seconds later, paused
  // or not; the line itself is written again once its window is over.
  EXPECT_FALSE(filter.Admit(113, u"p", u"a", report));
  // Only 8 seconds after the count reported at 112, so the repeat at 113 waits for the line at
  // 122.
  EXPECT_TRUE(filter.Admit(120, u"p", u"b", report));
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{3, 12}));
  EXPECT_TRUE(filter.Admit(122, u"p", u"c", report));
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{3, 12, 1}));
  EXPECT_TRUE(filter.Admit(160, u"p", u"a", report));
  EXPECT_FALSE(filter.Admit(161, u"p", u"a", report));
  // The window opened at 160 has a repeat of its own, which its first pause reports at once.
  filter.ReportPaused(report);
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{3, 12, 1, 1}));
}

TEST(RepeatFilterTest, TheNoteNamesTheCount) {
  struct Case {
    std::uint64_t count;
    std::u16string line;
  };
  // A single repeat takes the singular, and the largest 64-bit count is written out in full.
  const Case cases[] = {
      {1, u"x [repeated 1 more time]"},
      {1999, u"x [repeated 1999 more times]"},
      {18446744073709551615u, u"x [repeated 18446744073709551615 more times]"},
  };
  for (const Case& c : cases) {
    std::u16string line = u"x";
    AppendRepeatNote(line, c.count);
    EXPECT_EQ(line, c.line);
  }
}

}  // namespace
}  // namespace tsb
