// The compact catalogue of game records.
#include "catalog/game_catalog.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tsb {

StoredGame::StoredGame(const GameRecord& record) {
  const std::u16string_view texts[kFields] = {FieldText(record.id),   FieldText(record.name),
                                              FieldText(record.path), FieldText(record.path2),
                                              FieldText(record.type), FieldText(record.startFile),
                                              FieldText(record.file), FieldText(record.link)};
  std::size_t units = 0;
  for (std::u16string_view text : texts) units += text.size();
  // Filled right below, so the block is not zeroed first.
  block_.reset(new char16_t[kFields + units]);
  char16_t* at = block_.get() + kFields;
  std::size_t end = 0;
  for (std::size_t i = 0; i < kFields; ++i) {
    at = std::copy(texts[i].begin(), texts[i].end(), at);
    end += texts[i].size();
    block_[i] = static_cast<char16_t>(end);
  }
}

void GameCatalog::Add(const GameRecord& record) {
  Put(StoredGame(record));
}

void GameCatalog::Put(StoredGame game) {
  const std::u16string_view id = game.Id();
  // Readers often meet their ids in ascending order (row order, id order);
  // such a game goes after the last entry without a search of the tree.
  if (games_.empty() || std::prev(games_.end())->first < id) {
    games_.emplace_hint(games_.end(), id, std::move(game));
    return;
  }
  auto at = games_.lower_bound(id);
  if (at == games_.end() || at->first != id) {
    games_.emplace_hint(at, id, std::move(game));
    return;
  }
  // The key is a view of the stored game's text, so a replacement takes the
  // node out and puts it back with the new game and a key of its text.
  const auto next = std::next(at);
  auto node = games_.extract(at);
  node.mapped() = std::move(game);
  node.key() = node.mapped().Id();
  games_.insert(next, std::move(node));
}

void GameCatalog::AddAll(GameCatalog&& other) {
  if (games_.empty()) {
    games_.swap(other.games_);
    return;
  }
  while (!other.games_.empty()) {
    auto node = other.games_.extract(other.games_.begin());
    const auto hint =
        std::prev(games_.end())->first < node.key() ? games_.end() : games_.lower_bound(node.key());
    if (hint != games_.end() && hint->first == node.key()) {
      games_.insert(games_.erase(hint), std::move(node));
    } else {
      games_.insert(hint, std::move(node));
    }
  }
}

const StoredGame* GameCatalog::Find(std::u16string_view id) const {
  const auto found = games_.find(id);
  return found == games_.end() ? nullptr : &found->second;
}

}  // namespace tsb
