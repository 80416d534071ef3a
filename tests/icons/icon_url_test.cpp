// BuildIconUrl for each kind and URL form.
#include "icons/icon_url.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>

#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

// A stored game is a view into its catalogue, so each one made here keeps a
// catalogue of its own for the whole test program.
StoredGame Record(std::u16string_view id, std::u16string_view path = {},
                  std::u16string_view path2 = {}) {
  // Growing a deque at its end leaves the existing elements where they are, so views handed out
  // earlier stay valid; a vector could move its catalogues.
  static std::deque<GameCatalog> catalogs;
  GameRecord record;
  SetField(record.id, id);
  SetField(record.path, path);
  SetField(record.path2, path2);
  // With one record per catalogue, cases can reuse an id such as 12345 without meeting each
  // other's paths. The lookup result is dereferenced unchecked, so the record has to be findable
  // even under an empty id.
  catalogs.emplace_back().Add(record);
  return *catalogs.back().Find(FieldText(record.id));
}

IconUrlOptions Hosts() {
  IconUrlOptions options;
  options.icafe8ImageHost = "img.example.test";
  options.steamImageHost = "steam.example.test";
  return options;
}

TEST(BuildIconUrlTest, Icafe8Forms) {
  test::TempDir dir;
  // The manifests are empty, so the app number can only come from the file name:
  // appmanifest_570.acf stands for app 570.
  dir.WriteFile(u"lib\\steamapps\\appmanifest_570.acf", "");
  dir.WriteFile(u"lib2\\steamapps\\appmanifest_730.acf", "");
  const std::u16string steam = dir.Sub(u"lib\\steamapps\\");
  const std::u16string steam2 = dir.Sub(u"lib2\\steamapps\\");
  // This folder holds no manifest itself, only a subfolder that does, so as `path` it must yield
  // nothing and let path2 decide.
  const std::u16string plain = dir.Sub(u"lib\\");

  struct Case {
    const char* name;
    StoredGame record;
    IconUrlOptions options;
    std::string url;
  };
  IconUrlOptions noVendorHost = Hosts();
  noVendorHost.icafe8ImageHost.clear();
  // The id is read as a number first. From 10000 up it selects the vendor image, in a folder named
  // by the id modulo 100 without padding: 12345 gives 45 and 10000 gives 0. A value too large for
  // 32 bits stops at 4294967295, hence folder 95. Smaller ids try the Steam folders and then the
  // local route. A vendor id goes straight to the local route when the vendor host is empty, even
  // if its path holds a manifest.
  const Case cases[] = {
      {"vendor image", Record(u"12345"), Hosts(),
       "https://img.example.test/images/resource/45/12345/icon_3.png"},
      {"smallest vendor id", Record(u"10000"), Hosts(),
       "https://img.example.test/images/resource/0/10000/icon_3.png"},
      {"saturated id", Record(u"99999999999"), Hosts(),
       "https://img.example.test/images/resource/95/4294967295/icon_3.png"},
      {"below the vendor range", Record(u"9999"), Hosts(),
       "/TitleShelfBridge/Ico?diskless=icafe8&id=9999"},
      {"leading zeros", Record(u"0042"), Hosts(), "/TitleShelfBridge/Ico?diskless=icafe8&id=42"},
      {"no digits", Record(u"abc"), Hosts(), "/TitleShelfBridge/Ico?diskless=icafe8&id=0"},
      {"leading white space", Record(u" \t42"), Hosts(),
       "/TitleShelfBridge/Ico?diskless=icafe8&id=42"},
      {"white space before a vendor id", Record(u"\n12345"), Hosts(),
       "https://img.example.test/images/resource/45/12345/icon_3.png"},
      {"steam app in path", Record(u"300", steam), Hosts(),
       "https://steam.example.test/steam/apps/570/capsule_231x87.jpg"},
      {"steam app in path2", Record(u"300", plain, steam2), Hosts(),
       "https://steam.example.test/steam/apps/730/capsule_231x87.jpg"},
      {"path before path2", Record(u"300", steam, steam2), Hosts(),
       "https://steam.example.test/steam/apps/570/capsule_231x87.jpg"},
      {"vendor id skips steam", Record(u"12345", steam), Hosts(),
       "https://img.example.test/images/resource/45/12345/icon_3.png"},
      {"no vendor host", Record(u"12345", steam), noVendorHost,
       "/TitleShelfBridge/Ico?diskless=icafe8&id=12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from old text shows that the URL is replaced and not appended to.
    std::string url = "old";
    EXPECT_TRUE(BuildIconUrl(c.record, DisklessKind::kIcafe8, c.options, url));
    EXPECT_EQ(url, c.url);
  }
}

TEST(BuildIconUrlTest, OtherKindsCarryTheIdAsText) {
  struct Case {
    DisklessKind kind;
    std::u16string id;
    std::string url;
  };
  const Case cases[] = {
      {DisklessKind::kEyoo, u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",
       "/TitleShelfBridge/Ico?diskless=eyoo&id={0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
      {DisklessKind::kNds, u"1024", "/TitleShelfBridge/Ico?diskless=nds&id=1024"},
      {DisklessKind::kCloud, u"a b&c#d+e%f",
       "/TitleShelfBridge/Ico?diskless=cloud&id=a%20b%26c%23d%2Be%25f"},
      {DisklessKind::kNds, u"", "/TitleShelfBridge/Ico?diskless=nds&id="},
      {DisklessKind::kWz, u"0042", "/TitleShelfBridge/Ico?diskless=wz&id=0042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TraitsOf(c.kind).text);
    std::string url;
    EXPECT_TRUE(BuildIconUrl(Record(c.id), c.kind, Hosts(), url));
    EXPECT_EQ(url, c.url);
  }
}

TEST(BuildIconUrlTest, NonAsciiIdIsPercentEncodedInTheFileSystemCodePage) {
  const std::u16string id = u"英雄1";
  // The bytes depend on the machine's code page, so the expected text is built at run time; a code
  // page that cannot hold the characters ends the test here.
  const auto narrow = ToNarrow(FileSystemCodePage(), id);
  ASSERT_TRUE(narrow);
  std::string expected = "/TitleShelfBridge/Ico?diskless=wz&id=";
  // The last byte is the digit 1, which stays unescaped and is appended after the loop.
  for (std::size_t i = 0; i + 1 < narrow->size(); ++i) {
    char hex[4];
    // The buffer holds the percent sign, two digits and the terminator. Without the cast a byte
    // above 0x7F could be sign-extended and print as more than two digits.
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>((*narrow)[i]));
    expected += hex;
  }
  expected += "1";
  std::string url;
  EXPECT_TRUE(BuildIconUrl(Record(id), DisklessKind::kWz, Hosts(), url));
  EXPECT_EQ(url, expected);
}

TEST(BuildIconUrlTest, UrlThatDoesNotFitIsLeftEmpty) {
  // The prefix takes 38 characters; each space becomes three.
  const std::u16string fits = std::u16string(29, u' ') + u"77";
  std::string url;
  // 38 + 29 * 3 + 2 = 127 characters, the longest URL accepted.
  EXPECT_TRUE(BuildIconUrl(Record(fits), DisklessKind::kNds, Hosts(), url));
  EXPECT_EQ(url.size(), 127u);

  url = "old";
  // One more digit makes 128, and the failure must also clear the old text.
  EXPECT_FALSE(BuildIconUrl(Record(fits + u"7"), DisklessKind::kNds, Hosts(), url));
  EXPECT_EQ(url, "");

  // Percent-encoding counts: 30 Chinese characters are 180 bytes encoded.
  EXPECT_FALSE(BuildIconUrl(Record(std::u16string(30, u'游')), DisklessKind::kWz, Hosts(), url));
  EXPECT_EQ(url, "");

  IconUrlOptions longHost = Hosts();
  longHost.icafe8ImageHost = std::string(100, 'h');
  // The vendor URL would take 8 + 100 + 36 = 144 characters. The local route would fit, but it is
  // not used as a fallback.
  EXPECT_FALSE(BuildIconUrl(Record(u"12345"), DisklessKind::kIcafe8, longHost, url));
  EXPECT_EQ(url, "");
}

TEST(BuildIconUrlTest, IdWithoutNarrowFormFails) {
  // 0xD800 is the first half of a surrogate pair with no second half, so it has no narrow form.
  // The closing zero ends the text when the array turns into a view.
  const char16_t lone[] = {u'a', 0xD800, 0};
  std::string url = "old";
  EXPECT_FALSE(BuildIconUrl(Record(lone), DisklessKind::kEyoo, Hosts(), url));
  // The valid letter before the bad unit must not leave a partial URL behind.
  EXPECT_EQ(url, "");
}

// A list's builder gives every game the URL BuildIconUrl gives it alone,
// also where the games' Steam folders share a directory (folders without a
// final separator) and where path2 is searched after path.
TEST(IconUrlBuilderTest, GivesEachGameTheUrlItGetsAlone) {
  test::TempDir dir;
  dir.WriteFile(u"lib\\dotaappmanifest_570.acf", "");
  dir.WriteFile(u"lib\\CSappmanifest_730.acf", "");
  dir.WriteFile(u"lib\\own\\appmanifest_440.acf", "");
  dir.WriteFile(u"games\\5\\game.exe", "");
  struct Game {
    const char16_t* id;
    std::u16string path;
    std::u16string path2;
  };
  const Game games[] = {
      {u"1", dir.Sub(u"lib\\dota"), u""},
      {u"2", dir.Sub(u"lib\\cs"), dir.Sub(u"lib\\dota")},
      {u"3", dir.Sub(u"lib\\none"), dir.Sub(u"lib\\cs")},
      {u"4", dir.Sub(u"lib\\own\\"), dir.Sub(u"lib\\dota")},
      {u"5", dir.Sub(u"games\\5\\"), dir.Sub(u"lib\\own\\")},
      {u"6", dir.Sub(u"games\\5\\"), u""},
      {u"7", u"", dir.Sub(u"lib\\dota")},
      {u"12345", dir.Sub(u"lib\\dota"), u""},
      {u"8", dir.Sub(u"lib\\Dota"), u""},
  };
  GameCatalog catalog;
  for (const Game& game : games) {
    GameRecord record;
    SetField(record.id, game.id);
    SetField(record.path, game.path);
    SetField(record.path2, game.path2);
    catalog.Add(record);
  }
  for (const DisklessKind kind : {DisklessKind::kIcafe8, DisklessKind::kNds}) {
    IconUrlBuilder builder(catalog, kind, Hosts());
    for (const auto& entry : catalog) {
      SCOPED_TRACE(test::U8(entry.first));
      std::string alone;
      std::string built;
      EXPECT_EQ(builder.Build(entry.second, built),
                BuildIconUrl(entry.second, kind, Hosts(), alone));
      EXPECT_EQ(built, alone);
    }
  }
  std::string url;
  IconUrlBuilder builder(catalog, DisklessKind::kIcafe8, Hosts());
  ASSERT_TRUE(builder.Build(*catalog.Find(u"3"), url));
  EXPECT_EQ(url, "https://steam.example.test/steam/apps/730/capsule_231x87.jpg");
  ASSERT_TRUE(builder.Build(*catalog.Find(u"5"), url));
  EXPECT_EQ(url, "https://steam.example.test/steam/apps/440/capsule_231x87.jpg");
}

TEST(IconUrlBuilderTest, WithoutAKindBuildsNothing) {
  GameCatalog catalog;
  GameRecord record;
  SetField(record.id, u"1");
  catalog.Add(record);
  IconUrlBuilder builder(catalog, std::nullopt, Hosts());
  std::string url = "old";
  EXPECT_FALSE(builder.Build(*catalog.Find(u"1"), url));
}

}  // namespace
}  // namespace tsb
