// Fuzzes the "icafe8" record walk over arbitrary bytes, and checks what the
// walk reports of them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/icafe8_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t count = 0;
  const tsb::ReadResult result = tsb::ParseIcafe8Catalog(
      std::span<const std::uint8_t>(data, size), u"B:\\NBMSClient\\BarClientView.exe",
      [&count](const tsb::GameRecord& record) {
        count += record.path[0] != 0 || record.path2[0] != 0;
      });
  // Every game handed on names a folder and is counted; a failure is a cut
  // at an entry after the header.
  if (result.games != count) __builtin_trap();
  if (!result.ok() && (result.failure != tsb::ReadFailure::kTruncated || result.offset < 4 ||
                       result.offset >= size || result.fileSize != size)) {
    __builtin_trap();
  }
  return 0;
}
