// The streaming JSON writer of the answers.
#include "core/json.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/utf.h"

namespace tsb {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

/// True when one of the eight bytes of `word` is zero.
constexpr bool HasZeroByte(std::uint64_t word) {
  return ((word - kOnes) & ~word & kHighs) != 0;
}

/// True when one of the eight bytes is below 0x20, the quotation mark or
/// the backslash. (Bytes of 0x80 and above never count.)
constexpr bool HasSpecialByte(std::uint64_t word) {
  return ((word - kOnes * 0x20) & ~word & kHighs) != 0 || HasZeroByte(word ^ (kOnes * '"')) ||
         HasZeroByte(word ^ (kOnes * '\\'));
}

bool IsSpecial(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

/// True when `text` holds a byte that JSON escapes.
bool NeedsEscaping(const char* text, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (HasSpecialByte(word)) return true;
  }
  for (; i < size; ++i) {
    if (IsSpecial(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

/// Copies the bytes of `text` to `out` up to the first that is not ASCII or
/// that JSON escapes; gives how many were copied.
std::size_t CopyPlainAscii(std::string_view text, char* out) {
  const char* in = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    if ((word & kHighs) != 0 || HasSpecialByte(word)) break;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(in[i]);
    if (byte >= 0x80 || IsSpecial(byte)) break;
    out[i] = in[i];
  }
  return i;
}

/// The escaped form of one special byte into `out` (room for 6); gives its
/// length.
std::size_t EscapeByte(unsigned char c, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = '\\';
  switch (c) {
    case '"':
      out[1] = '"';
      return 2;
    case '\\':
      out[1] = '\\';
      return 2;
    case '\b':
      out[1] = 'b';
      return 2;
    case '\t':
      out[1] = 't';
      return 2;
    case '\n':
      out[1] = 'n';
      return 2;
    case '\f':
      out[1] = 'f';
      return 2;
    case '\r':
      out[1] = 'r';
      return 2;
    default:
      out[1] = 'u';
      out[2] = '0';
      out[3] = '0';
      out[4] = kHex[c >> 4];
      out[5] = kHex[c & 0x0F];
      return 6;
  }
}

/// The most bytes an escaped byte takes (\u00XX).
constexpr std::size_t kMaxEscapedBytes = 6;

/// Where the next byte JSON escapes is in `text` from `from` on, or its
/// size: eight bytes at a time, then one by one.
std::size_t NextSpecial(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (HasSpecialByte(word)) break;
  }
  for (; i < text.size(); ++i) {
    if (IsSpecial(static_cast<unsigned char>(text[i]))) return i;
  }
  return text.size();
}

/// Texts of at most this many units, most field values, are converted and
/// escaped in one pass: the encoder's set-up and a second scan cost such a
/// text more than the pass.
constexpr std::size_t kShortTextUnits = 64;

/// Writes the UTF-8 form of `text`, escaped, at `out` (room for
/// kMaxEscapedBytes a unit) and returns its end; nullptr, with `out` partly
/// written, when the text holds a surrogate, which is left to the encoder.
char* WriteEscapedUnits(std::u16string_view text, char* out) {
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      const auto byte = static_cast<unsigned char>(unit);
      if (IsSpecial(byte)) {
        out += EscapeByte(byte, out);
      } else {
        *out++ = static_cast<char>(byte);
      }
    } else if (unit < 0x800) {
      out[0] = static_cast<char>(0xC0 | (unit >> 6));
      out[1] = static_cast<char>(0x80 | (unit & 0x3F));
      out += 2;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return nullptr;
    } else {
      out[0] = static_cast<char>(0xE0 | (unit >> 12));
      out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (unit & 0x3F));
      out += 3;
    }
  }
  return out;
}

/// `bytes` (at least one) from malloc, or bad_alloc.
char* Allocate(std::size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<char*>(block);
}

/// Room left over after the text that Finish gives back: above this the
/// buffer is cut to the text.
constexpr std::size_t kSpareBytesKept = 4096;

}  // namespace

JsonWriter::JsonWriter(std::size_t expectedBytes)
    : buffer_(Allocate(expectedBytes)), capacity_(expectedBytes == 0 ? 1 : expectedBytes) {}

void JsonWriter::Grow(std::size_t bytes) {
  std::size_t grown = capacity_ * 2;
  if (grown - used_ < bytes) grown = used_ + bytes;
  // realloc grows in place where it can, and copies only the bytes written
  // where it cannot.
  void* larger = std::realloc(buffer_.get(), grown);
  if (larger == nullptr) throw std::bad_alloc();
  (void)buffer_.release();
  buffer_.reset(static_cast<char*>(larger));
  capacity_ = grown;
}

void JsonWriter::Put(std::string_view text) {
  std::memcpy(Room(text.size()), text.data(), text.size());
  used_ += text.size();
}

void JsonWriter::BeginArray() {
  Separate();
  Put('[');
  needComma_ = false;
}

void JsonWriter::EndArray() {
  Put(']');
  needComma_ = true;
}

void JsonWriter::Int(std::int32_t value) {
  Separate();
  char* out = Room(16);
  used_ += static_cast<std::size_t>(std::to_chars(out, out + 16, value).ptr - out);
  needComma_ = true;
}

void JsonWriter::Quoted(std::string_view utf8) {
  if (!NeedsEscaping(utf8.data(), utf8.size())) {
    char* out = Room(utf8.size() + 2);
    out[0] = '"';
    if (!utf8.empty()) std::memcpy(out + 1, utf8.data(), utf8.size());
    out[utf8.size() + 1] = '"';
    used_ += utf8.size() + 2;
    return;
  }
  char* out = Room(utf8.size() * kMaxEscapedBytes + 2);
  char* o = out;
  *o++ = '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsSpecial(byte)) {
      o += EscapeByte(byte, o);
    } else {
      *o++ = c;
    }
  }
  *o++ = '"';
  used_ += static_cast<std::size_t>(o - out);
}

void JsonWriter::Text(std::string_view utf8) {
  if (!TextIfValid(utf8)) failed_ = true;
}

bool JsonWriter::TextIfValid(std::string_view utf8) {
  const std::size_t start = used_;
  const bool comma = needComma_;
  Separate();
  // Most such texts (the icon URLs) are ASCII with nothing to escape: they
  // are checked and copied in one pass.
  char* out = Room(utf8.size() + 2);
  out[0] = '"';
  const std::size_t plain = CopyPlainAscii(utf8, out + 1);
  if (plain == utf8.size()) {
    out[plain + 1] = '"';
    used_ += plain + 2;
    needComma_ = true;
    return true;
  }
  // Any other text is checked whole before a byte of it counts as written.
  used_ = start;
  needComma_ = comma;
  if (!IsValidUtf8(utf8.substr(plain))) return false;
  Separate();
  Quoted(utf8);
  needComma_ = true;
  return true;
}

bool JsonWriter::WideText(std::u16string_view text) {
  Separate();
  needComma_ = true;
  if (text.size() <= kShortTextUnits) {
    char* out = Room(text.size() * kMaxEscapedBytes + 2);
    out[0] = '"';
    if (char* end = WriteEscapedUnits(text, out + 1)) {
      *end++ = '"';
      used_ += static_cast<std::size_t>(end - out);
      return true;
    }
  }
  // The UTF-8 form goes right behind the opening quote; only when it holds
  // a byte to escape is it written again, escaped.
  char* out = Room(MaxUtf8Length(text.size()) + 2);
  out[0] = '"';
  const std::optional<std::size_t> length = Utf16ToUtf8Into(text, out + 1);
  if (!length) {
    out[1] = '"';
    used_ += 2;
    return false;
  }
  if (!NeedsEscaping(out + 1, *length)) {
    out[*length + 1] = '"';
    used_ += *length + 2;
    return true;
  }
  // Over the form just written, from the UTF-16 text, escaped as it goes
  // (a path, whose backslashes are escaped, mostly); a text with a
  // surrogate pair is copied out and escaped from its UTF-8 form.
  out = Room(text.size() * kMaxEscapedBytes + 2);
  out[0] = '"';
  if (char* end = WriteEscapedUnits(text, out + 1)) {
    *end++ = '"';
    used_ += static_cast<std::size_t>(end - out);
    return true;
  }
  const std::optional<std::string> plain = Utf16ToUtf8Strict(text);
  Quoted(plain.value_or(std::string()));
  return true;
}

JsonText JsonWriter::Finish() {
  JsonText result;
  if (!failed_ && buffer_ != nullptr) {
    if (capacity_ - used_ > kSpareBytesKept) {
      // Cutting a block shorter keeps it where it is; should the allocator
      // refuse, the longer block is kept.
      if (void* cut = std::realloc(buffer_.get(), used_ == 0 ? 1 : used_)) {
        (void)buffer_.release();
        buffer_.reset(static_cast<char*>(cut));
      }
    }
    result = JsonText(std::move(buffer_), used_);
  }
  buffer_.reset();
  capacity_ = 0;
  used_ = 0;
  needComma_ = false;
  failed_ = false;
  return result;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = NextSpecial(utf8, 0); i < utf8.size(); i = NextSpecial(utf8, run)) {
    out.append(utf8.data() + run, i - run);
    char escaped[kMaxEscapedBytes];
    out.append(escaped, EscapeByte(static_cast<unsigned char>(utf8[i]), escaped));
    run = i + 1;
  }
  out.append(utf8.data() + run, utf8.size() - run);
  out += '"';
}

}  // namespace tsb
