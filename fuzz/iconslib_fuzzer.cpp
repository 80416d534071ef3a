// Fuzzes the "eyoo" icon library walk and the icon copy over every indexed
// entry: neither may read past the library nor allocate more than it holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalog/eyoo_icon_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsb::EyooIconLibrary library;
  library.Load(std::vector<std::uint8_t>(data, data + size));
  std::vector<std::uint8_t> image;
  for (const auto& entry : library.Index()) {
    if (library.CopyIcon(entry.first, image) && image.size() > size) __builtin_trap();
  }
  return 0;
}
