// Storing texts in the fixed-width fields of a game record.
#include "catalog/game_record.h"

#include <algorithm>

namespace tsb {

namespace {
bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
}  // namespace

std::size_t FieldCutLength(std::u16string_view text, std::size_t capacity) {
  if (capacity == 0) return 0;
  if (std::size_t zero = text.find(u'\0'); zero != std::u16string_view::npos) {
    text = text.substr(0, zero);
  }
  std::size_t count = std::min(text.size(), capacity - 1);
  // A cut between the two halves of a pair would leave a lone high surrogate.
  if (count < text.size() && count > 0 && IsHighSurrogate(text[count - 1]) &&
      IsLowSurrogate(text[count])) {
    --count;
  }
  return count;
}

void SetFieldText(char16_t* field, std::size_t capacity, std::u16string_view text) {
  if (field == nullptr || capacity == 0) return;
  std::size_t count = FieldCutLength(text, capacity);
  std::copy_n(text.data(), count, field);
  std::fill(field + count, field + capacity, u'\0');
}

}  // namespace tsb
