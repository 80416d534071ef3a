// The game records by id, stored compactly.
//
// A record as the readers fill it (GameRecord) is eight fixed-width fields,
// 3,376 bytes whatever it holds. The catalogue keeps each record in one
// allocation that holds only its characters, so a game costs what its texts
// cost. The widths stay the limits: a stored game holds exactly the texts of
// the record it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "catalog/game_record.h"

namespace tsb {

/// One game of the catalogue: the eight texts of a GameRecord, each up to
/// its terminating zero, in one allocation.
class StoredGame {
 public:
  explicit StoredGame(const GameRecord& record);
  StoredGame(StoredGame&&) noexcept = default;
  StoredGame& operator=(StoredGame&&) noexcept = default;

  std::u16string_view Id() const { return Text(0); }
  std::u16string_view Name() const { return Text(1); }
  std::u16string_view Path() const { return Text(2); }
  std::u16string_view Path2() const { return Text(3); }
  std::u16string_view Type() const { return Text(4); }
  std::u16string_view StartFile() const { return Text(5); }
  std::u16string_view File() const { return Text(6); }
  std::u16string_view Link() const { return Text(7); }

  /// The bytes this game holds on the heap (its one allocation).
  std::size_t HeapBytes() const { return (kFields + Units()) * sizeof(char16_t); }

 private:
  static constexpr std::size_t kFields = 8;
  // The block starts with the end of each field's text (in units after the
  // eight ends), then the texts one after the other. The widest record has
  // 1,672 units of text, so an end always fits one unit.
  std::u16string_view Text(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : block_[index - 1];
    return std::u16string_view(block_.get() + kFields + begin, block_[index] - begin);
  }
  std::size_t Units() const { return block_[kFields - 1]; }

  std::unique_ptr<char16_t[]> block_;
};

/// The records keyed by id, ordered by plain comparison of UTF-16 code units
/// (10 before 9, upper case before lower case). Iteration gives (id, game)
/// pairs in key order; the id is a view of the game's own text.
class GameCatalog {
 public:
  using Map = std::map<std::u16string_view, StoredGame>;
  using const_iterator = Map::const_iterator;

  /// Stores `record` under the key of its id, replacing an earlier record
  /// with that id whole.
  void Add(const GameRecord& record);
  /// Moves every game of `other` in, replacing those with the same ids;
  /// `other` is left empty.
  void AddAll(GameCatalog&& other);
  /// The game whose id equals `id` exactly, or nullptr.
  const StoredGame* Find(std::u16string_view id) const;

  const_iterator begin() const { return games_.begin(); }
  const_iterator end() const { return games_.end(); }
  std::size_t size() const { return games_.size(); }
  bool empty() const { return games_.empty(); }

 private:
  void Put(StoredGame game);

  Map games_;
};

}  // namespace tsb
