// "eyoo" and "wz" detection on a fake machine: drives B: and G: map to a
// fresh folder, copies of the test helper run under the vendors' program
// names, and the stand-in export tool sits in the host's tools folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/detection.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/system.h"
#include "tests/support/iconslib_writer.h"
#include "tests/support/running_program.h"
#include "tests/support/sqlite_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_format_writer.h"

namespace tsb {
namespace {

constexpr char16_t kEyooGameId[] = u"{01020304-0506-0708-090A-0B0C0D0E0F10}";

class EyooWzDetectionTest : public testing::Test {
 protected:
  EyooWzDetectionTest() {
    EXPECT_TRUE(MapDriveLetter(u'B', machine_.MakeDir(u"B")));
    EXPECT_TRUE(MapDriveLetter(u'G', machine_.MakeDir(u"G")));
  }

  const test::RunningProgram& Run(std::u16string_view onMachine) {
    programs_.push_back(std::make_unique<test::RunningProgram>(machine_.Sub(onMachine)));
    EXPECT_TRUE(programs_.back()->running());
    return *programs_.back();
  }

  /// An "eyoo" client folder: its game database and its icon library.
  void PutEyoo(std::u16string_view folder, bool withGameTable = true) {
    const std::u16string dir = machine_.MakeDir(folder);
    const auto native = ToNativeFileName(JoinPath(dir, u"STdataEx.dat"));
    ASSERT_TRUE(native.has_value());
    ASSERT_TRUE(test::WriteSqliteDatabase(
        *native, {withGameTable
                      ? test::GameTable({{"eyoo game", {}, {}, {}, {}, "1", test::U8(kEyooGameId)}})
                      : test::SqlTable{"Other", {"x TEXT"}, {}}}));
    test::IconsLibEntry entry;
    for (std::uint8_t i = 0; i < 16; ++i) entry.key[i] = static_cast<std::uint8_t>(i + 1);
    entry.image = {1, 2, 3};
    machine_.WriteFile(std::u16string(folder) + u"\\appdata\\iconslib.dat",
                       test::IconsLibBytes({entry}));
  }

  /// A "wz" vendor database that the stand-in tool hands back as its output.
  void PutWz(std::u16string_view file, std::string_view id) {
    machine_.WriteFile(file, "\xEF\xBB\xBF[{\"ID\":\"" + std::string(id) + "\"}]");
  }

  void InstallTool() {
    std::u16string tool = JoinPath(test::BinaryFolder(), u"tsb_fake_fbe.exe");
    if (!PathExists(tool)) tool = JoinPath(test::BinaryFolder(), u"tsb_fake_fbe");
    machine_.MakeDir(u"host\\tools");
    ASSERT_TRUE(CopyFileReplace(tool, machine_.Sub(u"host\\tools\\fbe.exe")));
    machine_.WriteFile(u"host\\tools\\variant.txt", "copy");
  }

  DetectionContext Context() {
    return DetectionContext{store_, icons_, logger_, machine_.Sub(u"host"), {}};
  }

  test::VendorProgramsLock lock_;
  test::TempDir machine_;
  GameStore store_;
  EyooIconLibrary icons_;
  Logger logger_;
  std::vector<std::unique_ptr<test::RunningProgram>> programs_;
};

TEST_F(EyooWzDetectionTest, EyooBesideItsRunningClient) {
  Run(u"B\\other\\eyoocore.exe");
  const auto& client = Run(u"B\\eyoo\\eyoocore.exe");
  PutEyoo(u"B\\eyoo");
  DetectionContext context = Context();
  ASSERT_TRUE(UpdateGameList_EYOO(context));
  EXPECT_EQ(test::U8(store_.ProgramPath(kKindEyoo)), test::U8(client.reportedPath()));
  const StoredGame* game = store_.FindGame(kEyooGameId);
  ASSERT_NE(game, nullptr);
  // The database path comes from the process walk, in its drive form.
  EXPECT_EQ(test::U8(game->Link()),
            "\"" + test::U8(JoinPath(ParentPath(client.reportedPath()), u"ssgamerun.exe")) +
                "\" Tj1leW9vIGdhbWU=");
  EXPECT_EQ(store_.HotLists().eyoo, (std::vector<std::string>{"eyoo game"}));
  EXPECT_EQ(icons_.Index().size(), 1u);
}

TEST_F(EyooWzDetectionTest, WzBesideAProgramWhoseNameContainsGm) {
  InstallTool();
  Run(u"B\\wz\\svcgmhost.exe");
  const auto& client = Run(u"B\\wz2\\svcgmhost.exe");
  PutWz(u"B\\wz2\\gmdb.fdb", "beside");
  PutWz(u"G\\HxDClient\\gmdb.fdb", "fallback");
  DetectionContext context = Context();
  ASSERT_TRUE(UpdateGameList_WZ(context));
  EXPECT_EQ(test::U8(store_.ProgramPath(kKindWz)), test::U8(client.reportedPath()));
  EXPECT_EQ(store_.HotLists().wz, (std::vector<std::string>{"beside"}));
}

TEST_F(EyooWzDetectionTest, WzFallbackWithoutARunningClient) {
  InstallTool();
  PutWz(u"G\\HxDClient\\gmdb.fdb", "fallback");
  DetectionContext context = Context();
  ASSERT_TRUE(UpdateGameList_WZ(context));
  EXPECT_EQ(test::U8(store_.ProgramPath(kKindWz)), "G:\\HxDClient\\GM00505.exe");
  EXPECT_NE(store_.FindGame(u"fallback"), nullptr);
}

TEST_F(EyooWzDetectionTest, NotDetected) {
  InstallTool();
  Run(u"B\\eyoo\\eyoocore.exe");
  Run(u"B\\wz\\svcgmhost.exe");
  // A database beside a program of another name counts for neither.
  PutEyoo(u"B\\wz");
  machine_.WriteFile(u"B\\eyoo\\gmdb.fdb", "\xEF\xBB\xBF[]");
  DetectionContext context = Context();
  EXPECT_FALSE(UpdateGameList_EYOO(context));
  EXPECT_FALSE(UpdateGameList_WZ(context));
  EXPECT_TRUE(store_.Catalog().empty());
  EXPECT_TRUE(icons_.Index().empty());
}

TEST_F(EyooWzDetectionTest, ChainTakesEyooBeforeWzAndCloudBeforeEyoo) {
  InstallTool();
  Run(u"B\\eyoo\\eyoocore.exe");
  PutEyoo(u"B\\eyoo");
  PutWz(u"G\\HxDClient\\gmdb.fdb", "wz game");
  {
    DetectionContext context = Context();
    EXPECT_EQ(RunDetectionChain(context), DisklessKind::kEyoo);
    EXPECT_NE(store_.FindGame(kEyooGameId), nullptr);
    EXPECT_TRUE(store_.HotLists().wz.empty());  // the wz tool never ran
  }
  machine_.WriteFile(u"B\\lwclient64\\config\\kgame.dat",
                     test::MaskBytes(test::CloudCatalog({{7, "Seven"}}), 0x5A));
  GameStore store;
  DetectionContext context{store, icons_, logger_, machine_.Sub(u"host"), {}};
  EXPECT_EQ(RunDetectionChain(context), DisklessKind::kCloud);
  EXPECT_EQ(store.FindGame(kEyooGameId), nullptr);
}

TEST_F(EyooWzDetectionTest, ChainFallsThroughABrokenEyooDatabaseToWz) {
  InstallTool();
  Run(u"B\\eyoo\\eyoocore.exe");
  PutEyoo(u"B\\eyoo", false);
  PutWz(u"G\\HxDClient\\gmdb.fdb", "wz game");
  DetectionContext context = Context();
  EXPECT_EQ(RunDetectionChain(context), DisklessKind::kWz);
  EXPECT_NE(store_.FindGame(u"wz game"), nullptr);
  // The eyoo detection's program path and icon library stay behind.
  EXPECT_FALSE(store_.ProgramPath(kKindEyoo).empty());
  EXPECT_EQ(icons_.Index().size(), 1u);
}

}  // namespace
}  // namespace tsb
