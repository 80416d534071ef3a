// Fuzzes the "cloud" unmasking and catalogue walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "catalog/cloud_reader.h"

// Unmasks a mutable copy of the input with the mask derived from those bytes, none being
// configured, then parses it; the callback reads each record's id.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  tsb::ApplyCloudMask(bytes, tsb::CloudMaskOf(bytes, std::nullopt));
  std::size_t count = 0;
  tsb::ParseCloudCatalog(bytes,
                         [&count](const tsb::GameRecord& record) { count += record.id[0] != 0; });
  return 0;
}
