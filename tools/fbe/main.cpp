// fbe: the "wz" export tool. See fbe_run.h and docs/fbe.md.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/module_info.h"
#include "tools/fbe/fbe_run.h"

// Passes the command line and the tool's own path to RunFbe, writes the two texts it fills to
// stdout and stderr, and exits with its code.
int main(int argc, char** argv) {
  std::string out;
  std::string err;
  const int code = tsb::fbe::RunFbe(tsb::CommandLineArguments(argc, argv),
                                    tsb::ProcessModuleFileName(), out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}
