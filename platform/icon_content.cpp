// Content square of a large icon image.
#include "platform/icon_content.h"

#include <cstddef>

namespace tsb {

namespace {

// Scans the view for the furthest column and row holding a non-empty pixel, then rounds the larger
// extent up to a listed side, which relies on this ascending order.
constexpr std::int32_t kSquareSides[] = {16, 32, 48, 64, 96, 128};
constexpr std::int32_t kLargestSide = 256;

std::uint32_t PixelAt(const std::uint8_t* row, std::int32_t column) {
  const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(column) * 4;
  // Joining bytes by shifts gives the same value on any host byte order and needs no aligned row.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

}  // namespace

PixelRect FindIconContentSquare(const PixelView& view) {
  PixelRect whole{0, 0, view.width, view.height};
  if (view.width <= 0 || view.height <= 0 || view.firstRow == nullptr) return whole;

  std::int32_t contentWidth = 0;
  std::int32_t contentHeight = 0;
  for (std::int32_t y = 0; y < view.height; ++y) {
    const std::uint8_t* row = view.firstRow + static_cast<std::ptrdiff_t>(y) * view.stride;
    for (std::int32_t x = 0; x < view.width; ++x) {
      if (PixelAt(row, x) == kEmptyIconPixel) continue;
      if (x + 1 > contentWidth) contentWidth = x + 1;
      // Rows run top down, so the last assignment is the lowest non-empty row without a
      // comparison.
      contentHeight = y + 1;
    }
  }

  std::int32_t m = contentWidth > contentHeight ? contentWidth : contentHeight;
  if (m == 0) return whole;
  std::int32_t side = kLargestSide;
  // Content 20 wide and 40 high gives m = 40, which passes 16 and 32 and stops at 48.
  for (std::int32_t candidate : kSquareSides) {
    if (m <= candidate) {
      side = candidate;
      break;
    }
  }
  return PixelRect{0, 0, side, side};
}

}  // namespace tsb
