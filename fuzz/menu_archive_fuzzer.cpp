// Fuzzes the "nds" menu archive read: the bytes become config\menu5.zip and
// go through minizip over our own file callbacks, the CRC check and the
// scan of the menu text, as GetHotGames_NDS reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalog/game_store.h"
#include "catalog/nds_reader.h"
#include "fuzz/fuzz_folder.h"
#include "log/logger.h"
#include "platform/files.h"
#include "platform/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::u16string folder = tsb::fuzz::ScratchFolder(u"menu");
  static const std::u16string archive = tsb::JoinPath(folder, u"menu5.zip");
  if (size > 0xFFFFFFFFu || !tsb::WriteAll(archive, data, static_cast<std::uint32_t>(size))) {
    std::abort();
  }
  static tsb::Logger logger;
  tsb::GameStore store;
  const bool found = tsb::GetHotGames_NDS(store, logger, folder);
  const auto& ids = store.HotLists().nds;
  // A list is set exactly when the read succeeds, and never past its bound.
  if (found == ids.empty() || ids.size() > tsb::kMaxHotGames) std::abort();
  return 0;
}
