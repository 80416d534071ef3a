// Splitting a Windows command line and quoting an argument for one.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsb {
namespace {

// Splits command lines into arguments, then quotes arguments and splits them again to show that
// the two functions undo each other.
TEST(CommandLineTest, SplitsAsWindowsProgramsDo) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  };
  const Case cases[] = {
      {u"", {u""}},
      {u"prog", {u"prog"}},
      {u"\"C:\\a b\\prog.exe\" x  y", {u"C:\\a b\\prog.exe", u"x", u"y"}},
      {u"prog \"a b\" c\\\\\"d e\"", {u"prog", u"a b", u"c\\d e"}},
      {u"prog a\\\\\\\"b", {u"prog", u"a\\\"b"}},
      {u"prog \"x\"\"y\" z\\", {u"prog", u"x\"y", u"z\\"}},
      {u"pro\"g a", {u"pro\"g", u"a"}},
      {u"prog \"\"", {u"prog", u""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args);
  }
}

TEST(CommandLineTest, QuotedArgumentsSplitBackUnchanged) {
  const std::vector<std::u16string> args = {
      u"prog", u"", u"plain", u"a b", u"end\\", u"in\\\"side", u"\\\\\"", u"\u738B \"x\""};
  // The program name is quoted by hand because it follows other rules: in the first argument a
  // backslash does not escape a quote.
  std::u16string line = u"\"prog\"";
  for (std::size_t i = 1; i < args.size(); ++i) line += u" " + QuoteArgument(args[i]);
  EXPECT_EQ(SplitCommandLine(line), args);
  EXPECT_EQ(QuoteArgument(u"a\\b"), u"\"a\\b\"");
  // The final backslash is doubled, or it would escape the closing quote.
  EXPECT_EQ(QuoteArgument(u"a\\"), u"\"a\\\\\"");
}

}  // namespace
}  // namespace tsb
