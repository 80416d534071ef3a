// The in-memory catalogue store.
#include "catalog/game_store.h"

#include <iterator>
#include <tuple>
#include <utility>

namespace tsb {

bool GameStore::AddGame(const GameRecord& record) {
  const std::u16string_view id = FieldText(record.id);
  // Readers often meet their ids in ascending order (row order, id order);
  // such a record goes after the last entry without a search of the tree.
  if (!catalog_.empty() && std::u16string_view(std::prev(catalog_.end())->first) < id) {
    catalog_.emplace_hint(catalog_.end(), std::piecewise_construct, std::forward_as_tuple(id),
                          std::forward_as_tuple(record));
    return true;
  }
  auto [it, inserted] = catalog_.try_emplace(std::u16string(id), record);
  if (!inserted) it->second = record;
  return true;
}

const GameRecord* GameStore::FindGame(std::u16string_view id) const {
  auto it = catalog_.find(std::u16string(id));
  return it == catalog_.end() ? nullptr : &it->second;
}

std::u16string GameStore::ProgramPath(std::string_view kind) const {
  auto it = programPaths_.find(kind);
  return it == programPaths_.end() ? std::u16string() : it->second;
}

void GameStore::SetProgramPath(std::string_view kind, std::u16string_view path) {
  programPaths_.insert_or_assign(std::string(kind), std::u16string(path));
}

}  // namespace tsb
