// FindSteamAppId over real folders.
#include "online/steam_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// Creates folders with manifest files and checks the app id that FindSteamAppId takes from the
// file name. The folder is given as text whose final separator matters: without it the result is
// 0. Digits are read up to the first other character, and a number too large for 32 bits becomes
// 4294967295.
TEST(FindSteamAppIdTest, ReadsTheIdFromTheManifestName) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: an empty folder
    const char* folder;
    std::uint32_t id;
  };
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
    // A file with digits in its name that is no manifest, so the empty-folder case still has
    // something to pass over.
    dir.WriteFile(u"steamapps\\other_1.txt", "x");
    // The content holds no id, so a correct result can only come from the name.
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
  const std::uint32_t id = FindSteamAppId(dir.path() + u"\\");
  // The order in which a folder lists its files is not fixed, so either id is right.
  EXPECT_TRUE(id == 570 || id == 730) << id;
}

}  // namespace
}  // namespace tsb
