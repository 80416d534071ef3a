// Fuzzes the shell icon of a file through the real PNG path: the bytes
// become an .ico file (or, with the other first byte, an .exe), its icon is
// decoded with PNG entries going through libpng, cropped and encoded again.
// Whatever comes out must decode again as a PNG of at most 256 by 256.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/files.h"
#include "platform/icon_decode.h"
#include "platform/path.h"
#include "platform/shell_icon.h"

namespace {

// The width and height of a PNG file, read back with libpng; false when it
// does not decode whole.
bool DecodesWithin(const std::string& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  const bool fits = image.width >= 1 && image.height >= 1 &&
                    image.width <= static_cast<png_uint_32>(tsb::kMaxIconSide) &&
                    image.height <= static_cast<png_uint_32>(tsb::kMaxIconSide);
  if (!fits) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::u16string folder = tsb::fuzz::ScratchFolder(u"icon");
  static const std::u16string ico = tsb::JoinPath(folder, u"game.ico");
  static const std::u16string exe = tsb::JoinPath(folder, u"game.exe");
  if (size > 0xFFFFFFFFu) return 0;
  // A PE file starts with "MZ"; anything else is tried as an .ico file.
  const std::u16string& path = size >= 2 && data[0] == 'M' && data[1] == 'Z' ? exe : ico;
  if (!tsb::WriteAll(path, data, static_cast<std::uint32_t>(size))) std::abort();
  std::string png;
  if (tsb::GetFileIconPng(path, png) && !DecodesWithin(png)) std::abort();
  return 0;
}
