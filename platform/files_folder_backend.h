// The backends' part of FileFolder: the rules that are the same on every
// system (which names are one file name, the text a file name follows) and
// the buffer in which each backend puts a file's system name together; and
// the form of the temporary names of WriteAllAtomic.
// Private to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tsb {

/// True when `name` followed by `suffix` is one file name: no separator,
/// colon or zero unit, and neither "." nor "..".
bool IsOneFileName(std::u16string_view name, std::u16string_view suffix);

/// The text that the path of a file in the folder `path` begins with: the
/// folder and the separator JoinPath would put before a file name.
std::u16string FolderPrefix(std::u16string_view path);

/// How many random bytes a temporary name of WriteAllAtomic carries.
inline constexpr std::size_t kTemporaryNameRandomBytes = 16;

/// What WriteAllAtomic appends to the target's name for its temporary file:
/// a dot, the random bytes as lower-case hexadecimal digits and ".tmp".
std::string TemporaryNameSuffix(const std::uint8_t (&random)[kTemporaryNameRandomBytes]);

/// A zero-terminated system name, put together on the stack when it fits
/// (as a folder's file name usually does) and on the heap otherwise.
template <typename Char>
class ComposedName {
 public:
  ComposedName() = default;
  ComposedName(const ComposedName&) = delete;
  ComposedName& operator=(const ComposedName&) = delete;

  /// Room for `size` units, followed by the terminating zero.
  Char* Allocate(std::size_t size) {
    Char* data = small_;
    if (size >= std::size(small_)) {
      large_.resize(size);
      data = large_.data();
    }
    data[size] = Char{};
    data_ = data;
    size_ = size;
    return data;
  }
  const Char* c_str() const { return data_; }
  std::basic_string_view<Char> view() const { return {data_, size_}; }

 private:
  Char small_[512];
  std::basic_string<Char> large_;
  const Char* data_ = small_;
  std::size_t size_ = 0;
};

}  // namespace tsb
