// The game records by id, stored compactly.
//
// A record of eight fixed-width fields (GameRecord) is 3,376 bytes whatever
// it holds. The catalogue keeps each game as one block that holds only its
// characters, cut from large chunks of text that the catalogue owns, so a
// game costs what its texts cost and adding one costs no allocation of its
// own. The readers write the blocks through GameWriter, which cuts every
// text to its field's width: a stored game holds exactly the texts a record
// would.
//
// The order is kept in runs: short sorted vectors of (id, game) entries, one
// after the other, so that a game added after the last one (readers mostly
// meet their ids in ascending order) is appended, and one added elsewhere
// moves at most one run's entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalog/game_fields.h"
#include "catalog/game_record.h"

namespace tsb {

/// One game of the catalogue: a view of the eight texts of a GameRecord,
/// kept in a block of its catalogue. Valid while that catalogue holds the
/// game unchanged.
class StoredGame {
 public:
  std::u16string_view Id() const { return Text(0); }
  std::u16string_view Name() const { return Text(1); }
  std::u16string_view Path() const { return Text(2); }
  std::u16string_view Path2() const { return Text(3); }
  std::u16string_view Type() const { return Text(4); }
  std::u16string_view StartFile() const { return Text(5); }
  std::u16string_view File() const { return Text(6); }
  std::u16string_view Link() const { return Text(7); }

  /// The bytes of this game's block.
  std::size_t HeapBytes() const { return BlockUnits() * sizeof(char16_t); }

 private:
  friend class GameCatalog;
  static constexpr std::size_t kFields = kGameFieldCount;

  explicit StoredGame(const char16_t* block) : block_(block) {}
  // The block, as GameWriter writes it, starts with the end of each field's
  // text (in units after the eight ends), then the texts one after the
  // other. The widest game has 1,672 units of text, so an end always fits
  // one unit.
  static_assert(kMaxGameTextUnits <= 0xFFFF);
  std::u16string_view Text(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : block_[index - 1];
    return std::u16string_view(block_ + kFields + begin, block_[index] - begin);
  }
  std::size_t BlockUnits() const { return kFields + block_[kFields - 1]; }

  const char16_t* block_;
};

/// The records keyed by id, ordered by plain comparison of UTF-16 code units
/// (10 before 9, upper case before lower case). Iteration gives (id, game)
/// pairs in key order; the id is a view of the game's own text.
class GameCatalog {
 public:
  using value_type = std::pair<std::u16string_view, StoredGame>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = GameCatalog::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return (*runs_)[run_][at_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++at_ == (*runs_)[run_].size()) {
        ++run_;
        at_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return run_ == other.run_ && at_ == other.at_;
    }

   private:
    friend class GameCatalog;
    using Runs = std::vector<std::vector<value_type>>;
    const_iterator(const Runs* runs, std::size_t run) : runs_(runs), run_(run) {}

    const Runs* runs_ = nullptr;
    std::size_t run_ = 0;
    std::size_t at_ = 0;
  };

  GameCatalog() = default;
  GameCatalog(GameCatalog&& other) noexcept { Swap(other); }
  GameCatalog& operator=(GameCatalog&& other) noexcept {
    GameCatalog taken(std::move(other));
    Swap(taken);
    return *this;
  }
  GameCatalog(const GameCatalog&) = delete;
  GameCatalog& operator=(const GameCatalog&) = delete;

  /// Stores `record` under the key of its id, replacing an earlier record
  /// with that id whole, as a GameWriter setting its eight texts would.
  void Add(const GameRecord& record);
  /// Moves every game of `other` in, replacing those with the same ids;
  /// `other` is left empty.
  void AddAll(GameCatalog&& other);
  /// The game whose id equals `id` exactly, or nullptr. The pointer, like
  /// every iterator, stays valid until the next Add or AddAll.
  const StoredGame* Find(std::u16string_view id) const;

  const_iterator begin() const { return const_iterator(&runs_, 0); }
  const_iterator end() const { return const_iterator(&runs_, runs_.size()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  friend class GameWriter;
  using Run = std::vector<value_type>;

  /// Large chunks of text from which the blocks are cut; a block is never
  /// freed on its own, only with its chunk.
  class TextChunks {
   public:
    char16_t* Allocate(std::size_t units);
    /// Room for `units` units at the next block, not yet handed out.
    char16_t* Reserve(std::size_t units) { return units <= left_ ? next_ : NewChunk(units); }
    /// The units from the next block to the end of its chunk.
    std::size_t left() const { return left_; }
    /// Hands out the first `units` units of the room last reserved.
    void Commit(std::size_t units) {
      next_ += units;
      left_ -= units;
      units_ += units;
    }
    /// Takes over every chunk of `other`; blocks cut from them stay valid.
    void Adopt(TextChunks&& other);
    std::size_t units() const { return units_; }
    /// Where the next block starts.
    const char16_t* next() const { return next_; }
    /// Starts a chunk with room for `units` at least, from which the next
    /// block is cut, and returns its start.
    char16_t* NewChunk(std::size_t units);

   private:
    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    char16_t* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t units_ = 0;  // in blocks handed out
  };

  void Swap(GameCatalog& other) noexcept;
  // GameWriter's access to the text: a game's block is the room at the
  // next block, handed out when the game is stored.
  /// The next block, with `room` set to the units it may take.
  char16_t* BeginBlock(std::size_t& room) {
    // Room for the ends and one scratch unit at least; the writer asks for
    // more as the texts come.
    char16_t* block = texts_.Reserve(StoredGame::kFields + 1);
    room = texts_.left();
    return block;
  }
  /// Moves a block whose first `held` units are written to a fresh chunk
  /// with room for `units`, for a game that outgrew the current one.
  char16_t* MoveBlock(const char16_t* block, std::size_t held, std::size_t units,
                      std::size_t& room);
  /// Stores the game written in the `units` units of `block`, unless the
  /// catalogue handed out the room since (the game is then dropped).
  void StoreBlock(const char16_t* block, std::size_t units) {
    if (block != texts_.next()) return;
    texts_.Commit(units);
    Put(StoredGame(block));
    DropReplaced();
  }
  /// Puts a game whose block this catalogue holds into the order.
  void Put(StoredGame game);
  // 64 KiB of text a chunk: a few hundred games, so the last, partly used
  // chunk is small beside the catalogue.
  static constexpr std::size_t kChunkUnits = 32 * 1024;
  // Replaced games are copied away only when they hold at least this much.
  static constexpr std::size_t kMinReplacedUnits = kChunkUnits;
  /// Copies the games still held into fresh chunks once replaced games take
  /// more room than the held ones, so that replacing games again and again
  /// does not grow the catalogue without bound.
  void DropReplaced() {
    if (replacedUnits_ >= kMinReplacedUnits && replacedUnits_ >= texts_.units() - replacedUnits_) {
      CopyHeldGames();
    }
  }
  /// Copies the games still held into fresh chunks, dropping the replaced
  /// ones' texts.
  void CopyHeldGames();

  std::vector<Run> runs_;
  TextChunks texts_;
  std::size_t size_ = 0;
  std::size_t replacedUnits_ = 0;
};

}  // namespace tsb
