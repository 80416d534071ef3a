// Tests of the pure icon decoder: image forms, the choice of the largest
// image, and damaged or hostile files.
#include "platform/icon_decode.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/icon_test_images.h"
#include "tools/fixtures/pe_writer.h"

namespace tsb {
namespace {

using test::AsBytes;
using test::IcoEncoding;
using test::IcoEntry;

// The size checks are fatal, so a wrong size ends the helper before the pixel comparison. A fatal
// check returns from this helper only, and the calling test carries on after it.
void ExpectPixels(const IconImage& decoded, const test::TestImage& expected) {
  ASSERT_EQ(decoded.width, expected.width);
  ASSERT_EQ(decoded.height, expected.height);
  EXPECT_EQ(decoded.bgra, expected.bgra);
}

struct FormCase {
  const char* name;
  IcoEncoding encoding;
  int side;
};

// Names the case in test listings and failure messages.
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeFormTest : public ::testing::TestWithParam<FormCase> {};

// One picture is wrapped both as an ICO file and as a program with a single icon group, and both
// must decode to the same pixels. The expectation comes from ExpectedPixels for the encoding, not
// straight from the source picture.
TEST_P(DecodeFormTest, DecodesEachFormFromIcoAndPe) {
  const FormCase& c = GetParam();
  IcoEntry entry{test::PictureFor(c.encoding, c.side), c.encoding};
  const test::TestImage expected = test::ExpectedPixels(entry.image, c.encoding);
  // The outer braces list icon groups and the inner ones the images of a group, so {{entry}} is
  // one group with one image.
  const std::string files[] = {test::WriteIcoFile({entry}), test::WritePeWithIcons({{entry}})};
  for (const std::string& file : files) {
    // A fresh result for each file keeps pixels decoded from the ICO from passing for those of the
    // program.
    IconImage decoded;
    ASSERT_TRUE(DecodeLargestIcon(AsBytes(file), test::DecodePngWithTestCodec, decoded));
    EXPECT_EQ(decoded.colour32, test::BitCountOf(c.encoding) == 32);
    ExpectPixels(decoded, expected);
  }
}

// The odd sizes exercise row padding, since BMP rows are padded to four bytes: 33 pixels at 1 bit
// take 5 bytes and are stored in 8, and 20 pixels at 4 bits take 10 and are stored in 12. A width
// of 256 does not fit the one-byte width of an ICO directory entry, which holds 0 for it.
const FormCase kForms[] = {
    {"Bmp32PartialAlpha", IcoEncoding::kBmp32, 48}, {"Bmp24WithMask", IcoEncoding::kBmp24, 32},
    {"Bmp8Palette", IcoEncoding::kBmp8, 16},        {"Bmp4Palette", IcoEncoding::kBmp4, 20},
    {"Bmp1Palette", IcoEncoding::kBmp1, 33},        {"Png256", IcoEncoding::kPng, 256},
};

INSTANTIATE_TEST_SUITE_P(Forms, DecodeFormTest, ::testing::ValuesIn(kForms),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(DecodeLargestIcon, PicksTheWidestThenTheDeepest) {
  // The expected image stands third, behind an 8-bit one of the same width and before a narrower
  // one. Taking the first image, the last, or the first of the widest would each give a different
  // result.
  std::vector<IcoEntry> entries = {
      {test::PictureFor(IcoEncoding::kBmp32, 16), IcoEncoding::kBmp32},
      {test::PictureFor(IcoEncoding::kBmp8, 48), IcoEncoding::kBmp8},
      {test::PictureFor(IcoEncoding::kBmp32, 48), IcoEncoding::kBmp32},
      {test::PictureFor(IcoEncoding::kBmp24, 32), IcoEncoding::kBmp24},
  };
  IconImage decoded;
  ASSERT_TRUE(DecodeLargestIcon(AsBytes(test::WriteIcoFile(entries)), nullptr, decoded));
  EXPECT_TRUE(decoded.colour32);
  ExpectPixels(decoded, entries[2].image);

  // Among equal widths without a 32-bit image, 24 bits beat a palette.
  std::vector<IcoEntry> lower = {entries[1],
                                 {test::PictureFor(IcoEncoding::kBmp24, 48), IcoEncoding::kBmp24}};
  // The result object is reused on purpose of the check below: colour32 was true after the first
  // decode and has to be reset to false by this one.
  ASSERT_TRUE(DecodeLargestIcon(AsBytes(test::WritePeWithIcons({lower})), nullptr, decoded));
  EXPECT_FALSE(decoded.colour32);
  ExpectPixels(decoded, test::ExpectedPixels(lower[1].image, IcoEncoding::kBmp24));
}

// The second group holds the wider image, 64 against 32, so the search for the largest image has
// to stay inside the first group.
TEST(DecodeLargestIcon, UsesTheFirstIconGroupOfAProgram) {
  IcoEntry small{test::PictureFor(IcoEncoding::kBmp32, 32), IcoEncoding::kBmp32};
  IcoEntry large{test::PictureFor(IcoEncoding::kBmp32, 64), IcoEncoding::kBmp32};
  IconImage decoded;
  ASSERT_TRUE(
      DecodeLargestIcon(AsBytes(test::WritePeWithIcons({{small}, {large}})), nullptr, decoded));
  ExpectPixels(decoded, small.image);
}

TEST(DecodeLargestIcon, PassesOverPngWithoutADecoder) {
  std::vector<IcoEntry> entries = {
      {test::PictureFor(IcoEncoding::kPng, 256), IcoEncoding::kPng},
      {test::PictureFor(IcoEncoding::kBmp24, 32), IcoEncoding::kBmp24},
  };
  IconImage decoded;
  // With a null PNG decoder the 256-pixel entry cannot be used, and the 32-pixel bitmap is chosen
  // instead of the call failing.
  ASSERT_TRUE(DecodeLargestIcon(AsBytes(test::WriteIcoFile(entries)), nullptr, decoded));
  EXPECT_EQ(decoded.width, 32);
  // The same entries with a decoder give the PNG, which shows that the missing decoder alone
  // caused the fallback.
  ASSERT_TRUE(DecodeLargestIcon(AsBytes(test::WriteIcoFile(entries)), test::DecodePngWithTestCodec,
                                decoded));
  EXPECT_EQ(decoded.width, 256);
}

TEST(DecodeLargestIcon, FilesWithoutIconsGiveFalse) {
  const std::string inputs[] = {
      "",
      "plain text, not an icon",
      std::string("MZ"),
      test::WritePeWithIcons({}),
      test::WriteIcoFile({}),
  };
  // The "MZ" input has a program's first two bytes but ends long before offset 0x3C, where the
  // position of the PE header is read. The last two inputs come from the writers with no groups
  // and no images.
  for (const std::string& input : inputs) {
    IconImage decoded;
    EXPECT_FALSE(DecodeLargestIcon(AsBytes(input), test::DecodePngWithTestCodec, decoded))
        << input.size() << " bytes";
  }
}

TEST(DecodeLargestIcon, EveryTruncationIsSafe) {
  std::vector<IcoEntry> entries = {
      {test::PictureFor(IcoEncoding::kBmp8, 16), IcoEncoding::kBmp8},
      {test::PictureFor(IcoEncoding::kPng, 16), IcoEncoding::kPng},
  };
  const std::string files[] = {test::WriteIcoFile(entries), test::WritePeWithIcons({entries})};
  for (const std::string& file : files) {
    // Prefixes run from 0 bytes to one byte short of the whole file. Either answer is accepted for
    // a prefix, but a successful decode must deliver a full pixel buffer, for example 16 * 16 * 4
    // = 1024 bytes.
    for (std::size_t n = 0; n < file.size(); ++n) {
      // Exact-size copies so that a read past the end is a read past the
      // allocation, which the sanitizer build reports.
      std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      IconImage decoded;
      if (DecodeLargestIcon(cut, test::DecodePngWithTestCodec, decoded)) {
        EXPECT_EQ(decoded.bgra.size(),
                  static_cast<std::size_t>(decoded.width) * decoded.height * 4);
      }
    }
  }
}

// Writes the low `size` bytes of the value in little-endian order, so 0x00004551 over four bytes
// becomes 51 45 00 00, where a valid signature starts with 50 45. A patch that would pass the end
// fails the test and returns before anything is written.
void Patch(std::string& bytes, std::size_t offset, std::uint32_t value, int size) {
  ASSERT_LE(offset + size, bytes.size());
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// One field to overwrite in an otherwise well-formed file. The Base enumerators index the `bases`
// array in HostilePeTest, so their order and that array's must change together.
struct PatchCase {
  const char* name;
  // The field's offset: from the start of the file (kFile), of the PE
  // signature, of the section header or of the resource directory.
  enum Base { kFile, kPeHeader, kSection, kResources } base;
  std::size_t offset;
  std::uint32_t value;
  // Number of bytes to overwrite; the tables use 2 and 4.
  int size;
};

// Names the case in test listings and failure messages.
void PrintTo(const PatchCase& c, std::ostream* os) {
  *os << c.name;
}

class HostilePeTest : public ::testing::TestWithParam<PatchCase> {};

// The file holds a single image, so damage to it cannot be hidden by falling back to another one.
TEST_P(HostilePeTest, GivesFalse) {
  const PatchCase& c = GetParam();
  // Filled in by the writer, so the table's offsets stay relative to structures and do not depend
  // on where the writer places them.
  test::PeLayout layout;
  std::string file = test::WritePeWithIcons(
      {{{test::PictureFor(IcoEncoding::kBmp32, 16), IcoEncoding::kBmp32}}}, &layout);
  const std::size_t bases[] = {0, layout.peHeaderOffset, layout.sectionTableOffset,
                               layout.resourceOffset};
  // For LanguageLoopsToItself the icon's language directory is at 80; its entry follows the
  // 16-byte header, with the offset field at 80 + 20. The high bit marks a subdirectory, and the
  // low bits lead back to 80. GroupIsNotADirectory clears that bit in the second root entry, at 16
  // + 12.
  Patch(file, bases[c.base] + c.offset, c.value, c.size);
  IconImage decoded;
  EXPECT_FALSE(DecodeLargestIcon(AsBytes(file), nullptr, decoded));
}

// With one image and one group the resource directory is: root at 0, RT_ICON
// names at 32, RT_GROUP_ICON names at 56, languages at 80 (icon) and 104
// (group), data entries at 128 (icon) and 144 (group).
const PatchCase kPePatches[] = {
    {"PeOffsetFarPastEnd", PatchCase::kFile, 0x3C, 0xFFFFFFF0u, 4},
    {"PeOffsetPastEnd", PatchCase::kFile, 0x3C, 0x4000u, 4},
    {"BadSignature", PatchCase::kPeHeader, 0, 0x00004551u, 4},
    {"SectionCountPastEnd", PatchCase::kPeHeader, 6, 0xFFFFu, 2},
    {"OptionalHeaderTooShort", PatchCase::kPeHeader, 20, 64u, 2},
    {"OptionalHeaderPastEnd", PatchCase::kPeHeader, 20, 0xFFFFu, 2},
    {"UnknownOptionalMagic", PatchCase::kPeHeader, 24, 0x1234u, 2},
    {"TooFewDataDirectories", PatchCase::kPeHeader, 24 + 108, 2u, 4},
    {"ResourceRvaOutsideSections", PatchCase::kPeHeader, 24 + 128, 0x7FFFFFF0u, 4},
    {"SectionRawDataPastEnd", PatchCase::kSection, 20, 0xFFFFFE00u, 4},
    {"RootEntryCountPastEnd", PatchCase::kResources, 14, 0xFFFFu, 2},
    {"TypeDirectoryPastEnd", PatchCase::kResources, 16 + 12, 0xFFFFFFF0u, 4},
    {"GroupIsNotADirectory", PatchCase::kResources, 16 + 12, 56u, 4},
    {"LanguageLoopsToItself", PatchCase::kResources, 80 + 20, 0x80000000u | 80u, 4},
    {"IconDataLargerThanSection", PatchCase::kResources, 128 + 4, 0xFFFFFFF0u, 4},
    {"IconDataRvaUnmapped", PatchCase::kResources, 128, 0x00000010u, 4},
    {"GroupDataRvaUnmapped", PatchCase::kResources, 144, 0xFFFFFFFFu, 4},
};

INSTANTIATE_TEST_SUITE_P(Patches, HostilePeTest, ::testing::ValuesIn(kPePatches),
                         [](const auto& tc) { return std::string(tc.param.name); });

class HostileIcoTest : public ::testing::TestWithParam<PatchCase> {};

// Here `base` is not consulted and offsets count from the start of the file, so the rows for this
// test use kFile.
TEST_P(HostileIcoTest, GivesFalse) {
  const PatchCase& c = GetParam();
  // An 8-bit image brings a palette, which PalettePastEnd needs. Icon bitmaps store twice the
  // height to cover the mask, so HeightNegative writes 0xFFFFFFC0, which is -64, for a side of 32.
  std::string file =
      test::WriteIcoFile({{test::PictureFor(IcoEncoding::kBmp8, 32), IcoEncoding::kBmp8}});
  Patch(file, c.offset, c.value, c.size);
  IconImage decoded;
  EXPECT_FALSE(DecodeLargestIcon(AsBytes(file), nullptr, decoded));
}

// One entry: the directory is 6 bytes, the entry 16, the image starts at 22.
const PatchCase kIcoPatches[] = {
    {"CountPastEnd", PatchCase::kFile, 4, 0xFFFFu, 2},
    {"ImageOffsetPastEnd", PatchCase::kFile, 6 + 12, 0xFFFFFF00u, 4},
    {"ImageSizePastEnd", PatchCase::kFile, 6 + 8, 0xFFFFFFFFu, 4},
    {"HeaderSizeTooSmall", PatchCase::kFile, 22, 12u, 4},
    {"HeaderSizePastImage", PatchCase::kFile, 22, 0x10000u, 4},
    {"WidthTooLarge", PatchCase::kFile, 22 + 4, 100000u, 4},
    {"WidthNegative", PatchCase::kFile, 22 + 4, 0xFFFFFFE0u, 4},
    {"HeightNegative", PatchCase::kFile, 22 + 8, 0xFFFFFFC0u, 4},
    {"HeightTooLarge", PatchCase::kFile, 22 + 8, 0x7FFFFFFFu, 4},
    {"UnknownBitCount", PatchCase::kFile, 22 + 14, 7u, 2},
    {"Compressed", PatchCase::kFile, 22 + 16, 1u, 4},
    {"PalettePastEnd", PatchCase::kFile, 22 + 32, 0xFFFFFFFFu, 4},
};

// The instantiation name matches that of the PE table; the fixture name keeps the full test names
// apart.
INSTANTIATE_TEST_SUITE_P(Patches, HostileIcoTest, ::testing::ValuesIn(kIcoPatches),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(DecodeLargestIcon, HostilePngHeaderGivesFalse) {
  std::string file =
      test::WriteIcoFile({{test::PictureFor(IcoEncoding::kPng, 16), IcoEncoding::kPng}});
  // The PNG's IHDR width, big-endian, at 16 bytes into the image.
  const std::size_t widthAt = 22 + 16;
  // Only the top byte of the width changes, turning 16 into 0x7F000010, or 2130706448 pixels. The
  // 16 bytes before it are the PNG signature (8), the chunk length (4) and the chunk type (4).
  file[widthAt] = 0x7F;
  IconImage decoded;
  EXPECT_FALSE(DecodeLargestIcon(AsBytes(file), test::DecodePngWithTestCodec, decoded));
}

}  // namespace
}  // namespace tsb
