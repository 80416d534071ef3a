// Fuzz target of the icon decoder: arbitrary bytes as an .ico file, a PE
// file with icon resources, or a single BMP icon image.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/icon_decode.h"

namespace {

// Stands in for the PNG codec: accepts every PNG image as one pixel, so the
// checks on what a decoder hands back are exercised too.
bool OnePixelPng(std::span<const std::uint8_t> png, tsb::IconImage& out) {
  if (png.size() % 2 == 0) return false;
  out.width = 1;
  out.height = 1;
  out.bgra.assign(4, 0xFF);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  tsb::IconImage image;
  tsb::DecodeLargestIcon(bytes, OnePixelPng, image);
  tsb::DecodeLargestIcon(bytes, nullptr, image);
  tsb::DecodeIconBitmap(bytes, image);
  return 0;
}
