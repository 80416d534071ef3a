// The in-memory catalogue store.
#include "catalog/game_store.h"

namespace tsb {

std::u16string GameStore::ProgramPath(std::string_view kind) const {
  // The map's transparent std::less<> compares the view directly, so no key string is built.
  auto it = programPaths_.find(kind);
  return it == programPaths_.end() ? std::u16string() : it->second;
}

void GameStore::SetProgramPath(std::string_view kind, std::u16string_view path) {
  // Replaces the path of a kind already stored, where insert would keep the old one.
  programPaths_.insert_or_assign(std::string(kind), std::u16string(path));
}

}  // namespace tsb
