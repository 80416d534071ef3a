// The one way a game is written into the catalogue: a game is begun, its
// fields are set from UTF-8, narrow, wide or decimal input or appended in
// pieces, and it is ended, each text decoded straight into the catalogue's
// block of the game by the cut rules of game_fields.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "catalog/game_catalog.h"
#include "catalog/game_fields.h"

namespace tsb {

/// Writes one game at a time into a catalogue. A game is begun, its fields
/// are set in GameField order, and it is ended, which stores it under its
/// id, replacing an earlier game with that id whole. Each text is decoded
/// straight into the game's block, given only the room its input can take
/// (a UTF-16 text has no more units than its UTF-8 or narrow bytes), so a
/// game costs the catalogue what its texts cost.
///
/// Order: a field is written once. Setting or appending to a field before
/// the last one written, or setting the one being appended to, does
/// nothing; a field skipped over is empty, as is every field not written
/// when the game ends. A call while no game is begun does nothing.
///
/// One writer writes a catalogue at a time: a game begun is dropped, not
/// stored, when the catalogue is added to by other means before it ends.
class GameWriter {
 public:
  explicit GameWriter(GameCatalog& games) : games_(&games) {}
  GameWriter(const GameWriter&) = delete;
  GameWriter& operator=(const GameWriter&) = delete;

  /// Begins a game, dropping one begun and not ended.
  void Begin() {
    block_ = games_->BeginBlock(room_);
    used_ = 0;
    ended_ = 0;
    open_ = 0;
  }
  /// Ends the game begun and stores it; nothing when none is begun.
  void End() {
    if (block_ == nullptr) return;
    // A field still taking pieces ends with the last of them.
    while (ended_ < kGameFieldCount) block_[ended_++] = static_cast<char16_t>(used_);
    open_ = kGameFieldCount;
    games_->StoreBlock(block_, kGameFieldCount + used_);
    block_ = nullptr;
  }

  /// The field's value from UTF-8 bytes (empty when they are not UTF-8).
  void SetUtf8(GameField field, std::string_view bytes) {
    const std::size_t most = std::min(bytes.size(), GameFieldWidth(field) - 1);
    if (char16_t* out = Open(field, most)) Close(SetFieldUtf8(out, most + 1, bytes));
  }
  void SetUtf8(GameField field, std::span<const std::uint8_t> bytes) {
    SetUtf8(field, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  /// The field's value from text in `codePage` (empty when it does not
  /// convert).
  void SetNarrow(GameField field, std::uint32_t codePage, std::span<const std::uint8_t> bytes);
  /// The field's value from UTF-16 text.
  void SetWide(GameField field, std::u16string_view text) {
    const std::size_t most = std::min(text.size(), GameFieldWidth(field) - 1);
    if (char16_t* out = Open(field, most)) Close(CopyFieldText(out, text, most));
  }
  /// The field's value as `fill(out)` writes it, for a text the caller
  /// composes itself: `fill` writes at most `most` units (at most the
  /// field's width - 1) from `out` on, no zero among them and no surrogate
  /// pair split, and returns how many it wrote.
  template <typename Fill>
  void SetComposed(GameField field, std::size_t most, Fill&& fill) {
    most = std::min(most, GameFieldWidth(field) - 1);
    if (char16_t* out = Open(field, most)) Close(std::min<std::size_t>(fill(out), most));
  }
  /// The field's value as the decimal text of `value`.
  void SetDecimal(GameField field, std::uint64_t value) {
    const std::size_t most = std::min(kMaxDecimalDigits, GameFieldWidth(field) - 1);
    if (char16_t* out = Open(field, most)) Close(SetFieldDecimal(out, most + 1, value));
  }
  /// Appends `piece` to the field, starting it when it is not the field
  /// being appended to. A piece cut short (by the width or by a zero of its
  /// own) ends the value: later pieces are dropped.
  void Append(GameField field, std::u16string_view piece) {
    const auto index = static_cast<std::size_t>(field);
    if (!Appending(index)) {
      if (Open(field, 0) == nullptr) return;
      open_ = index + 1;
    }
    const std::size_t start = index == 0 ? 0 : block_[index - 1];
    const std::size_t left = GameFieldWidth(field) - 1 - (used_ - start);
    const std::size_t most = std::min(piece.size(), left);
    // A piece may be a text of this game: its block stays readable where it
    // was when Secure moves the game.
    Secure(most);
    const std::size_t count = CopyFieldText(block_ + kGameFieldCount + used_, piece, most);
    used_ += count;
    if (count < piece.size()) {
      block_[ended_++] = static_cast<char16_t>(used_);
      open_ = ended_;
    }
  }

  /// The value written to `field` so far: empty for a field not reached.
  /// The view stays valid until the game ends.
  std::u16string_view Text(GameField field) const {
    const auto index = static_cast<std::size_t>(field);
    if (block_ == nullptr || index > ended_ || (index == ended_ && !Appending(index))) return {};
    const std::size_t begin = index == 0 ? 0 : block_[index - 1];
    const std::size_t end = index == ended_ ? used_ : block_[index];
    return std::u16string_view(block_ + kGameFieldCount + begin, end - begin);
  }

 private:
  /// Where the value of `field` goes, with room for `units` units and a
  /// zero after them; the fields before it are ended. nullptr when no game
  /// is begun or the field is behind.
  char16_t* Open(GameField field, std::size_t units) {
    const auto index = static_cast<std::size_t>(field);
    if (index < open_) return nullptr;
    while (ended_ < index) block_[ended_++] = static_cast<char16_t>(used_);
    Secure(units);
    return block_ + kGameFieldCount + used_;
  }
  /// Ends the field opened last after its first `units` units.
  void Close(std::size_t units) {
    used_ += units;
    block_[ended_++] = static_cast<char16_t>(used_);
    open_ = ended_;
  }
  /// Whether field `index` is the one taking pieces.
  bool Appending(std::size_t index) const { return index == ended_ && open_ == ended_ + 1; }
  /// Makes sure the block has room for `units` more units of text and a
  /// zero after them.
  void Secure(std::size_t units) {
    if (kGameFieldCount + used_ + units + 1 > room_) Grow(units);
  }
  /// Secure's rare case: the catalogue's chunk is full, and the game moves.
  void Grow(std::size_t units);

  GameCatalog* games_;
  char16_t* block_ = nullptr;  // the game's block: the ends of its fields, then its texts
  std::size_t room_ = 0;       // units from block_ to the end of the chunk
  std::size_t used_ = 0;       // units of text written
  std::size_t ended_ = 0;      // fields ended
  // The first field that may still be written: `ended_`, or the one after
  // it while field `ended_` takes pieces; all of them while no game is begun.
  std::size_t open_ = kGameFieldCount;
};

}  // namespace tsb
