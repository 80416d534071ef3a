// What a console program needs from the system: its arguments as UTF-8,
// UTF-8 text written to its console, and an orderly stop on Ctrl-C or a
// termination request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsb {

/// The program's arguments (the program name first) as UTF-8 texts.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// Writes UTF-8 text to standard output (or standard error). A Windows
/// console gets it as wide text, so Chinese names show correctly whatever
/// the console's code page; a file or pipe gets the UTF-8 bytes unchanged.
/// Returns false when the text could not be written whole.
bool WriteConsoleText(std::string_view utf8, bool standardError = false);

/// Makes Ctrl-C and termination requests stop requests that
/// WaitForStopSignal reports instead of ending the process at once. Call it
/// first in main, before any thread is started, so that every thread
/// inherits the arrangement. A broken connection no longer ends the process
/// either.
void PrepareStopSignal();

/// Blocks until Ctrl-C or a termination request arrives (PrepareStopSignal
/// must have been called).
void WaitForStopSignal();

/// Makes WaitForStopSignal return as if a termination request had arrived;
/// for a program that decides to end itself (a server that failed).
void RequestStop();

}  // namespace tsb
