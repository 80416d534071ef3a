// The game writer.
#include "catalog/game_writer.h"

namespace tsb {

void GameWriter::SetNarrow(GameField field, std::uint32_t codePage,
                           std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (NarrowDecodesAsUtf8(codePage, text)) {
    SetUtf8(field, text);
  } else {
    SetWide(field, NarrowToWideOrEmpty(codePage, text));
  }
}

void GameWriter::Grow(std::size_t units) {
  block_ = games_->MoveBlock(block_, kGameFieldCount + used_, kGameFieldCount + used_ + units + 1,
                             room_);
}

}  // namespace tsb
