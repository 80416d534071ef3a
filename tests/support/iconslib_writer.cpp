// Builds icon library bytes in the layout the "eyoo" client writes.
#include "tests/support/iconslib_writer.h"

#include "tests/support/byte_writer.h"

namespace tsb::test {

// Appends each entry as length, key, filler, image length and image, with no header or count in
// front of the first. Either length field can be overridden to state something other than the real
// size. Only an overlong entry length changes the amount of data written; a short one, or an
// overridden image length, leaves the image bytes whole.
std::string IconsLibBytes(const std::vector<IconsLibEntry>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    const std::size_t start = out.size();
    // 152 is 4 for this length field, 16 for the key, 128 unused and 4 for the image length.
    const auto realLength = static_cast<std::int32_t>(152 + entry.image.size());
    PutU32(out, static_cast<std::uint32_t>(entry.entryLength.value_or(realLength)));
    out.append(entry.key.begin(), entry.key.end());
    out.append(128, '\0');
    PutU32(out, static_cast<std::uint32_t>(
                    entry.imageLength.value_or(static_cast<std::int32_t>(entry.image.size()))));
    out.append(entry.image.begin(), entry.image.end());
    if (entry.entryLength && *entry.entryLength > realLength) {
      // Measured from the entry's start, so the stated length includes its own 4 bytes.
      out.resize(start + static_cast<std::size_t>(*entry.entryLength), '\0');
    }
  }
  return out;
}

std::array<std::uint8_t, 16> FilledKey(std::uint8_t fill) {
  std::array<std::uint8_t, 16> key;
  key.fill(fill);
  return key;
}

}  // namespace tsb::test
