// Writes "eyoo" icon library files: entries of a signed 32-bit length, a
// 16-byte key, 128 unused bytes, the image length and the image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsb::test {

struct IconsLibEntry {
  std::array<std::uint8_t, 16> key{};
  std::vector<std::uint8_t> image;
  /// The entry length field; by default the real length (152 + image size).
  std::optional<std::int32_t> entryLength;
  /// The image length field; by default the image's size.
  std::optional<std::int32_t> imageLength;
};

/// The bytes of a library holding `entries` back to back. An entry whose
/// stated length exceeds its real size is padded with zero bytes up to it
/// (so that the next entry starts where the length says).
std::string IconsLibBytes(const std::vector<IconsLibEntry>& entries);

/// A key whose 16 bytes are all `fill`.
std::array<std::uint8_t, 16> FilledKey(std::uint8_t fill);

}  // namespace tsb::test
