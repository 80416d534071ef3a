// Fuzzes the scan of the "nds" menu text for hot ids.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/nds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& id : tsb::ExtractMenuHotIds(text)) {
    if (id.size() > size) __builtin_trap();
  }
  return 0;
}
