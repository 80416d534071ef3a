// The "eyoo" icon library file held in memory, with its index from a game's
// binary GUID to the entry's image-length field.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace tsb {

using GuidBytes = std::array<std::uint8_t, 16>;

class EyooIconLibrary {
 public:
  /// Reads "appdata\iconslib.dat" under the client folder whole, replaces the
  /// held bytes and adds to (or replaces entries of) the index. False when
  /// the file cannot be read; the index is then left as it was.
  bool LoadIconsLib_EYOO(std::u16string_view clientFolder);

  /// Replaces the held bytes with `bytes` and indexes them (the pure part of
  /// the loader; the walk ends on an entry length of zero or less and when
  /// fewer than 20 bytes remain).
  void Load(std::vector<std::uint8_t> bytes);

  /// Copies the image stored for `key` into `out`. False when the key is not
  /// indexed, or when the stored length is negative or runs past the library
  /// (nothing is read past it). True with an empty `out` when fewer than 4
  /// bytes lie from the stored offset on, or the length is 0.
  bool CopyIcon(const GuidBytes& key, std::vector<std::uint8_t>& out) const;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  const std::map<GuidBytes, std::int64_t>& Index() const { return index_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::map<GuidBytes, std::int64_t> index_;
};

}  // namespace tsb
