// The shell icon of a file as PNG, emulated over Linux.
//
// Windows' shell hands out a file's largest icon through the jumbo image
// list, 256 by 256 pixels with a smaller icon in its top-left corner. This
// backend rebuilds that image from the file's own icon (its PE icon
// resources, or the .ico file itself), then follows the conversion the
// Win32 backend does: a 32-bit icon keeps its alpha and is cropped to its
// content square, any other icon is encoded whole with its mask's
// transparency. PNG work uses libpng's simplified API.
#ifdef _WIN32
#error "shell_icon_posix.cpp belongs to the POSIX backend"
#endif

#include <png.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/icon_content.h"
#include "platform/icon_decode.h"
#include "platform/shell_icon.h"

namespace tsb {

namespace {

constexpr std::int32_t kJumboSide = 256;

// Frees a png_image's decoder state on every way out.
class PngImageGuard {
 public:
  explicit PngImageGuard(png_image& image) : image_(image) {}
  ~PngImageGuard() { png_image_free(&image_); }
  PngImageGuard(const PngImageGuard&) = delete;
  PngImageGuard& operator=(const PngImageGuard&) = delete;

 private:
  png_image& image_;
};

bool PosixDecodePng(std::span<const std::uint8_t> png, IconImage& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  PngImageGuard guard(image);
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide ||
      image.height > kMaxIconSide) {
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  out.width = static_cast<std::int32_t>(image.width);
  out.height = static_cast<std::int32_t>(image.height);
  out.bgra.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr)) return false;
  out.colour32 = true;
  return true;
}

// Encodes top-down BGRA rows, alpha as it is, into one PNG file.
bool PosixEncodePng(const std::uint8_t* bgra, std::int32_t width, std::int32_t height,
                    std::int32_t stride, std::string& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  PngImageGuard guard(image);
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string buffer(size, '\0');
  if (!png_image_write_to_memory(&image, buffer.data(), &size, 0, bgra,
                                 static_cast<png_int_32>(stride), nullptr)) {
    return false;
  }
  buffer.resize(size);
  png = std::move(buffer);
  return true;
}

}  // namespace

bool GetFileIconPng(std::u16string_view path, std::string& png) {
  std::string file;
  if (!ReadAll(path, file)) return false;
  IconImage icon;
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()),
                                      file.size());
  if (!DecodeLargestIcon(bytes, PosixDecodePng, icon)) return false;

  // The jumbo list's image: the icon at the top left of a transparent canvas.
  constexpr std::size_t kStride = kJumboSide * 4;
  std::vector<std::uint8_t> canvas(kStride * kJumboSide, 0);
  const std::size_t rowBytes = static_cast<std::size_t>(icon.width) * 4;
  for (std::int32_t y = 0; y < icon.height; ++y) {
    std::memcpy(canvas.data() + static_cast<std::size_t>(y) * kStride,
                icon.bgra.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }

  if (!icon.colour32) {
    // The mask path encodes the whole image, uncropped.
    return PosixEncodePng(canvas.data(), kJumboSide, kJumboSide, kJumboSide * 4, png);
  }

  // The content square is found on a view without alpha, where transparent
  // and opaque black pixels read the same.
  std::vector<std::uint8_t> opaque(canvas);
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 0xFF;
  PixelRect keep = FindIconContentSquare(
      PixelView{kJumboSide, kJumboSide, static_cast<std::int32_t>(kStride), opaque.data()});
  return PosixEncodePng(canvas.data(), keep.width, keep.height, static_cast<std::int32_t>(kStride),
                        png);
}

}  // namespace tsb
