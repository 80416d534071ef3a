// The "eyoo" icon library: an index from a game's binary GUID to where its
// icon lies in the library file, the icon read from the file when asked.
//
// The file is not held: a library of many thousand icons would cost its
// whole size for the life of the plug-in. The index, made when the first
// icon is asked for, keeps per key where the entry starts, its length, and
// the image length it stated; an icon is read from the file on request,
// and only when the file is still the one indexed (same size and
// last-write time) and the entry still begins with the same length, key
// and image length, so a file the vendor rewrote is never read as if it
// were the old one. A request that finds the file
// changed indexes it again (one request at a time) and reads the icon from
// the new index; the index in use is replaced whole by one pointer, so a
// request never sees one half made.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/sync.h"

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
  EyooIconLibrary();
  ~EyooIconLibrary();
  EyooIconLibrary(const EyooIconLibrary&) = delete;
  EyooIconLibrary& operator=(const EyooIconLibrary&) = delete;

  /// Makes "appdata\iconslib.dat" under the client folder the file icons
  /// are read from. It is indexed when the library is first used (the
  /// first icon asked for), not here, so that the first "/list" does not
  /// wait for it: walked once from start to end through a small window, its
  /// entries added to the index (a key indexed before is replaced). False
  /// when the file is missing or 2 GiB or more. A file that cannot be read
  /// whole when it is walked (a read error, changing during every attempt)
  /// adds nothing then and is walked again once it has changed.
  bool LoadIconsLib_EYOO(std::u16string_view clientFolder);

  /// Reads the image indexed for `key` from the library file into `out`.
  /// False when the key is not indexed, when the stated image length is
  /// negative or runs past the file as indexed, and when the file cannot be
  /// read. True with an empty `out` when fewer than 4 bytes lay at the
  /// image-length field, or the length is 0. When no image was read and the
  /// file is no longer the one indexed (its stamp changed), the file is
  /// indexed again and the key looked up there; a file that is gone, or
  /// whose new content cannot be indexed, gives false. Safe on many threads
  /// at once.
  bool CopyIcon(const GuidBytes& key, std::vector<std::uint8_t>& out) const;

  /// The entry indexed for `key`, if any.
  std::optional<EyooIconEntry> Find(const GuidBytes& key) const;
  /// Every indexed entry, one per key, ordered by key.
  std::vector<EyooIconEntry> Index() const;

 private:
  /// One index, never changed once published.
  struct Indexed;
  /// CopyIcon over `indexed` alone: false also when the file is not the
  /// one indexed.
  static bool ReadIcon(const Indexed& indexed, const GuidBytes& key,
                       std::vector<std::uint8_t>& out);

  /// The index in use, as published.
  std::shared_ptr<const Indexed> Current() const;
  /// The index in use, a library loaded but not walked yet walked first.
  std::shared_ptr<const Indexed> Ready() const;
  void Publish(std::shared_ptr<const Indexed> indexed) const;
  /// Indexes the file of `seen` again when its stamp changed, unless that
  /// was done since `seen` was taken; true when a newer index is in use
  /// afterwards.
  bool IndexAgain(const std::shared_ptr<const Indexed>& seen) const;

  /// Guards the pointer `current_` only.
  mutable SharedMutex guard_;
  mutable std::shared_ptr<const Indexed> current_;
  /// One walk of a loaded or changed file at a time.
  mutable std::mutex indexing_;
  /// The stamp of the file whose walk failed, so that it is not walked
  /// again on every request; guarded by `indexing_`.
  mutable FileStamp failedStamp_;
  mutable bool failed_ = false;
};

}  // namespace tsb
