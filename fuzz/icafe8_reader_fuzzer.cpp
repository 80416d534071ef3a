// Fuzzes the "icafe8" record walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/icafe8_reader.h"

// The callback reads each record's path, but no result is compared: an input fails only by a crash
// or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t count = 0;
  tsb::ParseIcafe8Catalog(
      std::span<const std::uint8_t>(data, size), u"B:\\NBMSClient\\BarClientView.exe",
      [&count](const tsb::GameRecord& record) { count += record.path[0] != 0; });
  return 0;
}
