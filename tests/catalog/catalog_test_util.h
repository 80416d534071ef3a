// Small helpers shared by the catalogue reader tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_catalog.h"
#include "catalog/game_record.h"
#include "catalog/read_result.h"

namespace tsb::test {

/// A record's fields as UTF-8, for readable comparisons of whole records:
/// `Fields{.id = "7", .name = "Seven"}` leaves the other fields empty.
struct Fields {
  std::string id{}, name{}, path{}, path2{}, type{}, startFile{}, file{}, link{};
  bool operator==(const Fields&) const = default;
};

Fields FieldsOf(const GameRecord& record);
Fields FieldsOf(const StoredGame& game);
/// Every game of a catalogue, in key order.
std::vector<Fields> FieldsOf(const GameCatalog& games);
void PrintTo(const Fields& fields, std::ostream* out);

/// The bytes of a string as the readers take them.
inline std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// A test name made of the letters and digits of `text`.
std::string CaseName(std::string_view text);

/// Checks a walk's result over `size` bytes: a file cut off inside the
/// entry at `cutAt` (when given) with `games` whole entries before it, or a
/// whole file of `games` entries.
void ExpectWalkResult(const ReadResult& result, std::optional<std::size_t> cutAt, std::size_t size,
                      std::size_t games);

}  // namespace tsb::test
