// The fake machine of the detection tests: drives B: and G: map to a fresh
// folder, copies of the test helper run under the vendors' program names,
// the vendors' files are written where the clients keep them, and the
// stand-in "wz" export tool sits in the host's tools folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/detection.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "tests/support/running_program.h"
#include "tests/support/sqlite_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/iconslib_writer.h"

namespace tsb::test {

/// The game id of the "eyoo" database that PutEyoo writes.
inline constexpr char16_t kEyooGameId[] = u"{01020304-0506-0708-090A-0B0C0D0E0F10}";

class DetectionTest : public testing::Test {
 protected:
  DetectionTest() {
    EXPECT_TRUE(MapDriveLetter(u'B', machine_.MakeDir(u"B")));
    EXPECT_TRUE(MapDriveLetter(u'G', machine_.MakeDir(u"G")));
  }

  /// Writes a file at a path on the fake machine ("B\\x\\y").
  void Put(std::u16string_view onMachine, std::string_view bytes) {
    machine_.WriteFile(onMachine, bytes);
  }

  /// Starts a program at a path on the fake machine.
  const RunningProgram& Run(std::u16string_view onMachine) {
    programs_.push_back(std::make_unique<RunningProgram>(machine_.Sub(onMachine)));
    EXPECT_TRUE(programs_.back()->running());
    return *programs_.back();
  }

  /// An "eyoo" client folder: its game database and its icon library.
  void PutEyoo(std::u16string_view folder, bool withGameTable = true) {
    const std::u16string dir = machine_.MakeDir(folder);
    const auto native = ToNativeFileName(JoinPath(dir, u"STdataEx.dat"));
    ASSERT_TRUE(native.has_value());
    ASSERT_TRUE(WriteSqliteDatabase(
        *native, {withGameTable ? GameTable({{"eyoo game", {}, {}, {}, {}, "1", U8(kEyooGameId)}})
                                : SqlTable{"Other", {"x TEXT"}, {}}}));
    IconsLibEntry entry;
    for (std::uint8_t i = 0; i < 16; ++i) entry.key[i] = static_cast<std::uint8_t>(i + 1);
    entry.image = {1, 2, 3};
    Put(std::u16string(folder) + u"\\appdata\\iconslib.dat", IconsLibBytes({entry}));
  }

  /// A "wz" vendor database that the stand-in tool hands back as its output.
  void PutWz(std::u16string_view file, std::string_view id) {
    Put(file, "\xEF\xBB\xBF[{\"ID\":\"" + std::string(id) + "\"}]");
  }

  /// Copies the stand-in export tool into the host's tools folder.
  void InstallTool() {
    std::u16string tool = JoinPath(BinaryFolder(), u"tsb_fake_fbe.exe");
    if (!PathExists(tool)) tool = JoinPath(BinaryFolder(), u"tsb_fake_fbe");
    machine_.MakeDir(u"host\\tools");
    ASSERT_TRUE(CopyFileReplace(tool, machine_.Sub(u"host\\tools\\fbe.exe")));
    Put(u"host\\tools\\variant.txt", "copy");
  }

  /// A machine of its own for one case of a table: drive B: names a fresh
  /// folder that holds `file` (a path below it, "B\\x\\y") with `bytes`, and
  /// `program` (a path there too; nullptr: none) runs.
  struct CaseMachine {
    TempDir folder;
    std::unique_ptr<RunningProgram> program;
  };
  std::unique_ptr<CaseMachine> MachineFor(const char16_t* program, std::u16string_view file,
                                          std::string_view bytes) {
    auto own = std::make_unique<CaseMachine>();
    EXPECT_TRUE(MapDriveLetter(u'B', own->folder.MakeDir(u"B")));
    own->folder.WriteFile(file, bytes);
    if (program != nullptr) {
      own->program = std::make_unique<RunningProgram>(own->folder.Sub(program));
      EXPECT_TRUE(own->program->running());
    }
    return own;
  }

  /// The detection context over `store` (the fixture's own by default).
  DetectionContext Context() { return Context(store_); }
  DetectionContext Context(GameStore& store) {
    return DetectionContext{store, icons_, logger_, machine_.Sub(u"host"), {}};
  }

  VendorProgramsLock lock_;
  TempDir machine_;
  GameStore store_;
  EyooIconLibrary icons_;
  Logger logger_;
  std::vector<std::unique_ptr<RunningProgram>> programs_;
};

}  // namespace tsb::test
