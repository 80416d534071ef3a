// Integers appended to (or set in) the bytes of a fixture, in the byte
// order of the format being written. Every fixture writer uses these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsb::test {

/// Appends the low 16 bits of `value`, least significant byte first.
inline void PutU16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFFu));
  out.push_back(static_cast<char>((value >> 8) & 0xFFu));
}

/// Appends `value`, least significant byte first.
inline void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFFu);
  PutU16(out, value >> 16);
}

/// Appends `value`, most significant byte first.
inline void PutU32BigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFu));
  }
}

/// Overwrites the four bytes at `at` with `value`, least significant first.
inline void SetU32(std::string& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

}  // namespace tsb::test
