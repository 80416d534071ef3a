// Test pictures for the icon tests and the pixels each encoding gives back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/icon_decode.h"
#include "tools/fixtures/ico_writer.h"

namespace tsb::test {

/// A `side` by `side` picture suited to `encoding`: for 32-bit forms colours
/// and alpha vary per pixel (partly transparent pixels included); for lower
/// depths at most as many colours as the palette holds and alpha either 0 or
/// 255.
TestImage PictureFor(IcoEncoding encoding, int side);

/// The pixels that decoding `image` stored as `encoding` gives: unchanged for
/// 32-bit forms; for the others, transparent zero where the mask is set and
/// the colour made opaque elsewhere.
TestImage ExpectedPixels(const TestImage& image, IcoEncoding encoding);

/// A PNG decoder for the pure icon decoder, built on the test codec.
bool DecodePngWithTestCodec(std::span<const std::uint8_t> png, IconImage& out);

inline std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace tsb::test
