// A bounded reader over a byte buffer.
//
// Every read checks what remains; a read that does not fit returns nullopt
// (or false) and reads nothing. The failure is sticky: after the first read,
// skip or seek that did not fit, ok() is false and every later read fails
// without touching the buffer, so a reader can check ok() once per entry.
// Byte order is explicit. Used by every reader of vendor files so that none
// of them reads past its buffer.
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

  /// False once a read, skip or seek did not fit; it stays false.
  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  std::span<const std::uint8_t> data() const { return data_; }

  /// Moves to `position`, clamped to the end. Returns false when clamped
  /// (which fails the cursor); a move does not clear an earlier failure.
  bool Seek(std::size_t position) {
    if (position > data_.size()) {
      pos_ = data_.size();
      ok_ = false;
      return false;
    }
    pos_ = position;
    return true;
  }
  /// Moves forward by `count`, clamped to the end. Returns false when clamped
  /// or when the cursor has failed.
  bool Skip(std::uint64_t count) {
    if (!ok_ || count > remaining()) {
      pos_ = data_.size();
      ok_ = false;
      return false;
    }
    pos_ += static_cast<std::size_t>(count);
    return true;
  }

  std::optional<std::uint8_t> ReadU8() {
    if (!Fits(1)) return std::nullopt;
    return data_[pos_++];
  }
  std::optional<std::uint32_t> ReadU32BigEndian() {
    if (!Fits(4)) return std::nullopt;
    std::uint32_t v = (std::uint32_t{data_[pos_]} << 24) | (std::uint32_t{data_[pos_ + 1]} << 16) |
                      (std::uint32_t{data_[pos_ + 2]} << 8) | std::uint32_t{data_[pos_ + 3]};
    pos_ += 4;
    return v;
  }
  std::optional<std::uint32_t> ReadU32LittleEndian() {
    if (!Fits(4)) return std::nullopt;
    std::uint32_t v = std::uint32_t{data_[pos_]} | (std::uint32_t{data_[pos_ + 1]} << 8) |
                      (std::uint32_t{data_[pos_ + 2]} << 16) |
                      (std::uint32_t{data_[pos_ + 3]} << 24);
    pos_ += 4;
    return v;
  }
  std::optional<std::uint16_t> ReadU16LittleEndian() {
    if (!Fits(2)) return std::nullopt;
    auto v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  /// Takes `count` bytes as a view and moves past them.
  std::optional<std::span<const std::uint8_t>> ReadBytes(std::uint64_t count) {
    if (!Fits(count)) return std::nullopt;
    auto view = data_.subspan(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return view;
  }
  /// Reads a Protocol Buffers varint: seven bits per byte, lowest group first,
  /// up to 64 bits. A varint cut off by the end of the data ends there with
  /// the bits read so far; at the very end it gives nullopt.
  std::optional<std::uint64_t> ReadVarint() {
    if (!Fits(1)) return std::nullopt;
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
  // True when `count` more bytes can be read; otherwise fails the cursor.
  bool Fits(std::uint64_t count) {
    if (ok_ && count <= remaining()) return true;
    ok_ = false;
    return false;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_;
  bool ok_ = true;
};

}  // namespace tsb
