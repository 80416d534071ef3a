// A bounded reader over a byte buffer.
//
// Every read checks what remains; a read that does not fit returns nullopt
// (or false) and does nothing. Byte order is explicit. Used by every reader
// of vendor files so that none of them reads past its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tsb {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> data, std::size_t position = 0)
      : data_(data), pos_(position <= data.size() ? position : data.size()) {}

  std::size_t position() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  std::span<const std::uint8_t> data() const { return data_; }

  /// Moves to `position`, clamped to the end. Returns false when clamped.
  bool Seek(std::size_t position) {
    if (position > data_.size()) {
      pos_ = data_.size();
      return false;
    }
    pos_ = position;
    return true;
  }
  /// Moves forward by `count`, clamped to the end. Returns false when clamped.
  bool Skip(std::uint64_t count) {
    if (count > remaining()) {
      pos_ = data_.size();
      return false;
    }
    pos_ += static_cast<std::size_t>(count);
    return true;
  }

  std::optional<std::uint8_t> ReadU8() {
    if (remaining() < 1) return std::nullopt;
    return data_[pos_++];
  }
  std::optional<std::uint32_t> ReadU32BigEndian() {
    if (remaining() < 4) return std::nullopt;
    std::uint32_t v = (std::uint32_t{data_[pos_]} << 24) | (std::uint32_t{data_[pos_ + 1]} << 16) |
                      (std::uint32_t{data_[pos_ + 2]} << 8) | std::uint32_t{data_[pos_ + 3]};
    pos_ += 4;
    return v;
  }
  std::optional<std::uint32_t> ReadU32LittleEndian() {
    if (remaining() < 4) return std::nullopt;
    std::uint32_t v = std::uint32_t{data_[pos_]} | (std::uint32_t{data_[pos_ + 1]} << 8) |
                      (std::uint32_t{data_[pos_ + 2]} << 16) |
                      (std::uint32_t{data_[pos_ + 3]} << 24);
    pos_ += 4;
    return v;
  }
  std::optional<std::uint16_t> ReadU16LittleEndian() {
    if (remaining() < 2) return std::nullopt;
    auto v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  /// Takes `count` bytes as a view and moves past them.
  std::optional<std::span<const std::uint8_t>> ReadBytes(std::uint64_t count) {
    if (count > remaining()) return std::nullopt;
    auto view = data_.subspan(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return view;
  }
  /// Reads a Protocol Buffers varint: seven bits per byte, lowest group first,
  /// up to 64 bits. A varint cut off by the end of the data ends there with
  /// the bits read so far; at the very end it gives nullopt.
  std::optional<std::uint64_t> ReadVarint() {
    if (AtEnd()) return std::nullopt;
    std::uint64_t value = 0;
    unsigned shift = 0;
    while (pos_ < data_.size()) {
      std::uint8_t b = data_[pos_++];
      if (shift < 64) value |= std::uint64_t{b & 0x7Fu} << shift;
      shift += 7;
      if ((b & 0x80u) == 0) break;
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_;
};

}  // namespace tsb
