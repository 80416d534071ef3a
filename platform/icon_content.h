// The content square of a large icon image.
//
// The shell's jumbo image list holds every icon at 256 by 256 pixels; a
// smaller icon sits in its top-left corner with the rest left empty. This
// finds how much of the image the icon really fills, as one of a fixed set
// of square sizes anchored at the top-left corner. Pure code, no OS calls.
#pragma once

#include <cstdint>

namespace tsb {

/// A view of 32-bit pixels: each pixel one little-endian ARGB value (blue,
/// green, red, alpha in memory), rows `stride` bytes apart from `firstRow`.
struct PixelView {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  const std::uint8_t* firstRow = nullptr;
};

/// A rectangle of pixels.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

/// The value of an empty pixel. The scanned view comes from a bitmap format
/// without alpha, where a fully transparent pixel and opaque black both read
/// as this value.
inline constexpr std::uint32_t kEmptyIconPixel = 0xFF000000u;

/// Returns the rectangle to keep: the smallest side of 16, 32, 48, 64, 96,
/// 128 and 256 that covers every non-empty pixel (left and top 0), or the
/// whole view when no pixel is non-empty. A view with a non-positive width
/// or height, or no pixel memory, also gives the whole view.
PixelRect FindIconContentSquare(const PixelView& view);

}  // namespace tsb
