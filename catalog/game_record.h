// One game as the diskless systems describe it: eight fixed-width wide texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tsb {

/// Every width counts the terminating zero, so a field holds at most
/// width - 1 units. An all-zero record has every field empty.
struct GameRecord {
  char16_t id[64] = {};
  char16_t name[260] = {};
  char16_t path[260] = {};
  char16_t path2[260] = {};
  char16_t type[64] = {};
  char16_t startFile[260] = {};
  char16_t file[260] = {};
  char16_t link[260] = {};
};

/// The text of a field up to its terminating zero.
template <std::size_t N>
std::u16string_view FieldText(const char16_t (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return std::u16string_view(field, n);
}

/// How many units of `text` a field of `capacity` units keeps: up to its
/// first zero unit and at most capacity - 1 units, one fewer where the cut
/// would split a surrogate pair.
std::size_t FieldCutLength(std::u16string_view text, std::size_t capacity);

/// Stores `text` in a field: cut at its first zero unit and at N - 1 units,
/// never splitting a surrogate pair, zero-terminated, the rest zeroed.
void SetFieldText(char16_t* field, std::size_t capacity, std::u16string_view text);

template <std::size_t N>
void SetField(char16_t (&field)[N], std::u16string_view text) {
  SetFieldText(field, N, text);
}

}  // namespace tsb
