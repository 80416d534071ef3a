// Test pictures for the icon tests.
#include "tests/support/icon_test_images.h"

namespace tsb::test {

TestImage PictureFor(IcoEncoding encoding, int side) {
  TestImage image = MakeImage(side, side, 0);
  const int bits = BitCountOf(encoding);
  static constexpr std::uint32_t kColours[] = {0x102030, 0xF0E0D0, 0x00FF00, 0x0000FF,
                                               0xFF0000, 0x808080, 0x123456, 0xABCDEF};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint32_t argb;
      if (bits == 32) {
        auto alpha = static_cast<std::uint32_t>((x * 9 + y * 5) & 0xFF);
        argb = (alpha << 24) | (static_cast<std::uint32_t>(x * 7 & 0xFF) << 16) |
               (static_cast<std::uint32_t>(y * 3 & 0xFF) << 8) |
               static_cast<std::uint32_t>((x + y) & 0xFF);
      } else {
        std::size_t count = bits == 1 ? 2 : 8;
        std::uint32_t colour = kColours[static_cast<std::size_t>(x / 3 + y) % count];
        if (bits == 24) colour ^= static_cast<std::uint32_t>(x);
        argb = ((x + y) % 5 == 0 ? 0u : 0xFF000000u) | colour;
      }
      image.SetPixel(x, y, argb);
    }
  }
  return image;
}

TestImage ExpectedPixels(const TestImage& image, IcoEncoding encoding) {
  if (BitCountOf(encoding) == 32) return image;
  TestImage expected = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t p = image.Pixel(x, y);
      expected.SetPixel(x, y, (p >> 24) < 128 ? 0u : (p | 0xFF000000u));
    }
  }
  return expected;
}

bool DecodePngWithTestCodec(std::span<const std::uint8_t> png, IconImage& out) {
  TestImage image;
  std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
  if (!DecodePngForTest(text, image)) return false;
  if (image.width > kMaxIconSide || image.height > kMaxIconSide) return false;
  out.width = image.width;
  out.height = image.height;
  out.bgra = std::move(image.bgra);
  return true;
}

}  // namespace tsb::test
