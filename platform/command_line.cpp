// Splitting a Windows command line as CommandLineToArgvW does.
#include "platform/command_line.h"

namespace tsb {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  std::u16string program;
  // Backslashes have no special meaning in the program name, so a quote after one still ends it.
  // Without a closing quote the name takes the rest of the line.
  if (i < line.size() && line[i] == u'"') {
    ++i;
    while (i < line.size() && line[i] != u'"') program.push_back(line[i++]);
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !IsBlank(line[i])) program.push_back(line[i++]);
  }
  args.push_back(program);
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    // Backslashes are held back as a count, because only the unit after the run decides what they
    // mean.
    std::size_t backslashes = 0;
    for (; i < line.size(); ++i) {
      char16_t c = line[i];
      if (c == u'\\') {
        ++backslashes;
        continue;
      }
      if (c == u'"') {
        // Three backslashes and a quote give 3 / 2 = 1 backslash, and the odd one makes the quote
        // literal.
        arg.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          arg.push_back(u'"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg.push_back(u'"');
          // Skips the second quote of the pair; quoting stays on.
          ++i;
        } else {
          quoted = !quoted;
        }
        backslashes = 0;
        continue;
      }
      arg.append(backslashes, u'\\');
      backslashes = 0;
      // Tested after the held backslashes are written, so a backslash before a blank stays in the
      // argument.
      if (IsBlank(c) && !quoted) break;
      arg.push_back(c);
    }
    arg.append(backslashes, u'\\');
    // Added even when empty, so "" on the line gives an empty argument.
    args.push_back(arg);
  }
  return args;
}

std::u16string QuoteArgument(std::u16string_view argument) {
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3, which SplitCommandLine reads back as one
    // backslash and a literal quote.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, u'\\');
  quoted.push_back(u'"');
  return quoted;
}

}  // namespace tsb
