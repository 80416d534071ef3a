// The "eyoo" icon library: entries back to back, each a signed 32-bit
// little-endian length C (the whole entry, this field included), the game's
// binary GUID, 128 unused bytes, then the image length N and the image.
#include "catalog/eyoo_icon_library.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "platform/file_stream.h"
#include "platform/path.h"

namespace tsb {

namespace {

constexpr std::size_t kEntryHeaderSize = 20;  // C and the key
constexpr std::size_t kImageLengthOffset = 148;
/// From an entry's start to its image: C, the key, the unused bytes and N.
constexpr std::size_t kImageOffset = kImageLengthOffset + 4;
/// Files of this size and more are not indexed, as no whole-file read takes
/// them; every offset of a smaller one fits 32 bits.
constexpr std::uint64_t kMaxLibraryBytes = std::uint64_t{1} << 31;
/// How much of the file the walk reads at once where entries lie close.
constexpr std::size_t kWindowBytes = 64 * 1024;
/// Where entries lie further apart than this (large images), the walk
/// reads only kSparseReadBytes at each, skipping the images between.
constexpr std::uint64_t kSparseGap = 8 * 1024;
constexpr std::size_t kSparseReadBytes = 4 * 1024;

std::int32_t Int32At(const std::uint8_t* bytes) {
  const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                              std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  return static_cast<std::int32_t>(value);
}

/// Library bytes held in memory.
class MemoryBytes {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const { return bytes_.size(); }
  /// `count` bytes at `position` (which the caller keeps inside the size).
  const std::uint8_t* At(std::uint64_t position, std::size_t /*count*/) {
    return bytes_.data() + position;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

/// The library file read through a window: bytes the walk asks for are
/// served from the window, which moves on when they lie past it. Entries
/// that lie close are read kWindowBytes at a time, so the file is read once
/// from start to end; far apart, only a piece at each entry is read and the
/// images between are skipped.
class FileWindow {
 public:
  FileWindow(ReadOnlyFile& file, std::uint64_t size)
      : file_(file), size_(size), window_(kWindowBytes) {}
  std::uint64_t size() const { return size_; }
  /// `count` bytes at `position` (inside the size), or nullptr when they
  /// cannot be read: a read error, or a file shorter than it was.
  const std::uint8_t* At(std::uint64_t position, std::size_t count) {
    const bool sparse = position > asked_ + kSparseGap;
    asked_ = position;
    if (position >= start_ && position + count <= start_ + held_) {
      return window_.data() + (position - start_);
    }
    if (!file_.Seek(static_cast<std::int64_t>(position), SeekOrigin::kBegin)) return nullptr;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
        sparse ? kSparseReadBytes : window_.size(), size_ - position));
    std::size_t got = 0;
    while (got < wanted) {
      const std::int64_t read = file_.Read(window_.data() + got, wanted - got);
      if (read <= 0) break;
      got += static_cast<std::size_t>(read);
    }
    start_ = position;
    held_ = got;
    return got >= count ? window_.data() : nullptr;
  }

 private:
  ReadOnlyFile& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> window_;
  std::uint64_t start_ = 0;
  std::size_t held_ = 0;
  std::uint64_t asked_ = 0;  ///< the position last asked for
};

/// The walk over `bytes` (MemoryBytes or FileWindow) into `entries`. False
/// when bytes could not be read.
template <typename Bytes>
bool Walk(Bytes& bytes, std::vector<EyooIconEntry>& entries) {
  const std::uint64_t size = bytes.size();
  std::uint64_t position = 0;
  while (size - position >= kEntryHeaderSize) {
    const std::uint8_t* header = bytes.At(position, kEntryHeaderSize);
    if (header == nullptr) return false;
    const std::int32_t length = Int32At(header);
    // A length of zero or less would never move on to a next entry; such an
    // entry is no entry at all, so the walk ends without indexing it.
    if (length <= 0) break;
    EyooIconEntry entry;
    std::memcpy(entry.key.data(), header + 4, entry.key.size());
    entry.entryStart = static_cast<std::uint32_t>(position);
    entry.entryLength = static_cast<std::uint32_t>(length);
    if (position + kImageOffset <= size) {
      const std::uint8_t* imageLength = bytes.At(position + kImageLengthOffset, 4);
      if (imageLength == nullptr) return false;
      entry.imageLength = Int32At(imageLength);
    }
    entries.push_back(entry);
    position += static_cast<std::uint64_t>(length);
    if (position > size) break;
  }
  return true;
}

/// Reads exactly `size` bytes; false on an error or a short read.
bool ReadExactly(ReadOnlyFile& file, void* data, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t got = 0;
  while (got < size) {
    const std::int64_t read = file.Read(out + got, size - got);
    if (read <= 0) return false;
    got += static_cast<std::size_t>(read);
  }
  return true;
}

bool KeyLess(const EyooIconEntry& a, const EyooIconEntry& b) {
  return a.key < b.key;
}

}  // namespace

std::uint64_t EyooIconEntry::ImageLengthOffset() const {
  return std::uint64_t{entryStart} + kImageLengthOffset;
}

std::vector<EyooIconEntry> WalkIconsLib(std::span<const std::uint8_t> bytes) {
  std::vector<EyooIconEntry> entries;
  MemoryBytes memory(bytes.size() < kMaxLibraryBytes ? bytes : bytes.first(0));
  Walk(memory, entries);
  return entries;
}

/// An index and the file it was made from, as it was then.
struct EyooIconLibrary::Indexed {
  std::vector<EyooIconEntry> entries;  ///< one per key, ordered by key
  std::u16string path;
  FileStamp stamp;
  /// A library loaded but not walked yet, whose entries are to be added to
  /// the index above when it is first used; empty: none.
  std::u16string pending;

  const EyooIconEntry* Find(const GuidBytes& key) const {
    EyooIconEntry probe;
    probe.key = key;
    const auto found = std::lower_bound(entries.begin(), entries.end(), probe, KeyLess);
    return found != entries.end() && found->key == key ? &*found : nullptr;
  }
};

namespace {

/// Walks the library file at `path` as it is at one moment: one that
/// changed while it was walked is walked again. False when it cannot be
/// read whole.
bool WalkFile(const std::u16string& path, std::vector<EyooIconEntry>& entries, FileStamp& stamp) {
  return ReadWhileUnchanged(path, [&] {
    entries.clear();
    ReadOnlyFile file;
    if (!GetFileStamp(path, stamp) || !file.Open(path)) return false;
    const std::int64_t size = file.Size();
    if (size < 0 || static_cast<std::uint64_t>(size) != stamp.size ||
        stamp.size >= kMaxLibraryBytes) {
      return false;
    }
    FileWindow window(file, stamp.size);
    return Walk(window, entries);
  });
}

/// `entries` (in file order) added to `earlier` (ordered by key): ordered by
/// key, of the entries of one key the last kept.
std::vector<EyooIconEntry> Merged(const std::vector<EyooIconEntry>& earlier,
                                  std::vector<EyooIconEntry> entries) {
  entries.insert(entries.begin(), earlier.begin(), earlier.end());
  std::stable_sort(entries.begin(), entries.end(), KeyLess);
  std::vector<EyooIconEntry> kept;
  kept.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
    kept.push_back(entries[i]);
  }
  return kept;
}

}  // namespace

EyooIconLibrary::EyooIconLibrary() : current_(std::make_shared<const Indexed>()) {}

EyooIconLibrary::~EyooIconLibrary() = default;

std::shared_ptr<const EyooIconLibrary::Indexed> EyooIconLibrary::Current() const {
  std::shared_lock<SharedMutex> lock(guard_);
  return current_;
}

void EyooIconLibrary::Publish(std::shared_ptr<const Indexed> indexed) const {
  std::unique_lock<SharedMutex> lock(guard_);
  current_.swap(indexed);
  // `indexed`, the index replaced, is freed here unless a request still
  // reads it.
}

bool EyooIconLibrary::LoadIconsLib_EYOO(std::u16string_view clientFolder) {
  const std::u16string path = JoinPath(clientFolder, u"appdata\\iconslib.dat");
  FileStamp stamp;
  if (!GetFileStamp(path, stamp) || stamp.size >= kMaxLibraryBytes) return false;
  // A library loaded before and not walked yet is walked first, so that
  // its entries stay in the index under this one's.
  auto indexed = std::make_shared<Indexed>(*Ready());
  indexed->pending = path;
  Publish(std::move(indexed));
  return true;
}

std::shared_ptr<const EyooIconLibrary::Indexed> EyooIconLibrary::Ready() const {
  std::shared_ptr<const Indexed> current = Current();
  if (current->pending.empty()) return current;
  std::lock_guard<std::mutex> lock(indexing_);
  current = Current();
  if (current->pending.empty()) return current;
  auto indexed = std::make_shared<Indexed>();
  std::vector<EyooIconEntry> entries;
  FileStamp stamp;
  if (WalkFile(current->pending, entries, stamp)) {
    indexed->entries = Merged(current->entries, std::move(entries));
    indexed->path = current->pending;
    indexed->stamp = stamp;
  } else {
    // A library that cannot be walked adds nothing; it is the file read
    // from all the same, with a stamp no file has, so that it is walked
    // again once it changes (IndexAgain), not on every request.
    indexed->entries = current->entries;
    indexed->path = current->pending;
    failed_ = GetFileStamp(indexed->path, failedStamp_);
  }
  std::shared_ptr<const Indexed> ready = indexed;
  Publish(std::move(indexed));
  return ready;
}

bool EyooIconLibrary::IndexAgain(const std::shared_ptr<const Indexed>& seen) const {
  FileStamp now;
  if (seen->path.empty() || !GetFileStamp(seen->path, now) || !FileChanged(seen->stamp, now)) {
    return false;
  }
  std::lock_guard<std::mutex> lock(indexing_);
  // Another request may have indexed the file while this one waited.
  if (Current() != seen) return true;
  if (failed_ && !FileChanged(failedStamp_, now)) return false;
  auto indexed = std::make_shared<Indexed>();
  indexed->path = seen->path;
  if (!WalkFile(indexed->path, indexed->entries, indexed->stamp)) {
    failed_ = true;
    failedStamp_ = now;
    return false;
  }
  failed_ = false;
  indexed->entries = Merged({}, std::move(indexed->entries));
  Publish(std::move(indexed));
  return true;
}

std::optional<EyooIconEntry> EyooIconLibrary::Find(const GuidBytes& key) const {
  const std::shared_ptr<const Indexed> indexed = Ready();
  const EyooIconEntry* entry = indexed->Find(key);
  return entry != nullptr ? std::optional<EyooIconEntry>(*entry) : std::nullopt;
}

std::vector<EyooIconEntry> EyooIconLibrary::Index() const {
  return Ready()->entries;
}

bool EyooIconLibrary::CopyIcon(const GuidBytes& key, std::vector<std::uint8_t>& out) const {
  const std::shared_ptr<const Indexed> indexed = Ready();
  if (ReadIcon(*indexed, key, out)) return true;
  // The file may no longer be the one indexed (then no icon was read), and
  // a key the index lacks may be in the file as it is now (the index may
  // have been made while the vendor was writing it): IndexAgain walks the
  // file again only when its stamp changed.
  return IndexAgain(indexed) && ReadIcon(*Current(), key, out);
}

bool EyooIconLibrary::ReadIcon(const Indexed& indexed, const GuidBytes& key,
                               std::vector<std::uint8_t>& out) {
  out.clear();
  const EyooIconEntry* entry = indexed.Find(key);
  if (entry == nullptr) return false;
  if (entry->imageLength == 0) return true;
  // A negative length, or one that runs past the library, is a damaged entry:
  // nothing is read rather than a part of the image or of the next entry.
  if (entry->imageLength < 0) return false;
  const auto imageLength = static_cast<std::size_t>(entry->imageLength);
  if (entry->entryStart + kImageOffset + std::uint64_t{imageLength} > indexed.stamp.size) {
    return false;
  }

  // From here on a failure means that the file is not the one indexed, or
  // cannot be read at all.
  ReadOnlyFile file;
  if (!file.Open(indexed.path) || file.Size() != static_cast<std::int64_t>(indexed.stamp.size) ||
      !file.Seek(entry->entryStart, SeekOrigin::kBegin)) {
    return false;
  }
  std::uint8_t header[kImageOffset];
  if (!ReadExactly(file, header, sizeof header)) return false;
  // The entry must still be the one indexed, so that a rewritten file never
  // gives the bytes of another game's icon.
  if (Int32At(header) != static_cast<std::int32_t>(entry->entryLength) ||
      std::memcmp(header + 4, entry->key.data(), entry->key.size()) != 0 ||
      Int32At(header + kImageLengthOffset) != entry->imageLength) {
    return false;
  }
  out.resize(imageLength);
  FileStamp now;
  if (!ReadExactly(file, out.data(), imageLength) || !GetFileStamp(indexed.path, now) ||
      FileChanged(indexed.stamp, now)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace tsb
