// Tests of a file's shell icon as PNG that hold on every backend: programs
// whose icon fills the jumbo list's 256 pixels, kept with their own alpha
// and cropped to the content square, or encoded whole.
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

TestImage TopLeftContent(int contentSide) {
  TestImage image = test::MakeImage(256, 256, 0);
  for (int y = 0; y < contentSide; ++y) {
    for (int x = 0; x < contentSide; ++x) {
      image.SetPixel(x, y, 0x7F40A0C0u ^ static_cast<std::uint32_t>(x * 0x10101 + y));
    }
  }
  return image;
}

struct ProgramIconCase {
  const char* name;
  IcoEntry entry;
  int pngSide;
  bool exactPixels;  // the PNG holds the icon's pixels unchanged
};

// Names the case in test listings and failure messages.
void PrintTo(const ProgramIconCase& c, std::ostream* os) {
  *os << c.name;
}

class FileIconPngTest : public ::testing::TestWithParam<ProgramIconCase> {};

TEST_P(FileIconPngTest, ConvertsTheProgramIcon) {
  const ProgramIconCase& c = GetParam();
  test::TempDir dir;
  std::u16string path = dir.WriteFile(u"game.exe", test::WritePeWithIcons({{c.entry}}));

  std::string png;
  ASSERT_TRUE(GetFileIconPng(path, png));
  TestImage decoded;
  ASSERT_TRUE(test::DecodePngForTest(png, decoded));
  ASSERT_EQ(decoded.width, c.pngSide);
  ASSERT_EQ(decoded.height, c.pngSide);
  if (!c.exactPixels) return;
  for (int y = 0; y < c.pngSide; ++y) {
    for (int x = 0; x < c.pngSide; ++x) {
      ASSERT_EQ(decoded.Pixel(x, y), c.entry.image.Pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

const ProgramIconCase kProgramIcons[] = {
    {"Png256PartialAlphaUnchanged",
     {test::PictureFor(IcoEncoding::kPng, 256), IcoEncoding::kPng},
     256,
     true},
    {"Bmp32ContentInTopLeft32", {TopLeftContent(32), IcoEncoding::kBmp32}, 32, true},
    {"Bmp32ContentWidth40Gives48", {TopLeftContent(40), IcoEncoding::kBmp32}, 48, true},
    {"Bmp24Uncropped",
     {test::PictureFor(IcoEncoding::kBmp24, 256), IcoEncoding::kBmp24},
     256,
     false},
};

INSTANTIATE_TEST_SUITE_P(Programs, FileIconPngTest, ::testing::ValuesIn(kProgramIcons),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace tsb
