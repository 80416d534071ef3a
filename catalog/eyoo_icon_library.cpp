// The "eyoo" icon library: entries back to back, each a signed 32-bit
// little-endian length C (the whole entry, this field included), the game's
// binary GUID, 128 unused bytes, then the image length N and the image.
#include "catalog/eyoo_icon_library.h"

#include <algorithm>
#include <utility>

#include "platform/byte_cursor.h"
#include "platform/files.h"
#include "platform/path.h"

namespace tsb {

namespace {

constexpr std::size_t kEntryHeaderSize = 20;  // C and the key
constexpr std::size_t kImageLengthOffset = 148;

}  // namespace

bool EyooIconLibrary::LoadIconsLib_EYOO(std::u16string_view clientFolder) {
  std::vector<std::uint8_t> bytes;
  if (ReadFileBytes(JoinPath(clientFolder, u"appdata\\iconslib.dat"), bytes) < 0) return false;
  Load(std::move(bytes));
  return true;
}

void EyooIconLibrary::Load(std::vector<std::uint8_t> bytes) {
  bytes_ = std::move(bytes);
  ByteCursor cursor(bytes_);
  while (cursor.remaining() >= kEntryHeaderSize) {
    const std::size_t entryStart = cursor.position();
    const auto length = static_cast<std::int32_t>(*cursor.ReadU32LittleEndian());
    // A length of zero or less would never move on to a next entry; such an
    // entry is no entry at all, so the walk ends without indexing it.
    if (length <= 0) break;
    GuidBytes key;
    const auto keyBytes = *cursor.ReadBytes(key.size());
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    index_[key] = static_cast<std::int64_t>(entryStart + kImageLengthOffset);
    if (!cursor.Seek(entryStart + static_cast<std::size_t>(length))) break;
  }
}

bool EyooIconLibrary::CopyIcon(const GuidBytes& key, std::vector<std::uint8_t>& out) const {
  out.clear();
  const auto found = index_.find(key);
  if (found == index_.end()) return false;
  const std::uint64_t offset = found->second < 0 ? 0 : static_cast<std::uint64_t>(found->second);
  if (offset >= bytes_.size()) return true;
  ByteCursor cursor(bytes_, static_cast<std::size_t>(offset));
  const auto imageLength = cursor.ReadU32LittleEndian();
  if (!imageLength) return true;
  const auto signedLength = static_cast<std::int32_t>(*imageLength);
  // A negative length, or one that runs past the library, is a damaged entry:
  // nothing is copied rather than a part of the image or of the next entry.
  if (signedLength < 0) return false;
  const auto image = cursor.ReadBytes(static_cast<std::uint64_t>(signedLength));
  if (!image) return false;
  out.assign(image->begin(), image->end());
  return true;
}

}  // namespace tsb
