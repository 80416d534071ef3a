// The doctor's reading of the plug-in's log: error lines grouped by the
// function that logged them, bounded in groups, lines and bytes.
#include "tools/doctor/log_review.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsb::doctor {
namespace {

std::string ErrorLine(const std::string& function, const std::string& message) {
  return "[10:00:01.250][T:0019A4][error][" + function + "]" + message + "\r\n";
}

TEST(LogReviewTest, GroupsErrorLinesByFunction) {
  struct Case {
    const char* name;
    std::string text;
    bool startsInsideLine;
    std::vector<std::pair<std::string, std::size_t>> groups;  ///< function, count
    std::string lastMessage;
  };
  const Case cases[] = {
      {"info lines are not errors",
       "[10:00:00.000][T:000001][info][p:1f][HearthliftInit]start\r\n" +
           ErrorLine("GetGameList_WZ", "ReadAll failed, err:2"),
       false,
       {{"GetGameList_WZ", 1}},
       "ReadAll failed, err:2"},
      {"a group moves behind the others at its newest line",
       ErrorLine("A", "one") + ErrorLine("B", "two") + ErrorLine("A", "three"),
       false,
       {{"B", 1}, {"A", 2}},
       "three"},
      {"a message that names no function",
       "[10:00:01.250][T:0019A4][error]plain words\r\n",
       false,
       {{"", 1}},
       "plain words"},
      {"the partial first line of a tail is skipped",
       "GetX]cut off\r\n" + ErrorLine("GetY", "whole"),
       true,
       {{"GetY", 1}},
       "whole"},
      {"a last line without its line end counts",
       ErrorLine("A", "one") + "[10:00:02.000][T:1][error][B]no end",
       false,
       {{"A", 1}, {"B", 1}},
       "no end"},
      {"control characters are shown, not printed",
       ErrorLine("A", std::string("bell\x07"
                                  "esc\x1B")),
       false,
       {{"A", 1}},
       "bell\\x07esc\\x1B"},
      {"a count line stands for the repeats left out of the file",
       ErrorLine("A", "refused") + ErrorLine("A", "refused [repeated 41 more times]") +
           ErrorLine("A", "once [repeated 1 more time]") +
           ErrorLine("A", "[repeated x more times]"),
       false,
       {{"A", 1 + 41 + 1 + 1}},
       "[repeated x more times]"},
      {"invalid UTF-8 becomes a replacement character",
       ErrorLine("A", "bad \xFF byte"),
       false,
       {{"A", 1}},
       "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogReview review;
    CollectErrorLines(c.text, "2027-01-03", c.startsInsideLine, review);
    ASSERT_EQ(review.groups.size(), c.groups.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ(review.groups[i].function, c.groups[i].first);
      EXPECT_EQ(review.groups[i].count, c.groups[i].second);
      total += c.groups[i].second;
    }
    EXPECT_EQ(review.errorLines, total);
    const LoggedError& last = review.groups.back().recent.back();
    EXPECT_EQ(last.message, c.lastMessage);
    EXPECT_EQ(last.day, "2027-01-03");
  }
}

TEST(LogReviewTest, KeepsTheTimeOfEachLine) {
  LogReview review;
  CollectErrorLines(ErrorLine("A", "x"), "2027-01-03", false, review);
  ASSERT_EQ(review.groups.size(), 1u);
  EXPECT_EQ(review.groups[0].recent[0].time, "10:00:01.250");
}

TEST(LogReviewTest, BoundsGroupsLinesAndMessages) {
  std::string text;
  for (std::size_t i = 0; i < kMaxErrorGroups + 2; ++i) {
    text += ErrorLine("F" + std::to_string(i), "once");
  }
  for (int i = 0; i < 10; ++i) text += ErrorLine("Busy", "line " + std::to_string(i));
  text += ErrorLine("Long", std::string(kMaxMessageBytes * 3, 'x'));
  LogReview review;
  CollectErrorLines(text, "2027-01-03", false, review);
  EXPECT_EQ(review.groups.size(), kMaxErrorGroups);
  EXPECT_EQ(review.errorLines, kMaxErrorGroups + 2 + 10 + 1);
  // The groups whose newest line is oldest gave way; their lines are counted.
  EXPECT_EQ(review.unlistedLines, 4u);
  const ErrorGroup& busy = review.groups[review.groups.size() - 2];
  EXPECT_EQ(busy.function, "Busy");
  EXPECT_EQ(busy.count, 10u);
  ASSERT_EQ(busy.recent.size(), kRecentLinesPerGroup);
  EXPECT_EQ(busy.recent.front().message, "line 7");
  EXPECT_EQ(busy.recent.back().message, "line 9");
  const std::string& cut = review.groups.back().recent.back().message;
  EXPECT_EQ(cut.size(), kMaxMessageBytes + 3);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

}  // namespace
}  // namespace tsb::doctor
