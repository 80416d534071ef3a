#include "catalog/eyoo_icon_library.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/iconslib_writer.h"

namespace tsb {
namespace {

using test::FilledKey;
using test::IconsLibBytes;
using test::IconsLibEntry;

constexpr char16_t kLibraryFile[] = u"appdata\\iconslib.dat";

// Consecutive byte values, wrapping past 255, so a copy that starts one byte off does not compare
// equal. Image(48, 10) runs from 10 to 57 and Image(28, 90) from 90 to 117, so the two icons share
// no value.
std::vector<std::uint8_t> Image(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(first + i);
  return image;
}

/// A client folder whose library file holds `bytes`, and the library
/// indexed from it.
struct LoadedLibrary {
  explicit LoadedLibrary(const std::string& bytes) {
    path = dir.WriteFile(kLibraryFile, bytes);
    loaded = library.LoadIconsLib_EYOO(dir.path());
  }
  std::uint64_t OffsetOf(std::uint8_t fill) const {
    const std::optional<EyooIconEntry> entry = library.Find(FilledKey(fill));
    return entry ? entry->ImageLengthOffset() : 0;
  }

  test::TempDir dir;
  std::u16string path;
  EyooIconLibrary library;
  bool loaded = false;
};

TEST(EyooIconLibraryTest, TwoEntriesAreIndexedAtTheirImageLengthFields) {
  // Real sizes 152 + 48 = 200 and 152 + 28 = 180.
  LoadedLibrary lib(IconsLibBytes(
      {{FilledKey(1), Image(48, 10), {}, {}}, {FilledKey(2), Image(28, 90), {}, {}}}));
  ASSERT_TRUE(lib.loaded);
  ASSERT_EQ(lib.library.Index().size(), 2u);
  EXPECT_EQ(lib.OffsetOf(1), 148u);
  EXPECT_EQ(lib.OffsetOf(2), 348u);

  std::vector<std::uint8_t> out;
  ASSERT_TRUE(lib.library.CopyIcon(FilledKey(2), out));
  EXPECT_EQ(out, Image(28, 90));
  ASSERT_TRUE(lib.library.CopyIcon(FilledKey(1), out));
  EXPECT_EQ(out, Image(48, 10));
  EXPECT_FALSE(lib.library.CopyIcon(FilledKey(3), out));
  EXPECT_TRUE(out.empty());
}

TEST(EyooIconLibraryTest, StatedEntryLengthDecidesWhereTheNextEntryStarts) {
  LoadedLibrary lib(
      IconsLibBytes({{FilledKey(1), Image(4, 0), 300, {}}, {FilledKey(2), Image(4, 0), {}, {}}}));
  EXPECT_EQ(lib.OffsetOf(2), 448u);
}

TEST(EyooIconLibraryTest, RepeatedKeyKeepsTheLaterEntryAndLoadsAddToTheIndex) {
  LoadedLibrary lib(
      IconsLibBytes({{FilledKey(7), Image(8, 1), {}, {}}, {FilledKey(7), Image(3, 50), {}, {}}}));
  ASSERT_EQ(lib.library.Index().size(), 1u);
  EXPECT_EQ(lib.OffsetOf(7), 160u + 148u);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(lib.library.CopyIcon(FilledKey(7), out));
  EXPECT_EQ(out, Image(3, 50));

  // A later load makes the new file the one read and keeps earlier keys.
  test::TempDir other;
  other.WriteFile(kLibraryFile, IconsLibBytes({{FilledKey(8), Image(2, 0), {}, {}}}));
  ASSERT_TRUE(lib.library.LoadIconsLib_EYOO(other.path()));
  EXPECT_EQ(lib.library.Index().size(), 2u);
  ASSERT_TRUE(lib.library.CopyIcon(FilledKey(8), out));
  EXPECT_EQ(out, Image(2, 0));
  // The key of the first file points into a file that holds another entry
  // there: nothing is served for it.
  EXPECT_FALSE(lib.library.CopyIcon(FilledKey(7), out));
}

TEST(EyooIconLibraryTest, WalkEndsOnBadLengthsAndShortTails) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t indexed;
  };
  const std::string one = IconsLibBytes({{FilledKey(1), Image(4, 0), {}, {}}});
  const Case cases[] = {
      {"empty file", "", 0},
      {"zero entry length", IconsLibBytes({{FilledKey(1), Image(4, 0), 0, {}}}), 0},
      {"negative entry length", IconsLibBytes({{FilledKey(1), Image(4, 0), -156, {}}}), 0},
      {"entry after a zero length is not reached",
       IconsLibBytes({{FilledKey(1), Image(4, 0), {}, {}},
                      {FilledKey(2), Image(4, 0), 0, {}},
                      {FilledKey(3), Image(4, 0), {}, {}}}),
       1},
      {"19-byte tail", one + std::string(19, '\x01'), 1},
      {"20-byte tail is a header", one + std::string(20, '\x02'), 2},
      {"length past the end",
       IconsLibBytes({{FilledKey(1), Image(4, 0), 100000, {}}}).substr(0, 160), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(WalkIconsLib(bytes).size(), c.indexed);
    LoadedLibrary lib(c.bytes);
    EXPECT_TRUE(lib.loaded);
    EXPECT_EQ(lib.library.Index().size(), c.indexed);
  }
}

TEST(EyooIconLibraryTest, WalkReadsAFileLargerThanItsWindow) {
  // Entries of 152 + 1,000 bytes, so that headers straddle the walk's
  // window of the file, and one image far larger than the window.
  std::vector<IconsLibEntry> entries;
  for (int i = 0; i < 200; ++i) {
    entries.push_back({FilledKey(static_cast<std::uint8_t>(i)),
                       Image(1000, static_cast<std::uint8_t>(i)), {}, {}});
  }
  // Then images far apart (each entry's header read on its own), and
  // close ones again.
  for (int i = 200; i < 240; ++i) {
    entries.push_back({FilledKey(static_cast<std::uint8_t>(i)),
                       Image(20000 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)),
                       {}, {}});
  }
  entries.push_back({FilledKey(250), Image(300000, 3), {}, {}});
  entries.push_back({FilledKey(251), Image(5, 7), {}, {}});
  entries.push_back({FilledKey(252), Image(9, 8), {}, {}});
  LoadedLibrary lib(IconsLibBytes(entries));
  ASSERT_TRUE(lib.loaded);
  EXPECT_EQ(lib.library.Index().size(), entries.size());
  std::vector<std::uint8_t> out;
  for (std::size_t at : {0, 57, 199, 200, 221, 239, 240, 241, 242}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(lib.library.CopyIcon(entries[at].key, out));
    EXPECT_EQ(out, entries[at].image);
  }
}

TEST(EyooIconLibraryTest, CopyIconStaysInsideTheLibrary) {
  struct Case {
    const char* what;
    std::string bytes;
    bool result;
    std::size_t copied;
  };
  const std::string whole = IconsLibBytes({{FilledKey(1), Image(10, 0), {}, {}}});
  const Case cases[] = {
      {"whole image", whole, true, 10},
      {"zero image length", IconsLibBytes({{FilledKey(1), {}, {}, {}}}), true, 0},
      {"negative image length", IconsLibBytes({{FilledKey(1), Image(10, 0), {}, -1}}), false, 0},
      {"image length past the end", IconsLibBytes({{FilledKey(1), Image(10, 0), {}, 11}}), false,
       0},
      {"huge image length", IconsLibBytes({{FilledKey(1), Image(10, 0), {}, 0x7FFFFFFF}}), false,
       0},
      {"fewer than 4 bytes at the offset", whole.substr(0, 151), true, 0},
      {"offset at the end", whole.substr(0, 148), true, 0},
      {"offset past the end", whole.substr(0, 40), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedLibrary lib(c.bytes);
    ASSERT_TRUE(lib.library.Find(FilledKey(1)));
    std::vector<std::uint8_t> out(3, 0xEE);
    EXPECT_EQ(lib.library.CopyIcon(FilledKey(1), out), c.result);
    EXPECT_EQ(out.size(), c.copied);
  }
}

TEST(EyooIconLibraryTest, AFileChangedAfterItWasIndexedIsIndexedAgain) {
  // Whatever the vendor did to the file, an icon comes from an entry of
  // the file as it is now that starts with the game's own key, or none
  // comes: never the bytes of another game's entry.
  const std::vector<IconsLibEntry> entries = {{FilledKey(1), Image(40, 10), {}, {}},
                                              {FilledKey(2), Image(40, 90), {}, {}}};
  const std::string original = IconsLibBytes(entries);
  struct Case {
    const char* what;
    std::string now;  ///< the file's new content; empty: the file removed
    bool served1, served2;
    std::vector<std::uint8_t> image1, image2;
  };
  const Case cases[] = {
      {"removed", "", false, false, {}, {}},
      // Cut inside the second entry's header: that entry is gone; cut
      // before its image-length field: an entry without an image, as a
      // short file gives.
      {"shrunk to a part of a header", original.substr(0, 200), true, false, Image(40, 10), {}},
      {"shrunk inside an entry", original.substr(0, 300), true, true, Image(40, 10), {}},
      {"grown", original + std::string(64, '\0'), true, true, Image(40, 10), Image(40, 90)},
      {"rewritten with the entries swapped, same size", IconsLibBytes({entries[1], entries[0]}),
       true, true, Image(40, 10), Image(40, 90)},
      {"rewritten with new images, same layout",
       IconsLibBytes(
           {{FilledKey(1), Image(40, 200), {}, {}}, {FilledKey(2), Image(40, 100), {}, {}}}),
       true, true, Image(40, 200), Image(40, 100)},
      {"another game in place of one", IconsLibBytes({entries[0], {FilledKey(3), Image(40, 5), {}, {}}}),
       true, false, Image(40, 10), {}},
      {"no longer a library", std::string(original.size(), '\0'), false, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedLibrary lib(original);
    ASSERT_TRUE(lib.loaded);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(lib.library.CopyIcon(FilledKey(1), out));
    if (c.now.empty()) {
      ASSERT_TRUE(RemoveFile(lib.path));
    } else {
      ASSERT_TRUE(WriteAll(lib.path, c.now.data(), static_cast<std::uint32_t>(c.now.size())));
      // A stamp of its own, however fast the file system's clock.
      ASSERT_TRUE(BackdateFile(lib.path, 60));
    }
    out.assign(3, 0xEE);
    EXPECT_EQ(lib.library.CopyIcon(FilledKey(1), out), c.served1);
    EXPECT_EQ(out, c.image1);
    out.assign(3, 0xEE);
    EXPECT_EQ(lib.library.CopyIcon(FilledKey(2), out), c.served2);
    EXPECT_EQ(out, c.image2);
  }
}

TEST(EyooIconLibraryTest, AFileThatCannotBeIndexedAgainServesNothingUntilItChanges) {
  const std::string original = IconsLibBytes({{FilledKey(1), Image(40, 10), {}, {}}});
  LoadedLibrary lib(original);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(lib.library.CopyIcon(FilledKey(1), out));
  // A folder in the file's place cannot be read.
  ASSERT_TRUE(RemoveFile(lib.path));
  lib.dir.MakeDir(kLibraryFile);
  EXPECT_FALSE(lib.library.CopyIcon(FilledKey(1), out));
  EXPECT_FALSE(lib.library.CopyIcon(FilledKey(1), out));
  ASSERT_TRUE(RemoveTree(lib.path));
  lib.dir.WriteFile(kLibraryFile, IconsLibBytes({{FilledKey(1), Image(8, 1), {}, {}}}));
  ASSERT_TRUE(lib.library.CopyIcon(FilledKey(1), out));
  EXPECT_EQ(out, Image(8, 1));
}

TEST(EyooIconLibraryTest, LoaderReadsAppdataIconslibAndKeepsStateOnFailure) {
  test::TempDir dir;
  EyooIconLibrary library;
  EXPECT_FALSE(library.LoadIconsLib_EYOO(dir.path()));
  EXPECT_TRUE(library.Index().empty());

  dir.WriteFile(kLibraryFile, IconsLibBytes({{FilledKey(4), Image(6, 0), {}, {}}}));
  ASSERT_TRUE(library.LoadIconsLib_EYOO(dir.path()));
  ASSERT_TRUE(library.Find(FilledKey(4)));
  EXPECT_EQ(library.Find(FilledKey(4))->ImageLengthOffset(), 148u);

  // A client folder without the file leaves the index and the file read as
  // they were.
  test::TempDir other;
  EXPECT_FALSE(library.LoadIconsLib_EYOO(other.path()));
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(library.CopyIcon(FilledKey(4), out));
  EXPECT_EQ(out, Image(6, 0));

  test::TempDir empty;
  empty.WriteFile(kLibraryFile, "");
  EyooIconLibrary fresh;
  EXPECT_TRUE(fresh.LoadIconsLib_EYOO(empty.path()));
  EXPECT_TRUE(fresh.Index().empty());
}

}  // namespace
}  // namespace tsb
