// Finding running programs and running commands, against real processes:
// the helper program copied under vendor program names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;

// Prefers the name with .exe and falls back to the bare name without checking that it exists. If
// neither file is there, the failure appears later, where a test copies the program.
std::u16string HelperProgram() {
  std::u16string withExe = JoinPath(test::BinaryFolder(), u"tsb_test_helper.exe");
  if (PathExists(withExe)) return withExe;
  return JoinPath(test::BinaryFolder(), u"tsb_test_helper");
}

// Keeps a path with spaces together as one argument of a command line. A quote inside the path is
// not escaped, so the path must not hold one.
std::u16string Quoted(std::u16string_view path) {
  std::u16string quoted(1, u'"');
  quoted.append(path);
  quoted.push_back(u'"');
  return quoted;
}

/// Ends every process started by the test when it goes out of scope.
class Children {
 public:
  // The result is ignored, since a test may have ended a child itself and its id is still in the
  // list.
  ~Children() {
    for (std::uint32_t id : ids_) TerminateProcessById(id);
  }
  // The arguments go into the command line as they stand, so the caller quotes whatever needs
  // quoting.
  std::uint32_t Start(const std::u16string& program, std::u16string_view arguments) {
    std::uint32_t id = 0;
    EXPECT_TRUE(StartProcess(Quoted(program) + u" " + std::u16string(arguments), nullptr, &id));
    ids_.push_back(id);
    return id;
  }
  // Takes over a child that Start did not create, such as one that RunCmd left running.
  void Add(std::uint32_t id) { ids_.push_back(id); }

 private:
  std::vector<std::uint32_t> ids_;
};

/// The ids of the processes named `name` that the walk reports.
std::vector<std::uint32_t> Walk(std::u16string_view name, bool substring,
                                std::vector<std::u16string>* paths = nullptr) {
  std::vector<std::uint32_t> ids;
  // The callback answers false, which lets the walk go on to its end, so every match is collected.
  // The paths are stored in step with the ids. The result of FindProcess is not needed, because an
  // empty list already says that nothing matched.
  FindProcess(
      name,
      [&](std::uint32_t id, const char16_t* path) {
        ids.push_back(id);
        if (paths) paths->push_back(path);
        return false;
      },
      substring);
  return ids;
}

bool Contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menu_ = dir_.Sub(u"GameMenu64.exe");
    tool_ = dir_.Sub(u"dgmtool.exe");
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // programs.
    ASSERT_TRUE(CopyFileReplace(HelperProgram(), menu_));
    ASSERT_TRUE(CopyFileReplace(HelperProgram(), tool_));
  }

  TempDir dir_;
  std::u16string menu_;
  std::u16string tool_;
  // Declared last and therefore destroyed first: the children are ended before dir_ goes away.
  // Windows does not delete the file of a program that is still running, so the order of these
  // members matters.
  Children children_;
};

TEST_F(ProcessTest, ExactModeKeepsCaseSubstringModeIgnoresIt) {
  std::uint32_t menu = children_.Start(menu_, u"--sleep 60000");
  std::uint32_t tool = children_.Start(tool_, u"--sleep 60000");
  std::vector<std::u16string> paths;
  // Other programs of the same name may be running on the machine, so the test looks for its own
  // id and does not count the matches. What holds for every match, the exact file name and the
  // path length, is checked on all paths.
  std::vector<std::uint32_t> exact = Walk(u"GameMenu64.exe", false, &paths);
  ASSERT_TRUE(Contains(exact, menu));
  for (const std::u16string& path : paths) {
    EXPECT_EQ(FileNamePart(path), u"GameMenu64.exe");
    EXPECT_LT(path.size(), kProgramPathCapacity);
  }
  // Exact mode refuses the same name in another case, and also a name that is merely the beginning
  // of the file name.
  EXPECT_FALSE(Contains(Walk(u"gamemenu64.exe", false), menu));
  EXPECT_FALSE(Contains(Walk(u"GameMenu64", false), menu));
  // "GM" matches the letters after the d of dgmtool.exe. GameMenu64.exe has both letters too, but
  // not side by side, so the last check expects no match.
  EXPECT_TRUE(Contains(Walk(u"GM", true), tool));
  EXPECT_TRUE(Contains(Walk(u"gamemenu64.EXE", true), menu));
  EXPECT_FALSE(Contains(Walk(u"GM", true), menu));
}

TEST_F(ProcessTest, CallbackEndsTheWalkAndEmptyCallbackStopsAtFirstMatch) {
  std::uint32_t first = children_.Start(menu_, u"--sleep 60000");
  std::uint32_t second = children_.Start(menu_, u"--sleep 60000");
  std::vector<std::uint32_t> ours;
  bool stoppedEarly = true;
  bool matched = FindProcess(
      u"GameMenu64.exe",
      [&](std::uint32_t id, const char16_t*) {
        // Finding the second of the two children makes the callback answer true, which must end
        // the walk. If the walk called it once more, it would find two ids already stored and
        // clear stoppedEarly.
        if (ours.size() == 2) stoppedEarly = false;
        if (id == first || id == second) ours.push_back(id);
        return ours.size() == 2;
      },
      false);
  EXPECT_TRUE(matched);
  EXPECT_EQ(ours.size(), 2u);
  EXPECT_TRUE(stoppedEarly);
  EXPECT_TRUE(FindProcess(u"GameMenu64.exe", ProcessCallback(), false));

  bool called = false;
  // The assignment in the callback both records the call and answers true.
  EXPECT_FALSE(FindProcess(
      u"NoSuchProgram-5f1c.exe", [&](std::uint32_t, const char16_t*) { return called = true; },
      false));
  EXPECT_FALSE(called);
}

TEST_F(ProcessTest, EndedProcessesLeaveTheList) {
  std::uint32_t id = children_.Start(tool_, u"--sleep 60000");
  ASSERT_TRUE(Contains(Walk(u"dgmtool.exe", false), id));
  // The second walk follows without a pause, so the process has to be out of the list by the time
  // TerminateProcessById returns.
  EXPECT_TRUE(TerminateProcessById(id));
  EXPECT_FALSE(Contains(Walk(u"dgmtool.exe", false), id));
}

TEST_F(ProcessTest, ProcessListFaultGivesFalseWithoutCallback) {
  // A matching program is running, so the false result below comes from the fault and not from an
  // empty search.
  children_.Start(menu_, u"--sleep 60000");
  ScopedFault fault(FaultPoint::kProcessList, 5);
  bool called = false;
  EXPECT_FALSE(FindProcess(
      u"GameMenu64.exe", [&](std::uint32_t, const char16_t*) { return called = true; }, false));
  EXPECT_FALSE(called);
}

/// Runs the helper with `arguments` and a callback that collects the output
/// (without carriage returns) and answers `keepGoing`.
struct Captured {
  bool started = false;
  // Starts at a value that no test expects, so a run that stores no exit code is noticed.
  std::uint32_t exitCode = 12345;
  std::string output;
  // Counts calls of the callback, not lines: one call may bring several lines or part of one.
  int chunks = 0;
};

Captured RunHelper(const std::u16string& program, std::u16string_view arguments, bool keepGoing,
                   const char16_t* folder = nullptr) {
  Captured result;
  std::u16string commandLine = Quoted(program) + u" " + std::u16string(arguments);
  result.started = RunCmd(
      commandLine, folder,
      [&](const char* data, std::uint32_t size) {
        // The size leaves out the zero that follows the data: at most 8191 bytes plus that zero,
        // 8192 together.
        EXPECT_LE(size, 8191u);
        EXPECT_EQ(data[size], '\0');
        for (std::uint32_t i = 0; i < size; ++i) {
          if (data[i] != '\r') result.output.push_back(data[i]);
        }
        ++result.chunks;
        return keepGoing;
      },
      &result.exitCode);
  return result;
}

TEST_F(ProcessTest, RunCmdCapturesOutputAndExitCode) {
  // The arguments exercise the quoting rules: quotes keep "a b" together, \" gives a plain quote,
  // and the two backslashes before the closing quote give one, while the single one in c:\dir
  // stays as it is. The file made.txt is named without a folder, so finding it in dir_ shows that
  // the child ran in the folder passed.
  Captured run = RunHelper(tool_,
                           u"--print one --print \"a b\" --print x\\\"y --print \"c:\\dir\\\\\" "
                           u"--touch made.txt --exit 3",
                           true, dir_.path().c_str());
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.output, "one\na b\nx\"y\nc:\\dir\\\n");
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_TRUE(PathExists(dir_.Sub(u"made.txt")));
}

TEST_F(ProcessTest, RunCmdEndsAChildSilentForFiveSeconds) {
  // Left alone, the child would end with 7 after 20 s; ended by the
  // watchdog, its exit code is 0.
  Captured run = RunHelper(tool_, u"--print hello --sleep 20000 --exit 7", true);
  ASSERT_TRUE(run.started);
  // What the child wrote before it fell silent still reaches the callback.
  EXPECT_EQ(run.output, "hello\n");
  EXPECT_EQ(run.exitCode, 0u);
}

TEST_F(ProcessTest, RunCmdEndsTheChildWhenTheCallbackSaysSo) {
  Captured run = RunHelper(tool_, u"--print hello --sleep 20000 --exit 7", false);
  ASSERT_TRUE(run.started);
  // The first answer of false is final: no second chunk is delivered, and the exit code is 0 as
  // after the watchdog, not the 7 the child would have given.
  EXPECT_EQ(run.chunks, 1);
  EXPECT_EQ(run.exitCode, 0u);
}

TEST_F(ProcessTest, RunCmdWithoutCallbackLeavesASlowChildRunning) {
  // The name carries this process's id, so a test run beside this one
  // cannot add its own child to the walk.
  std::u16string name = test::W("left_running_" + std::to_string(CurrentProcessId()) + ".exe");
  std::u16string slow = dir_.Sub(name);
  ASSERT_TRUE(CopyFileReplace(HelperProgram(), slow));
  std::u16string commandLine = Quoted(slow) + u" --sleep 20000 --exit 7";
  std::uint32_t exitCode = 0;
  // Running out of time is not a failure: RunCmd gives true, and kStillActive stands in place of
  // an exit code.
  ASSERT_TRUE(RunCmd(commandLine, nullptr, OutputCallback(), &exitCode));
  EXPECT_EQ(exitCode, kStillActive);
  std::vector<std::uint32_t> running = Walk(name, false);
  EXPECT_EQ(running.size(), 1u);
  // Hands the child to the fixture, which ends it before its folder goes away.
  for (std::uint32_t id : running) children_.Add(id);

  // A child that ends within the wait reports its own exit code, also without a callback.
  std::u16string quick = Quoted(tool_) + u" --exit 5";
  ASSERT_TRUE(RunCmd(quick, nullptr, OutputCallback(), &exitCode));
  EXPECT_EQ(exitCode, 5u);
}

/// Runs the helper with `arguments`, without a callback, keeping its output.
CapturedOutput RunCapturing(const std::u16string& program, std::u16string_view arguments,
                            std::size_t limit, std::uint32_t* exitCode,
                            RunningChild* keep = nullptr, const char16_t* folder = nullptr) {
  CapturedOutput capture;
  // The limit has to be set before the call, as RunCmd reads it from the same object that it
  // fills. A child that does not start fails the test here, not in the caller.
  capture.limit = limit;
  std::u16string commandLine = Quoted(program) + u" " + std::u16string(arguments);
  EXPECT_TRUE(RunCmd(commandLine, folder, OutputCallback(), exitCode, keep, &capture));
  return capture;
}

/// The text without carriage returns (a Windows program writes its line ends
/// as CR LF).
std::string WithoutReturns(const std::string& text) {
  std::string without;
  for (char c : text) {
    if (c != '\r') without.push_back(c);
  }
  return without;
}

TEST_F(ProcessTest, RunCmdWithoutCallbackKeepsOutputAndErrorOfAChildThatEnds) {
  std::uint32_t exitCode = 0;
  const CapturedOutput run =
      RunCapturing(tool_, u"--print \"to output\" --eprint \"to error\" --print again --exit 4",
                   4096, &exitCode);
  // Output and error text share one capture, in the order the child wrote them.
  EXPECT_EQ(WithoutReturns(run.bytes), "to output\nto error\nagain\n");
  EXPECT_FALSE(run.cut);
  EXPECT_EQ(exitCode, 4u);
}

// A child that writes far more than the pipe holds is read to its end, so it
// is never held up, and only the first bytes are kept.
TEST_F(ProcessTest, RunCmdKeepsTheFirstBytesOfALongOutputAndReadsTheRest) {
  // Starts as kStillActive, so the 0 expected below must come from a child that was read to its
  // end.
  std::uint32_t exitCode = kStillActive;
  const CapturedOutput run = RunCapturing(tool_, u"--spam 1000000 --eprint done", 1000, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(run.bytes.size(), 1000u);
  // A line of the spam is 63 x and a line end. With LF, 66 bytes are 63 x, the LF and two x, cut
  // to 65 characters. With CR LF they are 63 x, CR, LF and one x, which are 65 once the CR is
  // dropped. Both give the same text.
  EXPECT_EQ(WithoutReturns(run.bytes.substr(0, 66)).substr(0, 65), std::string(63, 'x') + "\nx");
  EXPECT_TRUE(run.cut);
}

// Keeping the output changes nothing of the 5 s wait: a child still running
// then is left running (here, kept), and what it writes afterwards, when no
// one reads its output any more, does not end it.
TEST_F(ProcessTest, RunCmdKeepingOutputStillWaitsFiveSecondsAndTheChildOutlivesIt) {
  std::uint32_t exitCode = 0;
  RunningChild kept;
  const CapturedOutput run =
      RunCapturing(tool_,
                   u"--print before --sleep 6000 --spam 200000 --eprint after --touch alive.txt "
                   u"--exit 0",
                   4096, &exitCode, &kept, dir_.path().c_str());
  EXPECT_EQ(exitCode, kStillActive);
  EXPECT_EQ(WithoutReturns(run.bytes), "before\n");
  EXPECT_FALSE(run.cut);
  ASSERT_TRUE(kept.Running());
  // Waits up to 300 times 50 ms, 15 s in all, for the child to finish by itself.
  for (int wait = 0; wait < 300 && kept.Running(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(kept.Running());
  // The child makes this file after its late output, so the file shows that writing without a
  // reader did not end it.
  EXPECT_TRUE(PathExists(dir_.Sub(u"alive.txt")));
}

TEST_F(ProcessTest, RunCmdFailsOnlyWhenNothingStarts) {
  std::u16string missing = Quoted(dir_.Sub(u"missing.exe")) + u" --exit 1";
  std::uint32_t exitCode = 0;
  EXPECT_FALSE(RunCmd(missing, nullptr, OutputCallback(), &exitCode));
  // The failed start is the same in all three forms: without a callback, with one, and with a
  // capture, which then stays empty.
  EXPECT_FALSE(RunCmd(
      missing, nullptr, [](const char*, std::uint32_t) { return true; }, &exitCode));
  CapturedOutput capture;
  EXPECT_FALSE(RunCmd(missing, nullptr, OutputCallback(), &exitCode, nullptr, &capture));
  EXPECT_TRUE(capture.bytes.empty());
  EXPECT_EQ(exitCode, 0u);
}

TEST(ProcessIdsTest, CurrentIdsAreNotZero) {
  // The test of the module thread waits until a stored thread id is no longer zero, so an id of
  // zero would leave it waiting forever.
  EXPECT_NE(CurrentProcessId(), 0u);
  EXPECT_NE(CurrentThreadId(), 0u);
}

}  // namespace
}  // namespace tsb
