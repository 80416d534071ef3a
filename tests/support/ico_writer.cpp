// .ico files and icon images in the BMP and PNG forms.
#include "tests/support/ico_writer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "tests/support/byte_writer.h"

namespace tsb::test {

namespace {

// Turns test images into icon data: a PNG, or a headerless-file bitmap made of a 40-byte header,
// optional palette, colour rows and a 1-bit mask. IconImageData builds one image, and WriteIcoFile
// encodes all images first because its directory needs their sizes and offsets. Dimensions in that
// directory are one byte each, so a side of 256 is stored as 0.
std::uint8_t SizeByte(int side) {
  return static_cast<std::uint8_t>(side >= 256 ? 0 : side);
}

}  // namespace

int BitCountOf(IcoEncoding encoding) {
  switch (encoding) {
    case IcoEncoding::kBmp32:
    case IcoEncoding::kPng:
      return 32;
    case IcoEncoding::kBmp24:
      return 24;
    case IcoEncoding::kBmp8:
      return 8;
    case IcoEncoding::kBmp4:
      return 4;
    case IcoEncoding::kBmp1:
      return 1;
  }
  // Reached only for a value outside the enumerators, since the switch returns for each of them.
  return 0;
}

std::string IconImageData(const IcoEntry& entry) {
  const TestImage& image = entry.image;
  if (entry.encoding == IcoEncoding::kPng) return EncodePngForTest(image);

  const int bits = BitCountOf(entry.encoding);
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // Alpha is dropped before colours are collected, so pixels that differ only in
        // transparency share one palette slot.
        std::uint32_t rgb = image.Pixel(x, y) & 0xFFFFFFu;
        if (std::find(palette.begin(), palette.end(), rgb) == palette.end()) palette.push_back(rgb);
      }
    }
    if (palette.size() > (std::size_t{1} << bits)) {
      throw std::invalid_argument("too many colours for the palette");
    }
    // The header below gives 0 as the colour count, which means a full palette. Readers then
    // expect the pixels after 2^bits entries, so unused slots must still be written.
    palette.resize(std::size_t{1} << bits, 0);
  }

  std::string out;
  PutU32(out, 40);
  PutU32(out, static_cast<std::uint32_t>(image.width));
  // An icon's bitmap height counts the colour rows and the mask rows together, hence twice the
  // image height.
  PutU32(out, static_cast<std::uint32_t>(image.height * 2));
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint32_t>(bits));
  PutU32(out, 0);  // BI_RGB
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);  // all colours of the depth
  PutU32(out, 0);
  for (std::uint32_t rgb : palette) PutU32(out, rgb);

  // Rows are padded to a multiple of 4 bytes. For width 17 at 24 bits: (408 + 31) / 32 * 4 = 52
  // bytes, of which 51 hold pixels.
  const std::size_t colourStride = (static_cast<std::size_t>(image.width) * bits + 31) / 32 * 4;
  // A positive bitmap height means the bottom row is stored first; the mask below follows the same
  // order.
  for (int y = image.height - 1; y >= 0; --y) {
    std::string row(colourStride, '\0');
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t p = image.Pixel(x, y);
      if (bits == 32) {
        for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<char>(p >> (8 * i));
      } else if (bits == 24) {
        for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<char>(p >> (8 * i));
      } else {
        // The lookup cannot miss, because the palette was gathered from these same pixels with the
        // same 24-bit mask.
        auto index = static_cast<std::uint32_t>(
            std::find(palette.begin(), palette.end(), p & 0xFFFFFFu) - palette.begin());
        std::size_t bit = static_cast<std::size_t>(x) * bits;
        // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 0 gives shift 4 and
        // x = 1 gives shift 0; at 8 bits the shift stays 0.
        auto shift = static_cast<unsigned>(8 - bits - static_cast<int>(bit % 8));
        row[bit / 8] =
            static_cast<char>(static_cast<std::uint8_t>(row[bit / 8]) | (index << shift));
      }
    }
    out += row;
  }

  const std::size_t maskStride = (static_cast<std::size_t>(image.width) + 31) / 32 * 4;
  for (int y = image.height - 1; y >= 0; --y) {
    std::string row(maskStride, '\0');
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t alpha = image.Pixel(x, y) >> 24;
      bool masked = bits == 32 ? alpha == 0 : alpha < 128;
      if (masked) {
        row[x / 8] = static_cast<char>(static_cast<std::uint8_t>(row[x / 8]) | (0x80u >> (x % 8)));
      }
    }
    out += row;
  }
  return out;
}

std::string WriteIcoFile(const std::vector<IcoEntry>& entries) {
  std::vector<std::string> images;
  for (const IcoEntry& e : entries) images.push_back(IconImageData(e));
  std::string out;
  PutU16(out, 0);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint32_t>(entries.size()));
  // Image data begins after the 6-byte header and the 16-byte directory entries, so with two
  // images the first starts at 38. The loop then advances by each image's size, which matches the
  // order of the final appends.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.push_back(static_cast<char>(SizeByte(entries[i].image.width)));
    out.push_back(static_cast<char>(SizeByte(entries[i].image.height)));
    out.push_back(0);
    out.push_back(0);
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint32_t>(BitCountOf(entries[i].encoding)));
    PutU32(out, static_cast<std::uint32_t>(images[i].size()));
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

}  // namespace tsb::test
