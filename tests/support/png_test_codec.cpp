// PNG writing and reading for the icon tests, over zlib.
#include "tests/support/png_test_codec.h"

#include <zlib.h>

#include <cstdlib>

#include "tests/support/byte_writer.h"

namespace tsb::test {

namespace {

// Encodes test images as 8-bit RGBA PNGs and decodes 8-bit RGB or RGBA ones into the same
// TestImage form. The encoder writes unfiltered rows, compresses them and wraps them in chunks.
// The decoder walks the chunks, joins and inflates the image data, then undoes the row filters,
// handling all five types so that it can read PNGs from other encoders. Pixels pass between the
// two as 32-bit ARGB values, stored in memory as B, G, R, A.
std::uint32_t GetU32BigEndian(std::string_view s, std::size_t at) {
  auto b = [&](std::size_t i) { return std::uint32_t{static_cast<std::uint8_t>(s[at + i])}; };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// The length counts the data alone, while the CRC covers the type and the data, which is why the
// two are joined first.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutU32BigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  PutU32BigEndian(out,
                  static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
}

int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // The order of the tests settles ties as the PNG format requires: a, then b, then c. With a =
  // 10, b = 20, c = 15, p is 15 and c wins at distance 0.
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::uint32_t TestImage::Pixel(int x, int y) const {
  // Coordinates are not checked, so x and y must lie inside the image.
  const std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

void TestImage::SetPixel(int x, int y, std::uint32_t argb) {
  std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(argb >> (8 * i));
}

TestImage MakeImage(int width, int height, std::uint32_t argb) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.bgra.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.SetPixel(x, y, argb);
  }
  return image;
}

std::string EncodePngForTest(const TestImage& image) {
  std::string raw;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t p = image.Pixel(x, y);
      // PNG wants R, G, B, A, so the bytes are taken out of the ARGB value one by one, with alpha
      // last.
      raw.push_back(static_cast<char>(p >> 16));
      raw.push_back(static_cast<char>(p >> 8));
      raw.push_back(static_cast<char>(p));
      raw.push_back(static_cast<char>(p >> 24));
    }
  }
  // compressBound gives the worst-case size for the buffer; compress then replaces it with the
  // real size, to which the string is cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutU32BigEndian(header, static_cast<std::uint32_t>(image.width));
  PutU32BigEndian(header, static_cast<std::uint32_t>(image.height));
  // Bit depth 8, colour type 6 (RGBA), then the standard compression and filter methods and no
  // interlacing.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  return png;
}

// Returns false on malformed or unsupported input, and by then out may already hold a new size or
// some rows, so callers should use it only after true.
bool DecodePngForTest(std::string_view png, TestImage& out) {
  if (png.size() < 8 || png.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return false;
  std::size_t at = 8;
  int channels = 0;
  std::string packed;
  bool ended = false;
  // 12 bytes are a chunk's length, type and CRC, the least that must remain.
  while (!ended && at + 12 <= png.size()) {
    std::uint32_t length = GetU32BigEndian(png, at);
    // The loop condition keeps this subtraction from wrapping, and comparing this way avoids
    // adding an untested length to the position.
    if (length > png.size() - at - 12) return false;
    std::string_view type = png.substr(at + 4, 4);
    std::string_view data = png.substr(at + 8, length);
    if (type == "IHDR") {
      if (length < 13) return false;
      out.width = static_cast<int>(GetU32BigEndian(data, 0));
      out.height = static_cast<int>(GetU32BigEndian(data, 4));
      if (data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
      if (data[9] == 6) {
        channels = 4;
      } else if (data[9] == 2) {
        channels = 3;
      } else {
        return false;
      }
      // A dimension above the int range turns negative in the cast and is rejected here as well.
      // The cap of 4096 bounds the buffers allocated later.
      if (out.width <= 0 || out.height <= 0 || out.width > 4096 || out.height > 4096) return false;
    } else if (type == "IDAT") {
      // Image data may be split over several chunks that form one zlib stream, so it is inflated
      // only after the walk.
      packed += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended || channels == 0) return false;

  const std::size_t rowBytes = static_cast<std::size_t>(out.width) * channels;
  // Every row has one filter byte in front. A 2x2 RGB image has 6-byte rows and so needs (6 + 1) *
  // 2 = 14 bytes.
  uLongf rawSize = static_cast<uLongf>((rowBytes + 1) * out.height);
  std::string raw(rawSize, '\0');
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                 reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    return false;
  }

  // The row above the first one counts as zeros, so filters that look upwards need no special
  // case.
  std::vector<std::uint8_t> previous(rowBytes, 0), current(rowBytes);
  out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  for (int y = 0; y < out.height; ++y) {
    const char* row = raw.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
    int filter = static_cast<std::uint8_t>(row[0]);
    for (std::size_t i = 0; i < rowBytes; ++i) {
      int x = static_cast<std::uint8_t>(row[1 + i]);
      // The left neighbour is the same channel of the previous pixel, one pixel's bytes back, and
      // counts as 0 for the first pixel. It must come from the already restored row.
      int a = i >= static_cast<std::size_t>(channels) ? current[i - channels] : 0;
      int b = previous[i];
      int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          return false;
      }
      // The sum wraps modulo 256 as the filters require: 250 + 10 gives 4.
      current[i] = static_cast<std::uint8_t>(x + predicted);
    }
    for (int px = 0; px < out.width; ++px) {
      const std::uint8_t* s = current.data() + static_cast<std::size_t>(px) * channels;
      // RGB images carry no alpha, so their pixels become opaque.
      std::uint32_t alpha = channels == 4 ? s[3] : 0xFF;
      out.SetPixel(px, y,
                   (alpha << 24) | (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2]);
    }
    // The restored row becomes the reference for the next. The old buffer is reused without
    // clearing, since each byte is rewritten before it is read.
    previous.swap(current);
  }
  return true;
}

}  // namespace tsb::test
