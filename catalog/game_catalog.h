// The game records by id, stored compactly.
//
// A record as the readers fill it (GameRecord) is eight fixed-width fields,
// 3,376 bytes whatever it holds. The catalogue keeps each game as one block
// that holds only its characters, cut from large chunks of text that the
// catalogue owns, so a game costs what its texts cost and adding one costs
// no allocation of its own. The widths stay the limits: a stored game holds
// exactly the texts of the record it was made from.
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
  static constexpr std::size_t kFields = 8;

  /// The widths of GameRecord's fields, in its order.
  static constexpr std::size_t kWidths[kFields] = {
      std::extent_v<decltype(GameRecord::id)>,    std::extent_v<decltype(GameRecord::name)>,
      std::extent_v<decltype(GameRecord::path)>,  std::extent_v<decltype(GameRecord::path2)>,
      std::extent_v<decltype(GameRecord::type)>,  std::extent_v<decltype(GameRecord::startFile)>,
      std::extent_v<decltype(GameRecord::file)>,  std::extent_v<decltype(GameRecord::link)>};
  /// The most units of text a record holds (the widths less their zeros).
  static constexpr std::size_t kMaxTextUnits = sizeof(GameRecord) / sizeof(char16_t) - kFields;

  explicit StoredGame(const char16_t* block) : block_(block) {}
  // The block starts with the end of each field's text (in units after the
  // eight ends), then the texts one after the other. The widest record has
  // 1,672 units of text, so an end always fits one unit.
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

  /// One game written straight into the catalogue's text, for a reader
  /// that decodes its values into place instead of filling a GameRecord
  /// first. The eight texts come in the order of GameRecord's fields: each
  /// is written at Text() and ended with EndText. Made by StartGame, stored
  /// by Add.
  class NewGame {
   public:
    /// Where the next text goes.
    char16_t* Text() const { return block_ + StoredGame::kFields + used_; }
    /// The units that may be written from Text() on; units past the ended
    /// text (a decoder's terminating zero) are scratch.
    std::size_t Room() const { return room_ - used_; }
    /// Ends the next text after its first `units` units. The caller cuts a
    /// text to its field's width - 1 by the field rules (SetField's); one
    /// that is longer still, or longer than Room(), is cut there, so the
    /// block never holds more than a record would.
    void EndText(std::size_t units) {
      if (field_ == StoredGame::kFields) return;
      const std::size_t width = StoredGame::kWidths[field_] - 1;
      if (units > width) units = width;
      if (units > Room()) units = Room();
      used_ += units;
      block_[field_++] = static_cast<char16_t>(used_);
    }

   private:
    friend class GameCatalog;
    NewGame(char16_t* block, std::size_t room) : block_(block), room_(room) {}

    char16_t* block_;
    std::size_t room_;
    std::size_t used_ = 0;
    std::size_t field_ = 0;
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
  /// with that id whole.
  void Add(const GameRecord& record);
  /// Begins a game whose texts take at most `units` units together
  /// (StoredGame's widest record, plus one scratch unit, at most). No other
  /// game may be started or added before this one is added.
  NewGame StartGame(std::size_t units) {
    // The widest record's texts and one scratch unit after them bound the
    // room, whatever a caller asks for.
    if (units > StoredGame::kMaxTextUnits + 1) units = StoredGame::kMaxTextUnits + 1;
    return NewGame(texts_.Reserve(StoredGame::kFields + units), units);
  }
  /// Stores `game` under the key of its id as Add stores a record; texts
  /// not ended are empty. A game that is not the one started last, or that
  /// was added already, is not stored: its room may have been handed out.
  void Add(NewGame& game);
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
  using Run = std::vector<value_type>;

  /// Large chunks of text from which the blocks are cut; a block is never
  /// freed on its own, only with its chunk.
  class TextChunks {
   public:
    char16_t* Allocate(std::size_t units);
    /// Room for `units` units at the next block, not yet handed out.
    char16_t* Reserve(std::size_t units) { return units <= left_ ? next_ : NewChunk(units); }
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

   private:
    /// Starts a chunk with room for `units` and returns its start.
    char16_t* NewChunk(std::size_t units);

    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    char16_t* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t units_ = 0;  // in blocks handed out
  };

  void Swap(GameCatalog& other) noexcept;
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
