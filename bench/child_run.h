// Runs the benchmark program itself again as a child, for a measurement
// that needs a process of its own (a first request, a peak of memory).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/module_info.h"
#include "platform/process.h"

namespace tsb::bench {

/// Runs this program with `arguments` and gives what it wrote in `output`.
/// False, with a line naming `program` on standard error, when the child
/// could not run or did not exit with 0.
inline bool RunSelf(const char* program, const std::u16string& arguments, std::string& output) {
  std::u16string command = u"\"" + ProcessModuleFileName() + u"\" " + arguments;
  std::uint32_t exitCode = 1;
  const bool ran = RunCmd(
      command, nullptr,
      [&output](const char* data, std::uint32_t size) {
        output.append(data, size);
        return true;
      },
      &exitCode);
  if (!ran || exitCode != 0) {
    std::fprintf(stderr, "%s: a child failed (%u): %s\n", program, exitCode, output.c_str());
    return false;
  }
  return true;
}

}  // namespace tsb::bench
