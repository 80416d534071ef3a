#include "catalog/eyoo_icon_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/fixtures/iconslib_writer.h"

namespace tsb {
namespace {

using test::FilledKey;
using test::IconsLibBytes;
using test::IconsLibEntry;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> Image(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(first + i);
  return image;
}

TEST(EyooIconLibraryTest, TwoEntriesAreIndexedAtTheirImageLengthFields) {
  EyooIconLibrary library;
  // Real sizes 152 + 48 = 200 and 152 + 28 = 180.
  library.Load(Bytes(IconsLibBytes(
      {{FilledKey(1), Image(48, 10), {}, {}}, {FilledKey(2), Image(28, 90), {}, {}}})));
  ASSERT_EQ(library.Bytes().size(), 380u);
  ASSERT_EQ(library.Index().size(), 2u);
  EXPECT_EQ(library.Index().at(FilledKey(1)), 148);
  EXPECT_EQ(library.Index().at(FilledKey(2)), 348);

  std::vector<std::uint8_t> out;
  ASSERT_TRUE(library.CopyIcon(FilledKey(2), out));
  EXPECT_EQ(out, Image(28, 90));
  ASSERT_TRUE(library.CopyIcon(FilledKey(1), out));
  EXPECT_EQ(out, Image(48, 10));
  EXPECT_FALSE(library.CopyIcon(FilledKey(3), out));
  EXPECT_TRUE(out.empty());
}

TEST(EyooIconLibraryTest, StatedEntryLengthDecidesWhereTheNextEntryStarts) {
  EyooIconLibrary library;
  library.Load(Bytes(
      IconsLibBytes({{FilledKey(1), Image(4, 0), 300, {}}, {FilledKey(2), Image(4, 0), {}, {}}})));
  EXPECT_EQ(library.Index().at(FilledKey(2)), 448);
}

TEST(EyooIconLibraryTest, RepeatedKeyKeepsTheLaterOffsetAndLoadsAddToTheIndex) {
  EyooIconLibrary library;
  library.Load(Bytes(
      IconsLibBytes({{FilledKey(7), Image(8, 1), {}, {}}, {FilledKey(7), Image(3, 50), {}, {}}})));
  ASSERT_EQ(library.Index().size(), 1u);
  EXPECT_EQ(library.Index().at(FilledKey(7)), 160 + 148);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(library.CopyIcon(FilledKey(7), out));
  EXPECT_EQ(out, Image(3, 50));

  // A later load replaces the bytes and keeps earlier keys.
  library.Load(Bytes(IconsLibBytes({{FilledKey(8), Image(2, 0), {}, {}}})));
  EXPECT_EQ(library.Index().size(), 2u);
  EXPECT_EQ(library.Bytes().size(), 154u);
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
    EyooIconLibrary library;
    library.Load(Bytes(c.bytes));
    EXPECT_EQ(library.Index().size(), c.indexed);
    EXPECT_EQ(library.Bytes().size(), c.bytes.size());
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
    EyooIconLibrary library;
    library.Load(Bytes(c.bytes));
    ASSERT_EQ(library.Index().count(FilledKey(1)), 1u);
    std::vector<std::uint8_t> out(3, 0xEE);
    EXPECT_EQ(library.CopyIcon(FilledKey(1), out), c.result);
    EXPECT_EQ(out.size(), c.copied);
  }
}

TEST(EyooIconLibraryTest, LoaderReadsAppdataIconslibAndKeepsStateOnFailure) {
  test::TempDir dir;
  EyooIconLibrary library;
  EXPECT_FALSE(library.LoadIconsLib_EYOO(dir.path()));
  EXPECT_TRUE(library.Index().empty());

  dir.WriteFile(u"appdata\\iconslib.dat", IconsLibBytes({{FilledKey(4), Image(6, 0), {}, {}}}));
  ASSERT_TRUE(library.LoadIconsLib_EYOO(dir.path()));
  EXPECT_EQ(library.Index().at(FilledKey(4)), 148);

  // A client folder without the file leaves bytes and index as they were.
  test::TempDir other;
  EXPECT_FALSE(library.LoadIconsLib_EYOO(other.path()));
  EXPECT_EQ(library.Bytes().size(), 158u);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(library.CopyIcon(FilledKey(4), out));
  EXPECT_EQ(out, Image(6, 0));

  test::TempDir empty;
  empty.WriteFile(u"appdata\\iconslib.dat", "");
  EyooIconLibrary fresh;
  EXPECT_TRUE(fresh.LoadIconsLib_EYOO(empty.path()));
  EXPECT_TRUE(fresh.Index().empty());
}

}  // namespace
}  // namespace tsb
