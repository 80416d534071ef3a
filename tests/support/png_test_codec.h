// A small PNG writer and reader of our own, over zlib, for the icon tests.
//
// The writer makes 8-bit RGBA (colour type 6) files; the reader takes 8-bit
// RGB or RGBA (colour types 2 and 6), non-interlaced, which covers what the
// PNG encoders of both backends write for icons. Both work with top-down
// BGRA pixels, the layout the icon code uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsb::test {

struct TestImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;  ///< width * 4 bytes per row, top-down

  /// The pixel at (x, y) as 0xAARRGGBB.
  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t argb);
};

/// A `width` by `height` image filled with `argb`.
TestImage MakeImage(int width, int height, std::uint32_t argb);

/// Encodes `image` as one PNG file.
std::string EncodePngForTest(const TestImage& image);

/// Decodes a PNG file; false when it is not one this reader understands.
bool DecodePngForTest(std::string_view png, TestImage& out);

}  // namespace tsb::test
