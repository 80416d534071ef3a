// Tests of the content square of a large icon image.
#include "platform/icon_content.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tsb {
namespace {

struct Mark {
  int x;
  int y;
  std::uint32_t value;
};

struct SquareCase {
  const char* name;
  int width;
  int height;
  std::vector<Mark> marks;  // every other pixel is empty (0xFF000000)
  int expectedWidth;
  int expectedHeight;
};

// Names the case in test listings and failure messages.
void PrintTo(const SquareCase& c, std::ostream* os) {
  *os << c.name;
}

class ContentSquareTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(ContentSquareTest, ChoosesTheSquare) {
  const SquareCase& c = GetParam();
  // Rows carry 8 bytes of padding holding a non-empty value, which must not
  // be read as pixels.
  const int stride = c.width * 4 + 8;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * c.height, 0x7F);
  auto put = [&](int x, int y, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      pixels[static_cast<std::size_t>(y) * stride + x * 4 + i] =
          static_cast<std::uint8_t>(v >> (8 * i));
    }
  };
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) put(x, y, kEmptyIconPixel);
  }
  for (const Mark& m : c.marks) put(m.x, m.y, m.value);

  PixelRect r = FindIconContentSquare(PixelView{c.width, c.height, stride, pixels.data()});
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.width, c.expectedWidth);
  EXPECT_EQ(r.height, c.expectedHeight);
}

std::vector<Mark> Row(int y, int from, int to, std::uint32_t value) {
  std::vector<Mark> marks;
  for (int x = from; x <= to; ++x) marks.push_back({x, y, value});
  return marks;
}

std::vector<Mark> Concat(std::vector<Mark> a, const std::vector<Mark>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const SquareCase kSquareCases[] = {
    {"AllEmptyGivesWholeImage", 256, 256, {}, 256, 256},
    {"AllEmptySmallViewGivesWholeView", 40, 24, {}, 40, 24},
    {"ContentWithinTopLeft32", 256, 256, {{0, 0, 0xFFFF0000}, {31, 31, 0x80123456}}, 32, 32},
    {"Column39Row20Gives48", 256, 256, {{39, 3, 0xFF00FF00}, {2, 20, 0xFF0000FF}}, 48, 48},
    {"Width16Gives16", 256, 256, Row(0, 0, 15, 0xFFFFFFFF), 16, 16},
    {"Width17Gives32", 256, 256, Row(0, 0, 16, 0xFFFFFFFF), 32, 32},
    {"Width129Gives256", 256, 256, {{128, 0, 0xFF010101}}, 256, 256},
    {"Height65Gives96", 256, 256, {{0, 64, 0xFF010101}}, 96, 96},
    {"Width97Gives128", 256, 256, {{96, 5, 0xFF010101}}, 128, 128},
    {"OnlyTheBottomRightPixel", 256, 256, {{255, 255, 0xFF808080}}, 256, 256},
    // Opaque black at the right and bottom edges reads as empty, so the icon
    // falls into the smaller square.
    {"OpaqueBlackEdgesCountAsEmpty", 256, 256,
     Concat(Concat(Row(0, 0, 31, 0xFFC0C0C0), Row(40, 0, 47, 0xFF000000)), {{47, 10, 0xFF000000}}),
     32, 32},
    // The caller forces alpha to opaque before the scan; a raw zero value is
    // not the empty value.
    {"ZeroValueIsContent", 256, 256, {{50, 0, 0x00000000}}, 64, 64},
};

INSTANTIATE_TEST_SUITE_P(Table, ContentSquareTest, ::testing::ValuesIn(kSquareCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(ContentSquare, DegenerateViewsGiveTheViewBack) {
  std::uint8_t pixel[4] = {1, 2, 3, 4};
  PixelRect r = FindIconContentSquare(PixelView{0, 5, 0, pixel});
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.height, 5);
  r = FindIconContentSquare(PixelView{16, 16, 64, nullptr});
  EXPECT_EQ(r.width, 16);
  EXPECT_EQ(r.height, 16);
}

}  // namespace
}  // namespace tsb
