// Runs the built export tool as a process, for the tool's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace tsb::test {

/// The built tool beside the test program.
inline std::u16string BuiltFbe() {
  return JoinPath(BinaryFolder(), u"fbe.exe");
}

/// Copies the built tool to `folder`\fbe.exe.
inline std::u16string InstallFbe(std::u16string_view folder) {
  CreateDirectories(folder);
  const std::u16string tool = JoinPath(folder, u"fbe.exe");
  EXPECT_TRUE(CopyFileReplace(BuiltFbe(), tool));
  return tool;
}

struct ToolRun {
  std::uint32_t exitCode = 0;
  std::string output;  ///< standard output and error together
};

/// Runs `"tool" arguments` in `folder` and collects what it prints.
inline ToolRun RunTool(std::u16string_view tool, std::u16string_view arguments,
                       std::u16string_view folder) {
  ToolRun run;
  std::u16string commandLine = u"\"" + std::u16string(tool) + u"\" " + std::u16string(arguments);
  const std::u16string current(folder);
  const bool started = RunCmd(
      commandLine, current.c_str(),
      [&](const char* data, std::uint32_t size) {
        run.output.append(data, size);
        return true;
      },
      &run.exitCode);
  EXPECT_TRUE(started);
  return run;
}

}  // namespace tsb::test
