// The "eyoo" icon library: an index from a game's binary GUID to where its
// icon lies in the library file, the icon read from the file when asked.
//
// The file is not held: a library of many thousand icons would cost its
// whole size for the life of the plug-in. The index keeps, per key, where
// the entry starts, its length, and the image length it stated; an icon is
// read from the file on request, and only when the file is still the one
// indexed (same size and last-write time) and the entry still begins with
// the same length, key and image length, so a file the vendor rewrote is
// never read as if it were the old one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tsb {

using GuidBytes = std::array<std::uint8_t, 16>;

/// One indexed entry of the library file.
struct EyooIconEntry {
  GuidBytes key{};
  /// Where the entry starts in the file.
  std::uint32_t entryStart = 0;
  /// The entry's stated length C (positive).
  std::uint32_t entryLength = 0;
  /// The image length N at the entry's image-length field; 0 when fewer than
  /// 4 bytes of the file lie there.
  std::int32_t imageLength = 0;

  /// The offset of the image-length field: the entry's start + 148.
  std::uint64_t ImageLengthOffset() const;
};

/// The walk over library bytes: one entry per entry header, in file order
/// (a key may come more than once). Ends on an entry length of zero or less
/// and when fewer than 20 bytes remain. The pure form of the walk
/// LoadIconsLib_EYOO makes over the file.
std::vector<EyooIconEntry> WalkIconsLib(std::span<const std::uint8_t> bytes);

class EyooIconLibrary {
 public:
  /// Indexes "appdata\iconslib.dat" under the client folder, reading it
  /// once from start to end through a small window, and makes it the file
  /// icons are read from; its entries are added to the index (a key indexed
  /// before is replaced). False when the file cannot be read whole (missing,
  /// 2 GiB or more, a read error, changing during every attempt); the index
  /// and the file are then left as they were.
  bool LoadIconsLib_EYOO(std::u16string_view clientFolder);

  /// Reads the image indexed for `key` from the library file into `out`.
  /// False when the key is not indexed, when the stated image length is
  /// negative or runs past the file as indexed, and when the file is gone,
  /// cannot be read or is no longer the file indexed (its stamp or the
  /// entry's header differ). True with an empty `out` when fewer than 4
  /// bytes lay at the image-length field, or the length is 0.
  bool CopyIcon(const GuidBytes& key, std::vector<std::uint8_t>& out) const;

  /// The entry indexed for `key`, or nullptr.
  const EyooIconEntry* Find(const GuidBytes& key) const;
  /// Every indexed entry, one per key, ordered by key.
  const std::vector<EyooIconEntry>& Index() const { return index_; }

 private:
  /// Adds `entries` (in file order) to the index, a later one of a key
  /// replacing an earlier one.
  void AddToIndex(std::vector<EyooIconEntry> entries);

  std::vector<EyooIconEntry> index_;
  std::u16string path_;
  FileStamp stamp_;
};

}  // namespace tsb
