// Detection of each kind's client, and the chain, on the fake machine of
// detection_fixture.h.
#include "catalog/detection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/catalog/detection_fixture.h"
#include "tests/support/icafe8_writer.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/menu_zip_writer.h"
#include "tools/fixtures/wire_format_writer.h"

namespace tsb {
namespace {

std::string NdsFile() {
  return test::NdsCatalog({{7, "Seven"}});
}
std::string CloudFile() {
  return test::MaskBytes(test::CloudCatalog({{7, "Seven"}}), 0x5A);
}
std::string Icafe8File() {
  test::Icafe8Entry entry;
  entry.id = 7;
  entry.name = "Seven";
  entry.path = "D:\\Games\\Seven";
  return test::Icafe8Header() + test::Icafe8EntryBytes(entry);
}

using test::DetectionTest;

struct DetectCase {
  const char* what;
  const char16_t* program;  // started on the machine, or nullptr
  const char16_t* file;     // the catalogue file written on the machine
  std::string (*bytes)();
  DisklessKind system;
  const char16_t* fallbackProgram;  // expected program path, or nullptr: the started one
  std::string linkPrefix;           // the link of game 7 without the program path part
};

TEST_F(DetectionTest, EachKindBesideItsProgramAndAtItsFallback) {
  const DetectCase cases[] = {
      {"nds", u"B\\nds\\GameMenu64.exe", u"B\\nds\\config\\gameinfo.dat", NdsFile,
       DisklessKind::kNds, nullptr, "\" /gid=7"},
      {"icafe8 view", u"B\\bar\\BarClientView.exe", u"B\\bar\\data\\PkgMenuList.dat", Icafe8File,
       DisklessKind::kIcafe8, nullptr, "\" -Package 7"},
      {"icafe8 safe centre", u"B\\safe\\BarClientSafeCenter.exe", u"B\\safe\\data\\PkgMenuList.dat",
       Icafe8File, DisklessKind::kIcafe8, nullptr, "\" -Package 7"},
      {"icafe8 fallback", u"B\\elsewhere\\BarClientView.exe",
       u"B\\NBMSClient\\data\\PkgMenuList.dat", Icafe8File, DisklessKind::kIcafe8,
       u"B:\\NBMSClient\\BarClientView.exe", "\" -Package 7"},
      {"cloud", u"B\\cloud\\lwmenu64.exe", u"B\\cloud\\config\\kgame.dat", CloudFile,
       DisklessKind::kCloud, nullptr, ""},
      {"cloud fallback", nullptr, u"B\\lwclient64\\config\\kgame.dat", CloudFile,
       DisklessKind::kCloud, u"B:\\lwclient64\\lwclient64.exe", ""},
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a machine of its own.
    const auto own = MachineFor(c.program, c.file, c.bytes());
    ASSERT_TRUE(c.program == nullptr || own->program->running());
    GameStore store;
    DetectionContext context = Context(store);
    ASSERT_TRUE(Detect(context, c.system));
    std::u16string expected = c.fallbackProgram ? c.fallbackProgram : own->program->reportedPath();
    EXPECT_EQ(test::U8(store.ProgramPath(c.system)), test::U8(expected));
    const StoredGame* game = store.FindGame(u"7");
    ASSERT_NE(game, nullptr);
    std::string link =
        c.linkPrefix.empty() ? "cgm://gid=7&runtype=0" : "\"" + test::U8(expected) + c.linkPrefix;
    EXPECT_EQ(test::U8(game->Link()), link);
  }
}

TEST_F(DetectionTest, NdsTakesTheProgramWhoseFolderHoldsTheCatalogue) {
  Run(u"B\\first\\GameMenu64.exe");
  const auto& second = Run(u"B\\second\\GameMenu64.exe");
  Put(u"B\\second\\config\\gameinfo.dat", NdsFile());
  Put(u"B\\second\\config\\menu5.zip",
      test::WriteZipArchive({{"upload/res/menu.xml", test::MenuXml({"7", "3"})}}));
  DetectionContext context = Context();
  ASSERT_TRUE(Detect(context, DisklessKind::kNds));
  EXPECT_EQ(test::U8(store_.ProgramPath(DisklessKind::kNds)), test::U8(second.reportedPath()));
  EXPECT_EQ(store_.HotLists().nds, (std::vector<std::string>{"7", "3"}));
  EXPECT_EQ(store_.Catalog().size(), 1u);
}

TEST_F(DetectionTest, NotDetected) {
  struct Case {
    const char* what;
    const char16_t* program;
    const char16_t* file;
    DisklessKind system;
  };
  const Case cases[] = {
      {"icafe8 fallback without a running client", nullptr, u"B\\NBMSClient\\data\\PkgMenuList.dat",
       DisklessKind::kIcafe8},
      {"nds catalogue without a running client", nullptr, u"B\\nds\\config\\gameinfo.dat",
       DisklessKind::kNds},
      {"nds catalogue that is a folder", u"B\\nds\\GameMenu64.exe",
       u"B\\nds\\config\\gameinfo.dat\\inner", DisklessKind::kNds},
      {"cloud catalogue beside another program", u"B\\cloud\\lwmenu.exe",
       u"B\\cloud\\config\\kgame.dat", DisklessKind::kCloud},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto own = MachineFor(c.program, c.file, "\x0A");
    ASSERT_TRUE(c.program == nullptr || own->program->running());
    GameStore store;
    DetectionContext context = Context(store);
    EXPECT_FALSE(Detect(context, c.system));
    EXPECT_TRUE(store.Catalog().empty());
  }
}

struct FileKindCase {
  const char* what;
  const char16_t* program;  // started on the machine
  const char16_t* file;
  std::string (*bytes)();
  std::string emptyCatalogue;  // a catalogue of no game
  DisklessKind system;
};

// The nds catalogue is found beside its running program; the others at their
// fixed install paths, icafe8 while one of its programs runs.
const FileKindCase kFileKinds[] = {
    {"nds", u"B\\nds\\GameMenu64.exe", u"B\\nds\\config\\gameinfo.dat", NdsFile, "",
     DisklessKind::kNds},
    {"icafe8", u"B\\elsewhere\\BarClientView.exe", u"B\\NBMSClient\\data\\PkgMenuList.dat",
     Icafe8File, test::Icafe8Header(), DisklessKind::kIcafe8},
    {"cloud", u"B\\elsewhere\\BarClientView.exe", u"B\\lwclient64\\config\\kgame.dat", CloudFile,
     "", DisklessKind::kCloud},
};

// A catalogue that cannot be read whole (a read error, or a vendor update
// rewriting it during every attempt) is not detected and leaves no game in
// the store, so the next detection reads it again and then succeeds.
TEST_F(DetectionTest, CatalogueReadThatFailsAddsNothingAndIsReadAgain) {
  const FaultPoint faults[] = {FaultPoint::kFileChanged, FaultPoint::kReadFile};
  for (const FileKindCase& c : kFileKinds) {
    for (FaultPoint fault : faults) {
      SCOPED_TRACE(testing::Message() << c.what << " fault " << static_cast<int>(fault));
      test::TempDir machine;
      ASSERT_TRUE(MapDriveLetter(u'B', machine.MakeDir(u"B")));
      machine.WriteFile(c.file, c.bytes());
      test::RunningProgram program(machine.Sub(c.program));
      ASSERT_TRUE(program.running());
      GameStore store;
      DetectionContext context{store, icons_, logger_, machine.path(), {}};
      {
        ScopedFault failing(fault, kErrorSharingViolation);
        EXPECT_FALSE(Detect(context, c.system));
      }
      EXPECT_TRUE(store.Catalog().empty());
      EXPECT_TRUE(Detect(context, c.system));
      EXPECT_EQ(store.Catalog().size(), 1u);
      EXPECT_NE(store.FindGame(u"7"), nullptr);
    }
  }
}

// Tells what the reader of each kind gave.
class ReadResults : public DetectionObserver {
 public:
  void OnReadResult(DisklessKind kind, const ReadResult& result) override {
    results.emplace_back(kind, result);
  }
  std::vector<std::pair<DisklessKind, ReadResult>> results;
};

// A catalogue cut off inside its last entry (the vendor still writing it) is
// not detected, adds nothing, and tells where it was cut.
TEST_F(DetectionTest, CatalogueEndingInsideAnEntryIsNotDetected) {
  for (const FileKindCase& c : kFileKinds) {
    SCOPED_TRACE(c.what);
    test::TempDir machine;
    ASSERT_TRUE(MapDriveLetter(u'B', machine.MakeDir(u"B")));
    const std::string whole = c.bytes();
    machine.WriteFile(c.file, whole.substr(0, whole.size() - 2));
    test::RunningProgram program(machine.Sub(c.program));
    ASSERT_TRUE(program.running());
    GameStore store;
    ReadResults observer;
    DetectionContext context{store, icons_, logger_, machine.path(), {}, &observer};
    EXPECT_FALSE(Detect(context, c.system));
    EXPECT_TRUE(store.Catalog().empty());
    ASSERT_EQ(observer.results.size(), 1u);
    const ReadResult& result = observer.results.front().second;
    EXPECT_EQ(result.failure, ReadFailure::kTruncated);
    EXPECT_EQ(result.fileSize, whole.size() - 2);
    EXPECT_EQ(result.games, 0u);
  }
}

// Bytes that are no catalogue at all, the same on every run.
std::string Garbage(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A damaged "nds" catalogue beside a running "nds" client does not win over
// a good "cloud" catalogue.
TEST_F(DetectionTest, ChainPassesADamagedCatalogueForTheNextKind) {
  const std::string cut = test::NdsCatalog({{1, "nds game"}, {2, "nds game"}});
  // Bytes none of which is a field of the format: no entry, nothing cut.
  const std::string noField("\x9C\x13\xFF\x07\x41\xEE\x02\x80\x55\x31\xC4\x00\x7A\xD9\x18\x63", 16);
  const std::string damaged[] = {Garbage(4096), Garbage(100), cut.substr(0, cut.size() - 1),
                                 noField};
  Run(u"B\\nds\\GameMenu64.exe");
  Put(u"B\\lwclient64\\config\\kgame.dat", CloudFile());
  for (const std::string& bytes : damaged) {
    Put(u"B\\nds\\config\\gameinfo.dat", bytes);
    GameStore store;
    DetectionContext context = Context(store);
    EXPECT_EQ(RunDetectionChain(context), DisklessKind::kCloud);
    EXPECT_EQ(store.Catalog().size(), 1u);
    EXPECT_NE(store.FindGame(u"7"), nullptr);
  }
}

// A catalogue that holds no game (an empty file; for icafe8 its header only)
// is a catalogue read whole: the kind is detected with no game.
TEST_F(DetectionTest, CleanEmptyCatalogueIsDetected) {
  for (const FileKindCase& c : kFileKinds) {
    SCOPED_TRACE(c.what);
    test::TempDir machine;
    ASSERT_TRUE(MapDriveLetter(u'B', machine.MakeDir(u"B")));
    machine.WriteFile(c.file, c.emptyCatalogue);
    test::RunningProgram program(machine.Sub(c.program));
    ASSERT_TRUE(program.running());
    GameStore store;
    DetectionContext context{store, icons_, logger_, machine.path(), {}};
    EXPECT_TRUE(Detect(context, c.system));
    EXPECT_TRUE(store.Catalog().empty());
  }
}

TEST_F(DetectionTest, ChainPrefersTheEarlierKind) {
  Run(u"B\\nds\\GameMenu64.exe");
  Put(u"B\\nds\\config\\gameinfo.dat", test::NdsCatalog({{1, "nds game"}}));
  Put(u"B\\lwclient64\\config\\kgame.dat", CloudFile());
  DetectionContext context = Context();
  EXPECT_EQ(RunDetectionChain(context), DisklessKind::kNds);
  EXPECT_NE(store_.FindGame(u"1"), nullptr);
  EXPECT_EQ(store_.FindGame(u"7"), nullptr);  // the cloud catalogue was not read
}

TEST_F(DetectionTest, ChainFallsThroughToALaterKind) {
  Put(u"B\\lwclient64\\config\\kgame.dat", CloudFile());
  DetectionContext context = Context();
  EXPECT_EQ(RunDetectionChain(context), DisklessKind::kCloud);
}

TEST_F(DetectionTest, ChainFindsNothingOnAnEmptyMachine) {
  DetectionContext context = Context();
  EXPECT_EQ(RunDetectionChain(context), std::nullopt);
  EXPECT_TRUE(store_.Catalog().empty());
}

// The five operations of a round search one process list: when that one
// read fails, no operation of the round sees a client, not even one whose
// own walk would come after the failure; the next round reads it afresh.
TEST_F(DetectionTest, ChainReadsTheProcessListOncePerRound) {
  Run(u"B\\cloud\\lwmenu64.exe");
  Put(u"B\\cloud\\config\\kgame.dat", CloudFile());
  DetectionContext context = Context();
  SetFaultTimes(FaultPoint::kProcessList, 5, 1);
  EXPECT_EQ(RunDetectionChain(context), std::nullopt);
  EXPECT_EQ(RunDetectionChain(context), DisklessKind::kCloud);
  EXPECT_NE(store_.ProgramPath(DisklessKind::kCloud), u"");
}

// An operation given a process list searches that list, not the system's.
TEST_F(DetectionTest, OperationSearchesTheListItIsGiven) {
  Put(u"B\\nds\\config\\gameinfo.dat", NdsFile());
  ProcessList before;
  ASSERT_TRUE(before.Take());
  Run(u"B\\nds\\GameMenu64.exe");
  DetectionContext context = Context();
  context.processes = &before;
  EXPECT_FALSE(Detect(context, DisklessKind::kNds));
  ProcessList after;
  ASSERT_TRUE(after.Take());
  context.processes = &after;
  EXPECT_TRUE(Detect(context, DisklessKind::kNds));
}

// ---- "eyoo" and "wz", and their places in the chain ----

using EyooWzDetectionTest = test::DetectionTest;
using test::kEyooGameId;

TEST_F(EyooWzDetectionTest, EyooBesideItsRunningClient) {
  Run(u"B\\other\\eyoocore.exe");
  const auto& client = Run(u"B\\eyoo\\eyoocore.exe");
  PutEyoo(u"B\\eyoo");
  DetectionContext context = Context();
  ASSERT_TRUE(Detect(context, DisklessKind::kEyoo));
  EXPECT_EQ(test::U8(store_.ProgramPath(DisklessKind::kEyoo)), test::U8(client.reportedPath()));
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
  ASSERT_TRUE(Detect(context, DisklessKind::kWz));
  EXPECT_EQ(test::U8(store_.ProgramPath(DisklessKind::kWz)), test::U8(client.reportedPath()));
  EXPECT_EQ(store_.HotLists().wz, (std::vector<std::string>{"beside"}));
}

TEST_F(EyooWzDetectionTest, WzFallbackWithoutARunningClient) {
  InstallTool();
  PutWz(u"G\\HxDClient\\gmdb.fdb", "fallback");
  DetectionContext context = Context();
  ASSERT_TRUE(Detect(context, DisklessKind::kWz));
  EXPECT_EQ(test::U8(store_.ProgramPath(DisklessKind::kWz)), "G:\\HxDClient\\GM00505.exe");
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
  EXPECT_FALSE(Detect(context, DisklessKind::kEyoo));
  EXPECT_FALSE(Detect(context, DisklessKind::kWz));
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
  EXPECT_FALSE(store_.ProgramPath(DisklessKind::kEyoo).empty());
  EXPECT_EQ(icons_.Index().size(), 1u);
}

}  // namespace
}  // namespace tsb
