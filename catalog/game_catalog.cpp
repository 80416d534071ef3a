// The compact catalogue of game records.
#include "catalog/game_catalog.h"

#include <algorithm>

#include "catalog/game_writer.h"

namespace tsb {

namespace {

// Games appended in order fill a run to this size; a run that grows past
// twice this by games put in its middle is split in two. Short runs keep
// the entries a game put in the middle moves few: readers whose ids come
// in no order (eyoo's GUIDs) put nearly every game in a middle.
constexpr std::size_t kRunEntries = 64;

bool KeyLess(const GameCatalog::value_type& entry, std::u16string_view id) {
  return entry.first < id;
}

}  // namespace

char16_t* GameCatalog::TextChunks::Allocate(std::size_t units) {
  char16_t* block = Reserve(units);
  Commit(units);
  return block;
}

char16_t* GameCatalog::TextChunks::NewChunk(std::size_t units) {
  const std::size_t size = std::max(units, kChunkUnits);
  // Filled by the caller, so the chunk is not zeroed first.
  chunks_.emplace_back(new char16_t[size]);
  next_ = chunks_.back().get();
  left_ = size;
  return next_;
}

void GameCatalog::TextChunks::Adopt(TextChunks&& other) {
  // The current chunk stays the last, the one new blocks are cut from.
  const auto before = chunks_.empty() ? chunks_.end() : chunks_.end() - 1;
  chunks_.insert(before, std::make_move_iterator(other.chunks_.begin()),
                 std::make_move_iterator(other.chunks_.end()));
  units_ += other.units_;
  other = TextChunks();
}

void GameCatalog::Swap(GameCatalog& other) noexcept {
  runs_.swap(other.runs_);
  std::swap(texts_, other.texts_);
  std::swap(size_, other.size_);
  std::swap(replacedUnits_, other.replacedUnits_);
}

char16_t* GameCatalog::MoveBlock(const char16_t* block, std::size_t held, std::size_t units,
                                 std::size_t& room) {
  // A new chunk always takes the widest game, so a game moves at most once.
  char16_t* moved = texts_.NewChunk(units);
  std::copy_n(block, held, moved);
  room = texts_.left();
  return moved;
}

void GameCatalog::Add(const GameRecord& record) {
  // A field without its terminating zero, which no field writer leaves, is
  // cut as any text is.
  GameWriter writer(*this);
  writer.Begin();
  writer.SetWide(GameField::kId, FieldText(record.id));
  writer.SetWide(GameField::kName, FieldText(record.name));
  writer.SetWide(GameField::kPath, FieldText(record.path));
  writer.SetWide(GameField::kPath2, FieldText(record.path2));
  writer.SetWide(GameField::kType, FieldText(record.type));
  writer.SetWide(GameField::kStartFile, FieldText(record.startFile));
  writer.SetWide(GameField::kFile, FieldText(record.file));
  writer.SetWide(GameField::kLink, FieldText(record.link));
  writer.End();
}

void GameCatalog::Put(StoredGame game) {
  const std::u16string_view id = game.Id();
  if (runs_.empty() || runs_.back().back().first < id) {
    if (runs_.empty() || runs_.back().size() >= kRunEntries) {
      runs_.emplace_back();
      runs_.back().reserve(kRunEntries);
    }
    runs_.back().emplace_back(id, game);
    ++size_;
    return;
  }
  // The first run whose last key is not below the id holds the id or the
  // place it goes; the last run's last key is not below it.
  const auto run = std::partition_point(runs_.begin(), runs_.end(),
                                        [id](const Run& r) { return r.back().first < id; });
  const auto at = std::lower_bound(run->begin(), run->end(), id, KeyLess);
  if (at->first == id) {
    replacedUnits_ += at->second.BlockUnits();
    *at = value_type(id, game);
    return;
  }
  run->emplace(at, id, game);
  ++size_;
  if (run->size() > 2 * kRunEntries) {
    Run tail(std::make_move_iterator(run->begin() + kRunEntries),
             std::make_move_iterator(run->end()));
    run->erase(run->begin() + kRunEntries, run->end());
    runs_.insert(run + 1, std::move(tail));
  }
}

void GameCatalog::CopyHeldGames() {
  TextChunks kept;
  for (Run& run : runs_) {
    for (value_type& entry : run) {
      const std::size_t units = entry.second.BlockUnits();
      char16_t* block = kept.Allocate(units);
      std::copy_n(entry.second.block_, units, block);
      entry.second = StoredGame(block);
      entry.first = entry.second.Id();
    }
  }
  texts_ = std::move(kept);
  replacedUnits_ = 0;
}

void GameCatalog::AddAll(GameCatalog&& other) {
  if (empty()) {
    GameCatalog taken(std::move(other));
    Swap(taken);
    return;
  }
  texts_.Adopt(std::move(other.texts_));
  replacedUnits_ += other.replacedUnits_;
  for (const Run& run : other.runs_) {
    for (const value_type& entry : run) Put(entry.second);
  }
  other = GameCatalog();
  DropReplaced();
}

const StoredGame* GameCatalog::Find(std::u16string_view id) const {
  const auto run = std::partition_point(runs_.begin(), runs_.end(),
                                        [id](const Run& r) { return r.back().first < id; });
  if (run == runs_.end()) return nullptr;
  const auto at = std::lower_bound(run->begin(), run->end(), id, KeyLess);
  return at->first == id ? &at->second : nullptr;
}

}  // namespace tsb
