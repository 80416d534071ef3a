// Programs running under vendor names on a fake machine, for the detection
// tests.
//
// A RunningProgram copies the test helper program (tsb_test_helper) to a
// path such as B:\NBMSClient\BarClientView.exe and starts it there, so the
// process walk sees a process of that name in that folder; the process is
// ended when the object goes. A VendorProgramsLock keeps test processes that
// start such programs, or look for them, from running at the same time,
// since every test process sees every other's programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_stream.h"

namespace tsb::test {

/// Held for the whole of a test that starts or looks for vendor programs.
class VendorProgramsLock {
 public:
  VendorProgramsLock();
  bool held() const { return lock_.held(); }

 private:
  ExclusiveFileLock lock_;
};

class RunningProgram {
 public:
  /// Copies the helper to `programPath` (creating its folder), starts it and
  /// waits until the process walk sees it under its new name.
  explicit RunningProgram(std::u16string programPath);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool running() const { return running_; }
  std::uint32_t processId() const { return processId_; }
  const std::u16string& path() const { return path_; }
  /// The program path the process walk reports for the process.
  const std::u16string& reportedPath() const { return reportedPath_; }

 private:
  std::u16string path_;
  std::u16string reportedPath_;
  std::uint32_t processId_ = 0;
  bool running_ = false;
};

/// The helper program's full path beside the test executable.
std::u16string HelperProgramPath();

/// Waits until a program started with `--port-file <portFile>` (the
/// development host) has written the port it listens on there, and gives
/// the port; 0 when none came. Start-up takes milliseconds; the bound of
/// 30 s only keeps a broken program from hanging the suite.
int WaitForPortFile(std::u16string_view portFile);

}  // namespace tsb::test
