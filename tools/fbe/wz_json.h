// The "wzgames.json" document: a UTF-8 byte-order mark, then a JSON array
// with one object per game whose members are the six keys as strings.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "tools/fbe/table_choice.h"

namespace tsb::fbe {

/// Builds the document game by game.
class WzJsonWriter {
 public:
  WzJsonWriter();
  ~WzJsonWriter();
  WzJsonWriter(const WzJsonWriter&) = delete;
  WzJsonWriter& operator=(const WzJsonWriter&) = delete;

  /// Adds one game; `values` are UTF-8 texts in kGameKeys order.
  void AddGame(const std::array<std::string_view, kGameKeys.size()>& values);

  /// The bytes written so far.
  std::size_t size() const;

  /// Closes the array and gives the whole document.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tsb::fbe
