// "eyoo" and "wz" detection, and their places in the chain, on the fake
// machine of detection_fixture.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/detection.h"
#include "platform/path.h"
#include "tests/catalog/detection_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_format_writer.h"

namespace tsb {
namespace {

// The same fake machine as the other detection tests, under its own suite
// name.
using EyooWzDetectionTest = test::DetectionTest;
using test::kEyooGameId;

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
  Put(u"B\\eyoo\\gmdb.fdb", "\xEF\xBB\xBF[]");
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
  Put(u"B\\lwclient64\\config\\kgame.dat",
      test::MaskBytes(test::CloudCatalog({{7, "Seven"}}), 0x5A));
  GameStore store;
  DetectionContext context = Context(store);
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
