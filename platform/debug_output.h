// Lines for an attached debugger.
#pragma once

namespace tsb {

/// Writes a line to the debugger output; a no-op where there is none.
void DebugOutput(const char* text);

}  // namespace tsb
