// The writer of the plug-in's JSON answers.
//
// A JsonWriter writes compact JSON straight into one growing buffer, in the
// order of the calls: no document is built and no text is copied twice.
// The buffer itself becomes the finished text (JsonText), which is sent and
// kept as it is, so a large answer is never copied whole.
// The text is what the answers have always been: keys and values in
// insertion order, no whitespace, non-ASCII characters as raw UTF-8, the
// slash not escaped, the quotation mark, the backslash and the control
// characters escaped (\b \t \n \f \r, the others as \u00XX). Wide texts are
// encoded as UTF-8 into the buffer as they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace tsb {

/// A key: a string literal, its length known at compile time. Keys are
/// written as they are (they need no escaping).
class JsonKey {
 public:
  template <std::size_t N>
  constexpr JsonKey(const char (&text)[N]) : text_(text), length_(N - 1) {}  // NOLINT

  const char* text() const { return text_; }
  std::size_t length() const { return length_; }

 private:
  const char* text_;
  std::size_t length_;
};

/// A finished JSON text: the writer's buffer, owned. Moved, never copied.
class JsonText {
 public:
  JsonText() = default;

  const char* data() const { return bytes_ != nullptr ? bytes_.get() : ""; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(data(), size_); }
  operator std::string_view() const { return view(); }  // NOLINT: used as text

  friend bool operator==(const JsonText& text, std::string_view other) {
    return text.view() == other;
  }
  friend bool operator==(const JsonText& text, const JsonText& other) {
    return text.view() == other.view();
  }
  friend std::ostream& operator<<(std::ostream& out, const JsonText& text) {
    return out << text.view();
  }

 private:
  friend class JsonWriter;
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  using Buffer = std::unique_ptr<char, Free>;
  JsonText(Buffer bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}

  Buffer bytes_;
  std::size_t size_ = 0;
};

/// Appends `utf8`, text the caller has checked is UTF-8, to `out` as a JSON
/// string, quotes included, with the escapes JsonWriter writes: runs of
/// plain bytes are copied whole, only the bytes JSON escapes one by one. For
/// a document written outside a JsonWriter (the export tool's file).
void AppendJsonString(std::string& out, std::string_view utf8);

class JsonWriter {
 public:
  /// `expectedBytes`: the room taken up front; the buffer grows past it when
  /// needed. Room taken but not written is never touched, and Finish gives
  /// back what is left of it, so an upper bound costs no more than the
  /// text.
  explicit JsonWriter(std::size_t expectedBytes = 256);

  void BeginObject() {
    Separate();
    Put('{');
    needComma_ = false;
  }
  void EndObject() {
    Put('}');
    needComma_ = true;
  }
  void BeginArray();
  void EndArray();
  /// Inside an object: the key of the next value.
  void Key(JsonKey key) {
    Separate();
    char* out = Room(key.length() + 3);
    out[0] = '"';
    std::memcpy(out + 1, key.text(), key.length());
    out[key.length() + 1] = '"';
    out[key.length() + 2] = ':';
    used_ += key.length() + 3;
    needComma_ = false;
  }
  void Int(std::int32_t value);
  /// A UTF-8 text. One that is not valid UTF-8 makes the whole result
  /// empty (see Finish).
  void Text(std::string_view utf8);
  /// A UTF-8 text when it is valid UTF-8; otherwise writes nothing and
  /// gives false (the caller then writes something else or leaves it out).
  bool TextIfValid(std::string_view utf8);
  /// A UTF-16 text, written as UTF-8. One with an unpaired surrogate has no
  /// UTF-8 form and is written as "", giving false.
  bool WideText(std::u16string_view text);

  /// The JSON text written, or the empty text when a Text() was not valid
  /// UTF-8: the buffer itself, cut to the text, without a copy. The writer
  /// is empty afterwards, with no buffer.
  JsonText Finish();

 private:
  /// Makes room for `bytes` more bytes and gives where they go.
  char* Room(std::size_t bytes) {
    if (capacity_ - used_ < bytes) Grow(bytes);
    return buffer_.get() + used_;
  }
  void Grow(std::size_t bytes);
  void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  void Put(std::string_view text);
  /// A comma before every element or member but the first.
  void Separate() {
    if (needComma_) Put(',');
  }
  /// Writes `utf8` escaped, quotes included.
  void Quoted(std::string_view utf8);

  // Not a string: growing one would zero-fill the room before it is written.
  // Taken from malloc, so that it grows and is cut to the text in place
  // where the allocator can.
  JsonText::Buffer buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  bool needComma_ = false;
  bool failed_ = false;
};

}  // namespace tsb
