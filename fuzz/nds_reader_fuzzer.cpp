// Fuzzes the "nds" catalogue walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/nds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t count = 0;
  tsb::ParseNdsCatalog(std::span<const std::uint8_t>(data, size), u"C:\\NDS\\GameMenu64.exe",
                       [&count](const tsb::GameRecord& record) { count += record.link[0] != 0; });
  return 0;
}
