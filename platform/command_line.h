// Splitting a Windows command line into its arguments. Pure code: the POSIX
// backend starts programs from the pieces, and the fuzz target checks it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsb {

/// Splits a Windows command line as CommandLineToArgvW does: the program
/// name ends at the next quote when it begins with one, else at the first
/// blank; in the arguments 2n backslashes before a quote give n backslashes
/// and the quote toggles quoting, 2n+1 give n backslashes and a literal
/// quote, "" inside quotes gives a literal quote.
/// The first element is the program name, always present (empty for an
/// empty line).
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

/// `argument` in quotes, written so that SplitCommandLine (and every Windows
/// program) gives it back unchanged: each run of backslashes doubled before
/// a quote or the closing quote, a quote itself escaped.
std::u16string QuoteArgument(std::u16string_view argument);

}  // namespace tsb
