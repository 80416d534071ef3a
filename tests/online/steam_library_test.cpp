// FindSteamAppId and SteamAppIdFinder over real folders.
#include "online/steam_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/environment.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// Checks how a Steam app id is read from the name of a manifest file, appmanifest_570.acf giving
// 570, in real temporary folders. FindSteamAppId searches the disk for one folder at each call;
// SteamAppIdFinder is first told through Expect which folders will be asked for and then answers
// Find, searching a directory they share once. The finder's table test takes FindSteamAppId as the
// measure of a right answer. In both, the folder text stands directly before the manifest name, so
// its final separator decides which files are meant.
TEST(FindSteamAppIdTest, ReadsTheIdFromTheManifestName) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: an empty folder
    // Put directly in front of the manifest name: "steamapps\" looks inside the folder, while
    // "steamapps" looks beside it for steamappsappmanifest_*.acf, which is not there, so the id is
    // 0.
    const char* folder;
    std::uint32_t id;
  };
  // The digits must follow the underscore at once and end at the first other character: "12x"
  // gives 12, " 570" gives 0. 99999999999 does not fit 32 bits and becomes 4294967295.
  const Case cases[] = {
      {"manifest in the folder", "appmanifest_570.acf", "steamapps\\", 570},
      {"forward slash as the final separator", "appmanifest_570.acf", "steamapps/", 570},
      {"no final separator", "appmanifest_570.acf", "steamapps", 0},
      {"no digits", "appmanifest_abc.acf", "steamapps\\", 0},
      {"digits then text", "appmanifest_12x.acf", "steamapps\\", 12},
      {"white space before the digits", "appmanifest_ 570.acf", "steamapps\\", 0},
      {"saturates", "appmanifest_99999999999.acf", "steamapps\\", 4294967295u},
      {"no manifest", nullptr, "steamapps\\", 0},
      {"missing folder", nullptr, "nothing\\here\\", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.MakeDir(u"steamapps");
    // A file with a number in its name that is no manifest must not give an id. The manifest's
    // content holds none either, so its name is the only source.
    dir.WriteFile(u"steamapps\\other_1.txt", "x");
    if (c.file != nullptr) dir.WriteFile(u"steamapps\\" + test::W(c.file), "\"AppState\"\n");
    EXPECT_EQ(FindSteamAppId(dir.path() + u"\\" + test::W(c.folder)), c.id);
  }
}

TEST(FindSteamAppIdTest, WorksOnAMappedDrive) {
  test::TempDir dir;
  dir.WriteFile(u"Steam\\steamapps\\appmanifest_570.acf", "");
  ASSERT_TRUE(MapDriveLetter(u'D', dir.path()));
  EXPECT_EQ(FindSteamAppId(u"D:\\Steam\\steamapps\\"), 570u);
  EXPECT_EQ(FindSteamAppId(u"D:\\Steam\\steamapps"), 0u);
}

TEST(FindSteamAppIdTest, GivesOneOfSeveralIds) {
  test::TempDir dir;
  dir.WriteFile(u"appmanifest_570.acf", "");
  dir.WriteFile(u"appmanifest_730.acf", "");
  // The file system's order decides which manifest is met first, so either id is right.
  const std::uint32_t id = FindSteamAppId(dir.path() + u"\\");
  EXPECT_TRUE(id == 570 || id == 730) << id;
}

// Each case is one library folder's files and the folders asked for in it;
// the finder must give, for every folder, what the folder's own search gives
// (whatever order the file system reports names in). Names that compare
// equal only under case rules beyond ASCII are there too: the own search
// decides them.
TEST(SteamAppIdFinderTest, GivesWhatEachFolderOwnSearchGives) {
  struct Case {
    const char* name;
    std::vector<const char*> files;    // in "lib"
    std::vector<const char*> folders;  // asked for, below the test folder
  };
  const Case cases[] = {
      {"folders sharing a parent",
       {"aappmanifest_10.acf", "bappmanifest_20.acf", "b", "appmanifest_30.acf"},
       {"lib\\a", "lib\\b", "lib\\c", "lib\\", "lib/a"}},
      {"last component in another case",
       {"GAMEappmanifest_40.acf", "gameAPPMANIFEST_41.ACF"},
       {"lib\\game", "lib\\Game", "lib\\other"}},
      {"a component that begins another",
       {"abappmanifest_50.acf", "aappmanifest_51.acf", "aappmanifest_.acf",
        "appmanifest_appmanifest_52.acf"},
       {"lib\\a", "lib\\ab", "lib\\abc", "lib\\", "lib\\appmanifest_", "lib\\appmanifest"}},
      {"names that only look alike",
       {"aappmanifest_60.acfx", "aappmanifest_61", "xaappmanifest_62.acf",
        "aappmanifest_63.acf.txt"},
       {"lib\\a", "lib\\xa", "lib\\x"}},
      {"Chinese components",
       {"\xE8\x8B\xB1\xE9\x9B\x84"
        "appmanifest_70.acf",
        "\xE8\x81\x94\xE7\x9B\x9F"
        "appmanifest_71.acf"},
       {"lib\\\xE8\x8B\xB1\xE9\x9B\x84", "lib\\\xE8\x81\x94\xE7\x9B\x9F", "lib\\\xE6\xB8\xB8"}},
      {"letters whose case the system decides",
       {"\xD0\x94\xD0\x9E\xD0\xA2\xD0\x90"
        "appmanifest_80.acf",
        "x\xC4\xB1"
        "appmanifest_81.acf",
        "\xC3\x89t\xC3\xA9"
        "appmanifest_82.acf",
        "XIappmanifest_83.acf", "zappmanifest_84.acf"},
       {"lib\\\xD0\xB4\xD0\xBE\xD1\x82\xD0\xB0", "lib\\xi", "lib\\XI", "lib\\\xC3\xA9t\xC3\xA9",
        "lib\\\xC3\x89T\xC3\x89", "lib\\z"}},
      {"wildcards and streams in a component",
       {"abappmanifest_90.acf", "a.bappmanifest_91.acf"},
       {"lib\\a*", "lib\\a?", "lib\\a.b", "lib\\a:b"}},
      {"a folder that is a file, a missing one",
       {"f", "fappmanifest_95.acf"},
       {"lib\\f\\", "lib\\f", "missing\\a", "missing\\b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.MakeDir(u"lib");
    for (const char* file : c.files) dir.WriteFile(u"lib\\" + test::W(file), "");
    SteamAppIdFinder finder;
    std::vector<std::u16string> folders;
    for (const char* folder : c.folders) {
      folders.push_back(dir.path() + u"\\" + test::W(folder));
      // All folders are announced before the first Find, so the finder knows which ones share a
      // directory when it searches.
      finder.Expect(folders.back());
    }
    for (const std::u16string& folder : folders) {
      SCOPED_TRACE(test::U8(folder));
      EXPECT_EQ(finder.Find(folder), FindSteamAppId(folder));
    }
  }
}

// The ids are written out here, since the table above compares two searches that could be wrong in
// the same way.
TEST(SteamAppIdFinderTest, ReadsTheIdsOfFoldersSharingAParent) {
  test::TempDir dir;
  dir.WriteFile(u"lib\\Dotaappmanifest_570.acf", "");
  dir.WriteFile(u"lib\\csappmanifest_730.acf", "");
  dir.WriteFile(u"lib\\cs\\appmanifest_740.acf", "");
  SteamAppIdFinder finder;
  const std::u16string dota = dir.Sub(u"lib\\dota");
  const std::u16string cs = dir.Sub(u"lib\\cs");
  const std::u16string inCs = dir.Sub(u"lib\\cs\\");
  const std::u16string none = dir.Sub(u"lib\\none");
  for (const std::u16string* folder : {&dota, &cs, &inCs, &none}) finder.Expect(*folder);
  EXPECT_EQ(finder.Find(dota), 570u);
  EXPECT_EQ(finder.Find(cs), 730u);
  EXPECT_EQ(finder.Find(inCs), 740u);
  EXPECT_EQ(finder.Find(none), 0u);
  // Find may be asked about a folder that was not announced; this one does not exist, so the id is
  // 0.
  EXPECT_EQ(finder.Find(dir.Sub(u"lib\\unannounced\\")), 0u);
}

// The directory that announced folders share is searched once: a manifest
// written after the first answer is not seen by the next folder's answer,
// while a folder's own search, and a finder made afterwards, see it.
TEST(SteamAppIdFinderTest, SearchesASharedDirectoryOnce) {
  test::TempDir dir;
  dir.WriteFile(u"lib\\aappmanifest_1.acf", "");
  const std::u16string a = dir.Sub(u"lib\\a");
  const std::u16string b = dir.Sub(u"lib\\b");
  SteamAppIdFinder finder;
  finder.Expect(a);
  // b has to be announced before the first Find, so that the search made for a covers it too. At
  // that time b has no manifest, and 0 is the answer that stays.
  finder.Expect(b);
  EXPECT_EQ(finder.Find(a), 1u);
  dir.WriteFile(u"lib\\bappmanifest_2.acf", "");
  EXPECT_EQ(finder.Find(b), 0u);
  EXPECT_EQ(FindSteamAppId(b), 2u);
  SteamAppIdFinder later;
  later.Expect(a);
  later.Expect(b);
  // This finder's first search happens here, after the second manifest was written.
  EXPECT_EQ(later.Find(b), 2u);
}

}  // namespace
}  // namespace tsb
