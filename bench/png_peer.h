// The libpng peer of the icon benchmarks.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tsb::bench {

/// libpng's simplified API decoding a PNG to BGRA and encoding it again: the
/// least work that turns a program's PNG icon into a PNG file.
inline bool LibpngRoundTrip(const std::string& in, std::string& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, in.data(), in.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  out.assign(size, '\0');
  const bool ok =
      png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr) != 0;
  out.resize(size);
  png_image_free(&image);
  return ok;
}

}  // namespace tsb::bench
