// The one bound on every kind's hot list.
#include "catalog/hot_list_bound.h"

namespace tsb {

void AppendBounded(std::vector<std::string>& list, std::string_view id, std::size_t& dropped) {
  if (list.size() < kMaxHotGames) {
    list.emplace_back(id);
  } else {
    ++dropped;
  }
}

void LogHotListCut(Logger& logger, const char* tag, std::size_t total) {
  LogError(logger, "[%s]hot list of %llu ids cut to %llu", tag,
           static_cast<unsigned long long>(total), static_cast<unsigned long long>(kMaxHotGames));
}

}  // namespace tsb
