// Tests of icon resolution on a fake machine: vendor icon folders, the
// "icafe8" cache and the "wz" Icon48 folder, extraction from programs, the
// "eyoo" library, bad ids, unknown kinds and concurrent first requests.
#include "icons/icon_resolver.h"

#include <gtest/gtest.h>

#include <atomic>

#include <latch>
#include <optional>
#include <ostream>
#include <regex>
#include <thread>

#include "platform/environment.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/path.h"
#include "tests/support/icon_test_images.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/iconslib_writer.h"
#include "tools/fixtures/pe_writer.h"

namespace tsb {
namespace {

using test::IcoEncoding;
using test::W;

class IconResolverTest : public ::testing::Test {
 protected:
  // The kind counts as settled from the start, so that the folders are kept
  // from the first request on; a test therefore sets every program path
  // before its first request.
  void SetUp() override {
    ASSERT_TRUE(MapDriveLetter(u'B', dir_.MakeDir(u"B")));
    ASSERT_TRUE(MapDriveLetter(u'D', dir_.MakeDir(u"D")));
    logger_.Start(dir_.Sub(u"host\\host.exe"));
    store_.SetCurrentKind(DisklessKind::kNds);
  }

  // Every request is answered twice: first through the folders kept for the
  // settled store, as the plug-in answers, then through folders made for the
  // one request, as before a kind is settled. The two must agree.
  bool Get(std::string_view id, std::string_view kind, std::vector<std::uint8_t>& out) {
    IconContext kept{store_, eyoo_, logger_, u"D:\\cache", &folders_};
    const bool found = GetGameIconPath(kept, id, kind, out);
    IconContext fresh{store_, eyoo_, logger_, u"D:\\cache"};
    std::vector<std::uint8_t> again;
    EXPECT_EQ(GetGameIconPath(fresh, id, kind, again), found) << id << " " << kind;
    EXPECT_EQ(again, out) << id << " " << kind;
    return found;
  }

  std::string GetText(std::string_view id, std::string_view kind) {
    std::vector<std::uint8_t> out;
    if (!Get(id, kind, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }

  void AddGame(const char* id, const char* path, const char* path2, const char* file,
               const char* startFile) {
    GameRecord record;
    SetField(record.id, W(id));
    SetField(record.path, W(path));
    SetField(record.path2, W(path2));
    SetField(record.file, W(file));
    SetField(record.startFile, W(startFile));
    store_.AddGame(record);
  }

  /// A program with a 256-pixel PNG icon, as a native file under the fake
  /// machine (`relative` names it below the temporary folder).
  void WriteProgram(std::u16string_view relative) {
    dir_.WriteFile(
        relative,
        test::WritePeWithIcons({{{test::PictureFor(IcoEncoding::kPng, 256), IcoEncoding::kPng}}}));
  }

  std::string FileText(std::u16string_view relative) {
    std::string bytes;
    if (!ReadAll(dir_.Sub(relative), bytes)) return "<none>";
    return bytes;
  }

  std::string LogText() { return test::LogText(logger_); }

  // How often `message` was logged: its lines, and the repeats that the
  // logger's count lines for it stand for.
  std::uint64_t TimesLogged(std::string_view message) {
    static const std::regex kRepeats(R"( \[repeated ([0-9]+) more times?\]$)");
    std::uint64_t times = 0;
    for (const std::string& line : test::LogLines(LogText())) {
      if (line.find(message) == std::string::npos) continue;
      std::smatch repeats;
      times += std::regex_search(line, repeats, kRepeats) ? std::stoull(repeats[1].str()) : 1;
    }
    return times;
  }

  test::TempDir dir_;
  GameStore store_;
  EyooIconLibrary eyoo_;
  IconFolders folders_;
  Logger logger_;
};

struct ReadyFileCase {
  const char* name;
  const char* kind;  // as the request gives it
  DisklessKind storedKind;
  const char16_t* program;
  const char16_t* file;  // below the temporary folder
  const char* id;
};

// Names the case in test listings and failure messages.
void PrintTo(const ReadyFileCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadyFileTest : public IconResolverTest,
                      public ::testing::WithParamInterface<ReadyFileCase> {};

TEST_P(ReadyFileTest, SendsTheVendorFile) {
  const ReadyFileCase& c = GetParam();
  store_.SetProgramPath(c.storedKind, c.program);
  AddGame(c.id, "D:\\G\\", "", "g.exe", "g.exe");
  EXPECT_EQ(GetText(c.id, c.kind), "<none>");
  dir_.WriteFile(c.file, std::string("icon of ") + c.name);
  EXPECT_EQ(GetText(c.id, c.kind), std::string("icon of ") + c.name);
}

const ReadyFileCase kReadyFiles[] = {
    {"Nds", "nds", DisklessKind::kNds, u"D:\\nds\\bin\\GameMenu64.exe",
     u"D\\nds\\xicons\\gameicon\\123.ico", "123"},
    {"NdsUpperCase", "NDS", DisklessKind::kNds, u"D:\\nds\\bin\\GameMenu64.exe",
     u"D\\nds\\xicons\\gameicon\\124.ico", "124"},
    {"CloudFallbackProgram", "cloud", DisklessKind::kCloud, u"B:\\lwclient64\\lwclient64.exe",
     u"B\\gameicon\\Icon\\5.ico", "5"},
    {"Icafe8VendorFile", "icafe8", DisklessKind::kIcafe8, u"B:\\NBMSClient\\BarClientView.exe",
     u"B\\BCData\\15113\\IcoResource\\Resource\\77.png", "77"},
    {"Icafe8CacheFile", "icafe8", DisklessKind::kIcafe8, u"B:\\NBMSClient\\BarClientView.exe",
     u"D\\cache\\$web\\appicon\\78.png", "78"},
    {"WzIcon48", "wz", DisklessKind::kWz, u"D:\\wz\\wz.exe", u"D\\wz\\Icon48\\9.ico", "9"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ReadyFileTest, ::testing::ValuesIn(kReadyFiles),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(IconResolverTest, Icafe8PrefersTheVendorFileOverTheCache) {
  store_.SetProgramPath(DisklessKind::kIcafe8, u"B:\\NBMSClient\\BarClientView.exe");
  dir_.WriteFile(u"D\\cache\\$web\\appicon\\77.png", "cache");
  EXPECT_EQ(GetText("77", "icafe8"), "cache");
  dir_.WriteFile(u"B\\BCData\\15113\\IcoResource\\Resource\\77.png", "vendor");
  EXPECT_EQ(GetText("77", "icafe8"), "vendor");
}

TEST_F(IconResolverTest, Icafe8ExtractsOnceAndServesTheCacheAfterwards) {
  store_.SetProgramPath(DisklessKind::kIcafe8, u"B:\\NBMSClient\\BarClientView.exe");
  // "D:\G" followed by "g.exe" is D:\Gg.exe, which does not exist; the
  // second candidate is taken.
  AddGame("77", "D:\\G", "D:\\H\\", "g.exe", "");
  WriteProgram(u"D\\G\\g.exe");
  WriteProgram(u"D\\H\\g.exe");

  std::vector<std::uint8_t> first;
  ASSERT_TRUE(Get("77", "icafe8", first));
  test::TestImage png;
  ASSERT_TRUE(test::DecodePngForTest(std::string(first.begin(), first.end()), png));
  EXPECT_EQ(png.width, 256);
  EXPECT_EQ(FileText(u"D\\cache\\$web\\appicon\\77.png"), std::string(first.begin(), first.end()));

  // Without the programs only the cache can answer.
  ASSERT_TRUE(RemoveFile(dir_.Sub(u"D\\H\\g.exe")));
  ASSERT_TRUE(RemoveFile(dir_.Sub(u"D\\G\\g.exe")));
  std::vector<std::uint8_t> second;
  ASSERT_TRUE(Get("77", "icafe8", second));
  EXPECT_EQ(second, first);
}

TEST_F(IconResolverTest, Icafe8WithoutRecordOrProgramGivesFalse) {
  EXPECT_EQ(GetText("77", "icafe8"), "<none>");
  AddGame("77", "D:\\G\\", "D:\\H\\", "g.exe", "");
  EXPECT_EQ(GetText("77", "icafe8"), "<none>");
  EXPECT_FALSE(PathExists(dir_.Sub(u"D\\cache\\$web\\appicon\\77.png")));
}

TEST_F(IconResolverTest, EmptyCacheFileGivesFalseAndStays) {
  AddGame("77", "D:\\G\\", "", "g.exe", "");
  WriteProgram(u"D\\G\\g.exe");
  dir_.WriteFile(u"D\\cache\\$web\\appicon\\77.png", "");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetText("77", "icafe8"), "<none>");
  EXPECT_EQ(FileText(u"D\\cache\\$web\\appicon\\77.png"), "");
}

// An icon that cannot be kept (a full disk, a cache folder that cannot be
// made) is still sent; each request logs the failed write once and leaves
// no file behind.
TEST_F(IconResolverTest, IconThatCannotBeCachedIsStillSent) {
  store_.SetProgramPath(DisklessKind::kWz, u"D:\\wz\\wz.exe");
  // The candidates D:\G\g.exe and (path2 empty) g.exe: only the first exists.
  AddGame("77", "D:\\G\\", "", "g.exe", "g.exe");
  WriteProgram(u"D\\G\\g.exe");
  struct Case {
    const char* name;
    const char* kind;
    const char16_t* blocker;  ///< a file where the folder to write in would be
    const char* logged;       ///< the failure line
  };
  const Case cases[] = {
      {"Icafe8DiskFull", "icafe8", nullptr,
       "[GetGameIconPath_ICAFE8]写出文件失败(112):D:\\cache\\$web\\appicon\\77.png"},
      {"WzDiskFull", "wz", nullptr, "[GetGameIconPath_WZ]写出文件失败(112):D:\\wz\\Icon48\\77.ico"},
      {"Icafe8NoFolder", "icafe8", u"D\\cache\\$web\\appicon",
       "[GetGameIconPath_ICAFE8]写出文件失败(3):D:\\cache\\$web\\appicon\\77.png"},
      {"WzNoFolder", "wz", u"D\\wz\\Icon48",
       "[GetGameIconPath_WZ]写出文件失败(3):D:\\wz\\Icon48\\77.ico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedFault> fault;
    if (c.blocker == nullptr) {
      fault.emplace(FaultPoint::kWriteFile, kErrorDiskFull);
    } else {
      // The folder that an earlier case made gives way to a file.
      RemoveTree(dir_.Sub(c.blocker));
      dir_.WriteFile(c.blocker, "not a folder");
    }
    const std::uint64_t logged = TimesLogged(c.logged);
    for (int request = 0; request < 2; ++request) {
      std::vector<std::uint8_t> icon;
      ASSERT_TRUE(Get("77", c.kind, icon));
      test::TestImage png;
      ASSERT_TRUE(test::DecodePngForTest(std::string(icon.begin(), icon.end()), png));
      EXPECT_EQ(png.width, 256);
    }
    // Get asks twice a request (kept and fresh folders): four requests, each
    // logging the failure once. The logger may leave out repeats it has not
    // counted yet, never add any.
    const std::uint64_t times = TimesLogged(c.logged) - logged;
    EXPECT_GE(times, 1u) << LogText();
    EXPECT_LE(times, 4u) << LogText();
    fault.reset();
    if (c.blocker != nullptr) {
      ASSERT_TRUE(RemoveFile(dir_.Sub(c.blocker)));
    }
    EXPECT_FALSE(PathExists(dir_.Sub(u"D\\cache\\$web\\appicon\\77.png")));
    EXPECT_FALSE(PathExists(dir_.Sub(u"D\\wz\\Icon48\\77.ico")));
    std::u16string left;
    EXPECT_FALSE(FindFirstMatch(dir_.Sub(u"D\\cache\\$web\\appicon\\*.tmp"), left));
    EXPECT_FALSE(FindFirstMatch(dir_.Sub(u"D\\wz\\Icon48\\*.tmp"), left));
  }
}

// Temporary files that a host ended in the middle of a write left in the
// folder extracted icons go to are removed before the first write there;
// young ones and files of other names stay.
TEST_F(IconResolverTest, StaleTemporaryFilesGoBeforeTheFirstWrite) {
  store_.SetProgramPath(DisklessKind::kWz, u"D:\\wz\\wz.exe");
  AddGame("77", "D:\\G\\", "", "g.exe", "g.exe");
  AddGame("78", "D:\\G\\", "", "g.exe", "g.exe");
  WriteProgram(u"D\\G\\g.exe");
  struct Folder {
    const char* kind;
    std::u16string folder;
  };
  const Folder folders[] = {{"icafe8", u"D\\cache\\$web\\appicon\\"},
                            {"wz", u"D\\wz\\Icon48\\"}};
  const std::u16string stale = u"5.png.00112233445566778899aabbccddeeff.tmp";
  const std::u16string earlier = u"6.png.4242.3.tmp";
  const std::u16string young = u"7.png.00112233445566778899aabbccddeeff.tmp";
  const std::u16string other = u"notes.tmp";
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.kind);
    for (const std::u16string& name : {stale, earlier, young, other}) {
      dir_.WriteFile(f.folder + name, "part");
      if (name != young) {
        ASSERT_TRUE(BackdateFile(dir_.Sub(f.folder + name), 3600));
      }
    }
    // A ready file is sent without any write: nothing is looked at.
    dir_.WriteFile(f.folder + (f.kind == std::string("wz") ? u"78.ico" : u"78.png"), "ready");
    EXPECT_EQ(GetText("78", f.kind), "ready");
    EXPECT_TRUE(PathExists(dir_.Sub(f.folder + stale)));
    std::vector<std::uint8_t> icon;
    ASSERT_TRUE(Get("77", f.kind, icon));
    EXPECT_FALSE(PathExists(dir_.Sub(f.folder + stale)));
    EXPECT_FALSE(PathExists(dir_.Sub(f.folder + earlier)));
    EXPECT_TRUE(PathExists(dir_.Sub(f.folder + young)));
    EXPECT_TRUE(PathExists(dir_.Sub(f.folder + other)));
  }
}

TEST_F(IconResolverTest, FileThatAppearsBetweenAFailedReadAndTheCheckIsSent) {
  // Another request's extraction can be renamed into place between this
  // request's failed read and its existence check; the file is then the
  // answer to this request too. A read that fails once stands for that.
  store_.SetProgramPath(DisklessKind::kIcafe8, u"B:\\NBMSClient\\BarClientView.exe");
  store_.SetProgramPath(DisklessKind::kWz, u"D:\\wz\\wz.exe");
  AddGame("77", "D:\\G\\", "", "g.exe", "g.exe");  // no program to extract from
  dir_.WriteFile(u"D\\cache\\$web\\appicon\\77.png", "cached");
  dir_.WriteFile(u"D\\wz\\Icon48\\77.ico", "icon48");
  const std::pair<const char*, const char*> cases[] = {{"icafe8", "cached"}, {"wz", "icon48"}};
  for (const auto& [kind, text] : cases) {
    SCOPED_TRACE(kind);
    SetFaultTimes(FaultPoint::kReadFile, kErrorSharingViolation, 1);
    EXPECT_EQ(GetText("77", kind), text);
    EXPECT_EQ(ArmedFault(FaultPoint::kReadFile), 0u);
  }
  SetFault(FaultPoint::kReadFile, 0);
}

TEST_F(IconResolverTest, WzPath2IsSentUnchecked) {
  store_.SetProgramPath(DisklessKind::kWz, u"D:\\wz\\wz.exe");
  AddGame("9", "D:\\G\\", "icons\\a.png", "", "g.exe");
  WriteProgram(u"D\\G\\g.exe");
  dir_.WriteFile(u"D\\wz\\Icon48\\9.ico", "icon48");
  // The named file is missing: no fallback to Icon48 or to the program.
  EXPECT_EQ(GetText("9", "wz"), "<none>");
  dir_.WriteFile(u"D\\G\\icons\\a.png", "path2 icon");
  EXPECT_EQ(GetText("9", "wz"), "path2 icon");
}

TEST_F(IconResolverTest, WzExtractsIntoIcon48) {
  store_.SetProgramPath(DisklessKind::kWz, u"D:\\wz\\wz.exe");
  AddGame("9", "D:\\G\\", "", "", "g.exe");
  WriteProgram(u"D\\G\\g.exe");
  std::vector<std::uint8_t> first;
  ASSERT_TRUE(Get("9", "wz", first));
  EXPECT_EQ(FileText(u"D\\wz\\Icon48\\9.ico"), std::string(first.begin(), first.end()));
  ASSERT_TRUE(RemoveFile(dir_.Sub(u"D\\G\\g.exe")));
  std::vector<std::uint8_t> second;
  ASSERT_TRUE(Get("9", "wz", second));
  EXPECT_EQ(second, first);
  EXPECT_EQ(GetText("10", "wz"), "<none>");  // no record
}

TEST_F(IconResolverTest, IdsThatNameOtherFilesGiveFalse) {
  store_.SetProgramPath(DisklessKind::kNds, u"D:\\nds\\bin\\GameMenu64.exe");
  store_.SetProgramPath(DisklessKind::kCloud, u"D:\\cloud\\bin\\c.exe");
  store_.SetProgramPath(DisklessKind::kIcafe8, u"D:\\i8\\bin\\i.exe");
  store_.SetProgramPath(DisklessKind::kWz, u"D:\\wz\\wz.exe");
  // The files that the ids below would reach.
  dir_.WriteFile(u"D\\nds\\xicons\\x.ico", "escaped");
  dir_.WriteFile(u"D\\gameicon\\x.ico", "escaped");
  dir_.WriteFile(u"D\\cache\\$web\\x.png", "escaped");
  dir_.WriteFile(u"D\\x.ico", "escaped");
  dir_.WriteFile(u"D\\nds\\xicons\\gameicon\\a\\b.ico", "escaped");
  dir_.WriteFile(u"D\\cache\\$web\\appicon\\a\\b.png", "escaped");
  dir_.WriteFile(u"D\\wz\\Icon48\\..ico", "escaped");
  const std::string ids[] = {"..\\x", "../x", "a\\b", "a/b",
                             "D:x",   ".",    "..",   std::string("a\0b", 3)};
  for (const char* kind : {"nds", "cloud", "icafe8", "wz"}) {
    for (const std::string& id : ids) {
      AddGame(id.c_str(), "D:\\", "", "", "");
      EXPECT_EQ(GetText(id, kind), "<none>") << kind << " " << id;
    }
  }
}

// Before a kind is settled a detection may still change the program paths,
// so no folder is kept; the folders kept afterwards are the settled ones.
TEST_F(IconResolverTest, FoldersAreKeptOnlyOnceTheKindIsSettled) {
  GameStore store;
  IconFolders folders;
  auto get = [&] {
    std::vector<std::uint8_t> out;
    IconContext context{store, eyoo_, logger_, u"D:\\cache", &folders};
    if (!GetGameIconPath(context, "5", "cloud", out)) return std::string("<none>");
    return std::string(out.begin(), out.end());
  };
  dir_.WriteFile(u"B\\one\\gameicon\\Icon\\5.ico", "first program");
  dir_.WriteFile(u"B\\two\\gameicon\\Icon\\5.ico", "second program");
  store.SetProgramPath(DisklessKind::kCloud, u"B:\\one\\bin\\c.exe");
  EXPECT_EQ(get(), "first program");
  store.SetProgramPath(DisklessKind::kCloud, u"B:\\two\\bin\\c.exe");
  EXPECT_EQ(get(), "second program");
  store.SetCurrentKind(DisklessKind::kCloud);
  EXPECT_EQ(get(), "second program");
  // Kept: a later change of the store (none happens once settled) is not
  // looked at again.
  store.SetProgramPath(DisklessKind::kCloud, u"B:\\one\\bin\\c.exe");
  EXPECT_EQ(get(), "second program");
}

TEST_F(IconResolverTest, UnknownKindIsLogged) {
  EXPECT_EQ(GetText("1", "foo"), "<none>");
  EXPECT_NE(LogText().find("[error][TitleShelfBridge::GetGameIconPath]DisklessType foo not found"),
            std::string::npos)
      << LogText();
}

struct EyooCase {
  const char* name;
  const char* id;
  std::optional<std::int32_t> imageLength;  // the stored N; default the image's size
  bool result;
  const char* image;  // expected output when true
};

// Names the case in test listings and failure messages.
void PrintTo(const EyooCase& c, std::ostream* os) {
  *os << c.name;
}

class EyooIconTest : public IconResolverTest, public ::testing::WithParamInterface<EyooCase> {};

TEST_P(EyooIconTest, CopiesFromTheLibrary) {
  const EyooCase& c = GetParam();
  test::IconsLibEntry entry;
  // {00112233-4455-6677-8899-AABBCCDDEEFF} in the memory layout of a GUID.
  entry.key = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::string image = "PNG bytes";
  entry.image.assign(image.begin(), image.end());
  entry.imageLength = c.imageLength;
  test::TempDir client;
  client.WriteFile(u"appdata\\iconslib.dat", test::IconsLibBytes({entry}));
  ASSERT_TRUE(eyoo_.LoadIconsLib_EYOO(client.path()));

  std::vector<std::uint8_t> out;
  EXPECT_EQ(Get(c.id, "EyOo", out), c.result);
  if (c.result) {
    EXPECT_EQ(std::string(out.begin(), out.end()), c.image);
  }
}

const EyooCase kEyooCases[] = {
    {"Found", "{00112233-4455-6677-8899-AABBCCDDEEFF}", std::nullopt, true, "PNG bytes"},
    {"LowerCaseHex", "{00112233-4455-6677-8899-aabbccddeeff}", std::nullopt, true, "PNG bytes"},
    {"ZeroLengthIsEmpty", "{00112233-4455-6677-8899-AABBCCDDEEFF}", 0, true, ""},
    {"NegativeLength", "{00112233-4455-6677-8899-AABBCCDDEEFF}", -1, false, ""},
    {"LengthPastEnd", "{00112233-4455-6677-8899-AABBCCDDEEFF}", 1 << 30, false, ""},
    {"NotInIndex", "{00112233-4455-6677-8899-AABBCCDDEEFE}", std::nullopt, false, ""},
    {"NotAGuid", "abc", std::nullopt, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Library, EyooIconTest, ::testing::ValuesIn(kEyooCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(IconResolverTest, ConcurrentFirstRequestsEachGetAWholePng) {
  store_.SetProgramPath(DisklessKind::kIcafe8, u"B:\\NBMSClient\\BarClientView.exe");
  AddGame("77", "D:\\G\\", "", "g.exe", "");
  WriteProgram(u"D\\G\\g.exe");

  constexpr int kThreads = 8;
  std::vector<std::vector<std::uint8_t>> results(kThreads);
  std::vector<char> found(kThreads, 0);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      IconContext context{store_, eyoo_, logger_, u"D:\\cache", &folders_};
      start.arrive_and_wait();
      found[i] = GetGameIconPath(context, "77", "icafe8", results[i]) ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(found[i]) << i;
    test::TestImage png;
    ASSERT_TRUE(test::DecodePngForTest(std::string(results[i].begin(), results[i].end()), png))
        << i;
    EXPECT_EQ(png.width, 256);
    EXPECT_EQ(results[i], results[0]);
  }
}

TEST_F(IconResolverTest, EyooIconsWhileTheLibraryIsRewrittenAreTheirGamesOwn) {
  // Threads ask for two games' icons while the library file is rewritten
  // with the two entries swapped, again and again: each answer is the
  // asking game's own image, or none, and the library is indexed again
  // under them.
  const std::string first = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
  const std::string second = "{00112233-4455-6677-8899-AABBCCDDEE00}";
  std::vector<test::IconsLibEntry> entries(2);
  entries[0].key = *ParseGuid(test::W(first));
  entries[0].image.assign(300, 0x11);
  entries[1].key = *ParseGuid(test::W(second));
  entries[1].image.assign(300, 0x22);
  test::TempDir client;
  const std::u16string library =
      client.WriteFile(u"appdata\\iconslib.dat", test::IconsLibBytes(entries));
  // Every version of the file gets a last-write time of its own, however
  // coarse the file system's clock.
  ASSERT_TRUE(BackdateFile(library, 100000));
  ASSERT_TRUE(eyoo_.LoadIconsLib_EYOO(client.path()));

  constexpr int kThreads = 4;
  // Requests go on while the file is rewritten and some more after.
  constexpr int kRequestsAfter = 20;
  std::atomic<bool> rewritten{false};
  std::atomic<bool> wrong{false};
  std::atomic<int> servedLate{0};
  std::latch start(kThreads + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      IconContext context{store_, eyoo_, logger_, u"D:\\cache", &folders_};
      const std::string& id = t % 2 == 0 ? first : second;
      const std::vector<std::uint8_t> own(300, t % 2 == 0 ? 0x11 : 0x22);
      start.arrive_and_wait();
      std::vector<std::uint8_t> out;
      for (int after = 0; after < kRequestsAfter;) {
        const bool late = rewritten;
        const bool found = GetGameIconPath(context, id, "eyoo", out);
        if (found && out != own) wrong = true;
        if (late) {
          ++after;
          if (found) ++servedLate;
        }
      }
    });
  }
  start.arrive_and_wait();
  for (int r = 0; r < 20; ++r) {
    std::swap(entries[0], entries[1]);
    client.WriteFile(u"appdata\\iconslib.dat", test::IconsLibBytes(entries));
    ASSERT_TRUE(BackdateFile(library, 1000 * (r + 1)));
  }
  rewritten = true;
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(wrong);
  // The requests after the last write find the file as it stays, indexed
  // again.
  EXPECT_EQ(servedLate.load(), kThreads * kRequestsAfter);
}

}  // namespace
}  // namespace tsb
