// Decoding of icon images from .ico files and from the icon resources of
// PE executables.
//
// Pure code over a byte buffer: every read is bounded by the buffer, image
// sizes are capped at 256 by 256 pixels, and nothing is allocated before the
// bytes it describes have been found to exist.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tsb {

/// The largest side of an icon image that is decoded.
inline constexpr std::int32_t kMaxIconSide = 256;

/// One decoded icon image: top-down rows of 32-bit pixels, blue, green, red,
/// alpha in memory (alpha not premultiplied), `width` * 4 bytes per row.
struct IconImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bgra;
  /// True when the image was stored with 32 bits per pixel (its own alpha, or
  /// a PNG-compressed image); false for palette and 24-bit images, whose
  /// transparency comes from the AND mask.
  bool colour32 = false;
};

/// Decodes a PNG-compressed icon image into `out` (BGRA, top-down). Must
/// refuse images wider or taller than kMaxIconSide. Returns true on success.
using PngImageDecoder = bool (*)(std::span<const std::uint8_t> png, IconImage& out);

/// The kind of container `bytes` hold, judged by their first bytes.
enum class IconContainer { kNone, kIco, kPe };
IconContainer DetectIconContainer(std::span<const std::uint8_t> bytes);

/// Picks the largest image (by width, then by bits per pixel) of an .ico file
/// or of a PE file's first icon group (RT_GROUP_ICON and its RT_ICON
/// entries), and decodes it into `out`. PNG-compressed images go through
/// `decodePng`; when it is null they are passed over. When the best image
/// cannot be decoded the next best is tried. Returns false when `bytes` hold
/// no decodable icon image; `out` is then unspecified.
bool DecodeLargestIcon(std::span<const std::uint8_t> bytes, PngImageDecoder decodePng,
                       IconImage& out);

/// Decodes one icon image in the BMP form (BITMAPINFOHEADER, palette, colour
/// rows and the AND mask; 1, 4, 8, 24 or 32 bits per pixel, uncompressed).
bool DecodeIconBitmap(std::span<const std::uint8_t> bytes, IconImage& out);

}  // namespace tsb
