// Programs running under vendor names on a fake machine.
#include "tests/support/running_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace tsb::test {

namespace {
// Starts copies of the helper program under chosen names and waits until the system reports them.
// The constructor copies, starts and then polls the process walk through Listed, storing the path
// the walk gives; the destructor ends the process if it was started. Failures are recorded as test
// failures rather than thrown, so a caller checks running() before relying on the process.
// WaitForPortFile polls in the same way for a port number that another program writes to a file.
constexpr auto kStartWait = std::chrono::seconds(10);

bool EndsWithExe(std::u16string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == u".exe";
}

// True once the process walk lists `processId` under `path`'s file name;
// `reported` is then the program path the walk gives.
bool Listed(std::u16string_view path, std::uint32_t processId, std::u16string& reported) {
  bool found = false;
  FindProcess(
      FileNamePart(path),
      [&](std::uint32_t id, const char16_t* programPath) {
        // Several processes can share one file name, such as two GameMenu64.exe in different
        // folders, so the id decides the match.
        found = id == processId;
        if (found) reported = programPath;
        return found;
      },
      false);
  return found;
}
}  // namespace

VendorProgramsLock::VendorProgramsLock()
    : lock_(JoinPath(TempFolder(), u"tsb-test-vendor-programs.lock")) {
  EXPECT_TRUE(lock_.held()) << "cannot take the vendor programs lock";
}

std::u16string HelperProgramPath() {
  // The test executable's own name tells whether programs carry ".exe".
  std::u16string name = u"tsb_test_helper";
  if (EndsWithExe(FileNamePart(ProcessModuleFileName()))) name += u".exe";
  return JoinPath(BinaryFolder(), name);
}

RunningProgram::RunningProgram(std::u16string programPath) : path_(std::move(programPath)) {
  CreateDirectories(ParentPath(path_));
  std::uint32_t error = 0;
  if (!CopyFileReplace(HelperProgramPath(), path_, &error)) {
    ADD_FAILURE() << "cannot copy the helper program to " << U8(path_) << ", error " << error;
    // Leaves running_ false, so the destructor has no process to end.
    return;
  }
  std::u16string commandLine = u"\"" + path_ + u"\" --sleep 120000";
  std::u16string folder = ParentPath(path_);
  if (!StartProcess(commandLine, folder.c_str(), &processId_)) {
    ADD_FAILURE() << "cannot start " << U8(path_);
    return;
  }
  // Set before the wait: if the walk does not list the process in time, the destructor must still
  // end it.
  running_ = true;
  auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (!Listed(path_, processId_, reportedPath_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the process walk does not list " << U8(path_);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RunningProgram::~RunningProgram() {
  if (running_) TerminateProcessById(processId_);
}

int WaitForPortFile(std::u16string_view portFile) {
  for (int i = 0; i < 600; ++i) {
    std::string text;
    // A file that exists but is still empty counts as not written yet. Text that does not begin
    // with a number makes std::stoi throw.
    if (ReadAll(portFile, text) && !text.empty()) return std::stoi(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

}  // namespace tsb::test
