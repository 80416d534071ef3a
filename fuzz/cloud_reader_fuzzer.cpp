// Fuzzes the "cloud" unmasking and catalogue walk over arbitrary bytes, and
// checks what the walk reports of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "catalog/cloud_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  tsb::ApplyCloudMask(bytes, tsb::CloudMaskOf(bytes, std::nullopt));
  std::size_t count = 0;
  const tsb::ReadResult result =
      tsb::ParseCloudCatalog(bytes, [&count](const tsb::GameRecord&) { ++count; });
  // Every entry handed on is counted; a failure is a cut at a field inside
  // the data, or data that hold no game entry at all.
  if (result.games != count) __builtin_trap();
  const bool noGameEntry = result.failure == tsb::ReadFailure::kNoGameEntry;
  if (noGameEntry && (count != 0 || size == 0 || result.fileSize != size)) __builtin_trap();
  if (!result.ok() && !noGameEntry &&
      (result.failure != tsb::ReadFailure::kTruncated || result.offset >= size ||
       result.fileSize != size)) {
    __builtin_trap();
  }
  return 0;
}
