// Fuzzes the "eyoo" icon library walk: every entry it indexes starts with a
// whole header inside the bytes, and a stated image that the index would
// read lies inside them too.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/eyoo_icon_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const tsb::EyooIconEntry& entry : tsb::WalkIconsLib(std::span(data, size))) {
    if (entry.entryStart + std::uint64_t{20} > size) __builtin_trap();
    if (entry.imageLength != 0 && entry.ImageLengthOffset() + 4 > size) __builtin_trap();
  }
  return 0;
}
