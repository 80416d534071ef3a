// Tests of the emulated shell icon of the POSIX backend: the icon of an .ico
// file or a program placed at the top left of the jumbo list's 256-pixel
// canvas, the 32-bit path (alpha kept, cropped to the content square), the
// mask path (whole canvas), and files without an icon.
#include "platform/shell_icon.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/icon_test_images.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/pe_writer.h"

namespace tsb {
namespace {

using test::IcoEncoding;
using test::IcoEntry;
using test::TestImage;

// The jumbo list's picture of `image`: top left of a transparent 256-pixel
// canvas, then the top-left `side` pixels of that.
TestImage OnCanvas(const TestImage& image, int side) {
  TestImage out = test::MakeImage(side, side, 0);
  for (int y = 0; y < std::min(side, image.height); ++y) {
    for (int x = 0; x < std::min(side, image.width); ++x) out.SetPixel(x, y, image.Pixel(x, y));
  }
  return out;
}

TestImage TopLeftContent(int side, int contentSide, std::uint32_t fill, std::uint32_t rest) {
  TestImage image = test::MakeImage(side, side, rest);
  for (int y = 0; y < contentSide; ++y) {
    for (int x = 0; x < contentSide; ++x) {
      image.SetPixel(x, y, fill ^ static_cast<std::uint32_t>(x * 0x10101 + y));
    }
  }
  return image;
}

struct IconCase {
  const char* name;
  bool inProgram;  // a PE file's resources, else an .ico file
  IcoEntry entry;
  int pngSide;
};

// Names the case in test listings and failure messages.
void PrintTo(const IconCase& c, std::ostream* os) {
  *os << c.name;
}

class EmulatedFileIconPngTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(EmulatedFileIconPngTest, EncodesTheJumboPicture) {
  const IconCase& c = GetParam();
  test::TempDir dir;
  std::string bytes =
      c.inProgram ? test::WritePeWithIcons({{c.entry}}) : test::WriteIcoFile({c.entry});
  std::u16string path = dir.WriteFile(c.inProgram ? u"game.exe" : u"game.ico", bytes);

  std::string png;
  ASSERT_TRUE(GetFileIconPng(path, png));
  TestImage decoded;
  ASSERT_TRUE(test::DecodePngForTest(png, decoded));
  TestImage expected = OnCanvas(test::ExpectedPixels(c.entry.image, c.entry.encoding), c.pngSide);
  ASSERT_EQ(decoded.width, c.pngSide);
  ASSERT_EQ(decoded.height, c.pngSide);
  for (int y = 0; y < c.pngSide; ++y) {
    for (int x = 0; x < c.pngSide; ++x) {
      ASSERT_EQ(decoded.Pixel(x, y), expected.Pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

const IconCase kIconCases[] = {
    {"Bmp32PartialAlphaKeptUnchanged",
     false,
     {test::PictureFor(IcoEncoding::kBmp32, 48), IcoEncoding::kBmp32},
     48},
    {"Bmp32ContentInTopLeft32Of256",
     true,
     {TopLeftContent(256, 32, 0x7F40A0C0u, 0), IcoEncoding::kBmp32},
     32},
    {"OpaqueBlackEdgesCropAway",
     false,
     {TopLeftContent(48, 32, 0xC0FF8000u, 0xFF000000u), IcoEncoding::kBmp32},
     32},
    {"Png256KeptWhole", false, {test::PictureFor(IcoEncoding::kPng, 256), IcoEncoding::kPng}, 256},
    {"Png48InProgramCropped",
     true,
     {test::PictureFor(IcoEncoding::kPng, 48), IcoEncoding::kPng},
     48},
    {"Bmp24WithMaskUncropped",
     false,
     {test::PictureFor(IcoEncoding::kBmp24, 32), IcoEncoding::kBmp24},
     256},
    {"Bmp8InProgramUncropped",
     true,
     {test::PictureFor(IcoEncoding::kBmp8, 48), IcoEncoding::kBmp8},
     256},
};

INSTANTIATE_TEST_SUITE_P(Icons, EmulatedFileIconPngTest, ::testing::ValuesIn(kIconCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(EmulatedFileIconPng, FilesWithoutAnIconGiveFalse) {
  test::TempDir dir;
  const std::u16string paths[] = {
      dir.WriteFile(u"readme.txt", "no icon here"),
      dir.WriteFile(u"bare.exe", test::WritePeWithIcons({})),
      dir.Sub(u"missing.exe"),
      dir.MakeDir(u"folder"),
  };
  for (const std::u16string& path : paths) {
    std::string png = "untouched";
    EXPECT_FALSE(GetFileIconPng(path, png)) << test::U8(path);
  }
}

}  // namespace
}  // namespace tsb
