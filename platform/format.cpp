// printf-style formatting: one small engine of our own, over char for narrow
// text (FormatNarrowV) and over char16_t for wide text (FormatWide).
//
// The C library's wide printf takes wchar_t, which is 32 bits outside
// Windows, so the wide engine here is the one place that defines what a wide
// format means on every platform. A narrow format with a directive that the
// engine does not take goes to the C library whole, and FormatBounded is the
// C library's vsnprintf with its result's bounds checked.
#include "platform/format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/utf.h"

namespace tsb {

// The va_list form passes the caller's format on; the attribute tells the
// compiler so, and callers of the variadic form are checked in the header.
int FormatBoundedV(char* buffer, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

int FormatBoundedV(char* buffer, std::size_t size, const char* format, va_list args) {
  if (buffer == nullptr || size == 0) return -1;
  int needed = std::vsnprintf(buffer, size, format, args);
  if (needed < 0) {
    buffer[0] = '\0';
    return -1;
  }
  if (static_cast<std::size_t>(needed) >= size) return -1;
  return needed;
}

int FormatBounded(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatBoundedV(buffer, size, format, args);
  va_end(args);
  return result;
}

namespace {

// va_list is an array type on some ABIs; wrapping it lets helpers take it by
// reference and advance the caller's position.
struct ArgList {
  va_list ap;
};

/// Largest width or precision taken from a format.
constexpr int kMaxFieldNumber = 100000;

template <typename Char>
constexpr const Char* kNullText = nullptr;
template <>
constexpr const char* kNullText<char> = "(null)";
template <>
constexpr const char16_t* kNullText<char16_t> = u"(null)";

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrDiff, k64 };

/// One parsed conversion directive: its flags, width, precision and length.
struct ConversionSpec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
  Length length = Length::kNone;
};

/// Output of the engine: a buffer of the caller's, moved into `spill` (and
/// continued there) once it is full.
template <typename Char>
class Sink {
 public:
  static constexpr std::size_t kShortPiece = 32;

  Sink(Char* buffer, std::size_t capacity, std::basic_string<Char>& spill)
      : buffer_(buffer), capacity_(capacity), spill_(spill) {}

  void Put(const Char* text, std::size_t count) {
    if (!spilled_ && size_ + count <= capacity_) {
      // Most pieces are a few units long, shorter than a call to the
      // library's copy takes.
      Char* out = buffer_ + size_;
      if (count <= kShortPiece) {
        for (std::size_t i = 0; i < count; ++i) out[i] = text[i];
      } else {
        std::copy(text, text + count, out);
      }
      size_ += count;
      return;
    }
    Spill();
    spill_.append(text, count);
  }
  /// Copies `text` up to its terminating zero or its first `stop` unit and
  /// returns where it stopped: a format's literal run or a "%s" text.
  const Char* PutUntil(const Char* text, Char stop) {
    const Char* rest = text;
    if constexpr (std::is_same_v<Char, char>) {
      // The C library's scans are vectorised and never read past the text's
      // terminating zero, so no byte outside the caller's text is touched.
      const char* found = stop == '\0' ? nullptr : std::strchr(text, stop);
      rest = found != nullptr ? found : text + std::strlen(text);
    } else {
      while (*rest != Char(0) && *rest != stop) ++rest;
    }
    if (rest != text) Put(text, static_cast<std::size_t>(rest - text));
    return rest;
  }
  void Put(Char unit) { Put(&unit, 1); }
  void Fill(std::size_t count, Char unit) {
    if (!spilled_ && size_ + count <= capacity_) {
      std::fill(buffer_ + size_, buffer_ + size_ + count, unit);
      size_ += count;
      return;
    }
    Spill();
    spill_.append(count, unit);
  }
  std::basic_string_view<Char> View() const {
    return spilled_ ? std::basic_string_view<Char>(spill_)
                    : std::basic_string_view<Char>(buffer_, size_);
  }

 private:
  void Spill() {
    if (spilled_) return;
    spill_.assign(buffer_, size_);
    spilled_ = true;
  }

  Char* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool spilled_ = false;
  std::basic_string<Char>& spill_;
};

/// Puts `body` (already converted) after its sign or prefix and `zeros`
/// leading zeros, padded to the width.
template <typename Char>
void PutField(Sink<Char>& out, const ConversionSpec& spec, std::basic_string_view<Char> prefix,
              std::size_t zeros, std::basic_string_view<Char> body, bool numeric) {
  const std::size_t length = prefix.size() + zeros + body.size();
  const auto width = static_cast<std::size_t>(spec.width);
  const std::size_t padding = width > length ? width - length : 0;
  if (!spec.left && !(spec.zero && numeric)) out.Fill(padding, Char(' '));
  out.Put(prefix.data(), prefix.size());
  if (!spec.left && spec.zero && numeric) out.Fill(padding, Char('0'));
  out.Fill(zeros, Char('0'));
  out.Put(body.data(), body.size());
  if (spec.left) out.Fill(padding, Char(' '));
}

template <typename Char>
void PutInteger(Sink<Char>& out, ConversionSpec spec, char conversion, std::uint64_t magnitude,
                bool negative) {
  unsigned base = 10;
  const char* digits = "0123456789abcdef";
  if (conversion == 'x' || conversion == 'p') base = 16;
  if (conversion == 'X') {
    base = 16;
    digits = "0123456789ABCDEF";
  }
  if (conversion == 'o') base = 8;
  Char buffer[24];  // 22 octal digits at most
  Char* const end = buffer + 24;
  Char* first = end;
  // Constant divisors, which the compiler turns into multiplications.
  if (base == 10) {
    for (std::uint64_t v = magnitude; v != 0; v /= 10) *--first = Char('0' + v % 10);
  } else {
    const unsigned shift = base == 16 ? 4 : 3;
    for (std::uint64_t v = magnitude; v != 0; v >>= shift) *--first = Char(digits[v & (base - 1)]);
  }
  const auto count = static_cast<std::size_t>(end - first);
  const std::size_t precision = spec.precision < 0 ? 1 : static_cast<std::size_t>(spec.precision);
  std::size_t zeros = precision > count ? precision - count : 0;
  // "#o" makes the first digit a zero.
  if (spec.alternate && conversion == 'o' && zeros == 0 && (count == 0 || *first != Char('0'))) {
    zeros = 1;
  }
  Char prefix[2];
  std::size_t prefixLength = 0;
  if (conversion == 'd' || conversion == 'i') {
    if (negative) {
      prefix[prefixLength++] = Char('-');
    } else if (spec.plus) {
      prefix[prefixLength++] = Char('+');
    } else if (spec.space) {
      prefix[prefixLength++] = Char(' ');
    }
  }
  if (spec.alternate && magnitude != 0 && (conversion == 'x' || conversion == 'X')) {
    prefix[prefixLength++] = Char('0');
    prefix[prefixLength++] = Char(conversion);
  }
  // A precision turns off zero padding, as in C.
  if (spec.precision >= 0) spec.zero = false;
  PutField<Char>(out, spec, {prefix, prefixLength}, zeros, {first, count}, true);
}

std::int64_t SignedArgument(Length length, ArgList& list) {
  switch (length) {
    case Length::kChar:
      return static_cast<signed char>(va_arg(list.ap, int));
    case Length::kShort:
      return static_cast<short>(va_arg(list.ap, int));
    case Length::kLong:
      return va_arg(list.ap, long);
    case Length::kLongLong:
    case Length::k64:
      return va_arg(list.ap, long long);
    case Length::kSize:
      return static_cast<std::int64_t>(va_arg(list.ap, std::size_t));
    case Length::kMax:
      return va_arg(list.ap, std::intmax_t);
    case Length::kPtrDiff:
      return va_arg(list.ap, std::ptrdiff_t);
    case Length::kNone:
      break;
  }
  return va_arg(list.ap, int);
}

std::uint64_t UnsignedArgument(Length length, ArgList& list) {
  switch (length) {
    case Length::kChar:
      return static_cast<unsigned char>(va_arg(list.ap, unsigned));
    case Length::kShort:
      return static_cast<unsigned short>(va_arg(list.ap, unsigned));
    case Length::kLong:
      return va_arg(list.ap, unsigned long);
    case Length::kLongLong:
    case Length::k64:
      return va_arg(list.ap, unsigned long long);
    case Length::kSize:
      return va_arg(list.ap, std::size_t);
    case Length::kMax:
      return va_arg(list.ap, std::uintmax_t);
    case Length::kPtrDiff:
      return static_cast<std::uint64_t>(va_arg(list.ap, std::ptrdiff_t));
    case Length::kNone:
      break;
  }
  return va_arg(list.ap, unsigned);
}

/// Reads a width or precision of decimal digits, kept at kMaxFieldNumber
/// at most; false when the number was larger.
template <typename Char>
bool ParseNumber(const Char*& p, int& value) {
  value = 0;
  bool fits = true;
  for (; *p >= Char('0') && *p <= Char('9'); ++p) {
    value = value * 10 + (*p - Char('0'));
    if (value > kMaxFieldNumber) {
      value = kMaxFieldNumber;
      fits = false;
    }
  }
  return fits;
}

/// The printf engine for both kinds of text. Wide (char16_t) formats follow
/// this file's own rules (see format.h), and every directive gives some
/// output. Narrow formats are meant to give exactly what the C library's
/// printf gives: the engine takes only the directives whose output the C
/// standard fixes (d i u x X o c s % with flags, width, precision and the
/// lengths hh h l ll z j t; not "%#o", where libraries differ) and returns
/// false on any other, for the caller to hand the whole format to the C
/// library.
template <typename Char>
bool FormatTo(Sink<Char>& out, const Char* format, ArgList& list) {
  constexpr bool kWide = !std::is_same_v<Char, char>;
  const Char* p = format;
  while (*p != 0) {
    if (*p != Char('%')) {
      p = out.PutUntil(p, Char('%'));
      continue;
    }
    const Char* directive = p++;
    // The bare directives, most of what is formatted, skip the general parse.
    if (*p == Char('s')) {
      ++p;
      const Char* text = va_arg(list.ap, const Char*);
      out.PutUntil(text != nullptr ? text : kNullText<Char>, Char(0));
      continue;
    }
    if (*p == Char('d') || *p == Char('u')) {
      std::uint64_t magnitude;
      bool negative = false;
      if (*p++ == Char('d')) {
        const int value = va_arg(list.ap, int);
        negative = value < 0;
        magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      } else {
        magnitude = va_arg(list.ap, unsigned);
      }
      Char digits[21];
      Char* const end = digits + 21;
      Char* first = end;
      do {
        *--first = Char('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      if (negative) *--first = Char('-');
      out.Put(first, static_cast<std::size_t>(end - first));
      continue;
    }
    ConversionSpec spec;
    for (;; ++p) {
      if (*p == Char('-')) {
        spec.left = true;
      } else if (*p == Char('0')) {
        spec.zero = true;
      } else if (*p == Char('+')) {
        spec.plus = true;
      } else if (*p == Char(' ')) {
        spec.space = true;
      } else if (*p == Char('#')) {
        spec.alternate = true;
      } else {
        break;
      }
    }
    if (*p == Char('*')) {
      spec.width = va_arg(list.ap, int);
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT32_MIN ? 0 : -spec.width;
      }
      if (spec.width > kMaxFieldNumber) {
        if (!kWide) return false;
        spec.width = kMaxFieldNumber;
      }
      ++p;
    } else if (!ParseNumber(p, spec.width) && !kWide) {
      return false;
    }
    if (*p == Char('.')) {
      ++p;
      if (*p == Char('*')) {
        spec.precision = va_arg(list.ap, int);
        if (spec.precision < 0) spec.precision = -1;
        if (spec.precision > kMaxFieldNumber) {
          if (!kWide) return false;
          spec.precision = kMaxFieldNumber;
        }
        ++p;
      } else if (!ParseNumber(p, spec.precision) && !kWide) {
        return false;
      }
    }
    bool narrowText = false;
    bool otherLength = false;
    if (*p == Char('h')) {
      ++p;
      spec.length = Length::kShort;
      narrowText = true;
      if (*p == Char('h')) {
        ++p;
        spec.length = Length::kChar;
      }
    } else if (*p == Char('l')) {
      ++p;
      spec.length = Length::kLong;
      if (*p == Char('l')) {
        ++p;
        spec.length = Length::kLongLong;
      }
    } else if (*p == Char('z')) {
      ++p;
      spec.length = Length::kSize;
    } else if (*p == Char('j')) {
      ++p;
      spec.length = Length::kMax;
    } else if (*p == Char('t')) {
      ++p;
      spec.length = Length::kPtrDiff;
    } else if (*p == Char('w')) {
      ++p;
      otherLength = true;
    } else if (*p == Char('I')) {
      otherLength = true;
      if (p[1] == Char('6') && p[2] == Char('4')) {
        p += 3;
        spec.length = Length::k64;
      } else if (p[1] == Char('3') && p[2] == Char('2')) {
        p += 3;
      } else {
        ++p;
        spec.length = Length::kSize;
      }
    }
    const Char conversion = *p;
    if (conversion == 0) {
      // A directive cut off by the end of the format is kept as text.
      if (!kWide) return false;
      out.Put(directive, static_cast<std::size_t>(p - directive));
      return true;
    }
    ++p;
    if (!kWide && otherLength) return false;
    switch (conversion) {
      case Char('d'):
      case Char('i'): {
        const std::int64_t value = SignedArgument(spec.length, list);
        const std::uint64_t magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        PutInteger(out, spec, static_cast<char>(conversion), magnitude, value < 0);
        break;
      }
      case Char('o'):
        // "%#o" of zero with a zero precision: the C libraries disagree.
        if (!kWide && spec.alternate) return false;
        [[fallthrough]];
      case Char('u'):
      case Char('x'):
      case Char('X'):
        PutInteger(out, spec, static_cast<char>(conversion), UnsignedArgument(spec.length, list),
                   false);
        break;
      case Char('p'): {
        // C leaves the form of a pointer to the library.
        if (!kWide) return false;
        auto value = reinterpret_cast<std::uintptr_t>(va_arg(list.ap, void*));
        ConversionSpec pointerSpec = spec;
        pointerSpec.precision = static_cast<int>(sizeof(void*) * 2);
        PutInteger(out, pointerSpec, 'X', value, false);
        break;
      }
      case Char('c'): {
        // C leaves a zero flag on a text conversion undefined.
        if (!kWide && (spec.zero || spec.length != Length::kNone)) return false;
        const Char unit = (!kWide || narrowText)
                              ? Char(static_cast<unsigned char>(va_arg(list.ap, int)))
                              : Char(va_arg(list.ap, int));
        PutField<Char>(out, spec, {}, 0, {&unit, 1}, false);
        break;
      }
      case Char('s'): {
        if (!kWide && (spec.zero || spec.length != Length::kNone)) return false;
        const std::size_t limit = spec.precision < 0 ? SIZE_MAX
                                                     : static_cast<std::size_t>(spec.precision);
        if (kWide && narrowText) {
          const char* text = va_arg(list.ap, const char*);
          if (text == nullptr) text = "(null)";
          std::basic_string<Char> body;
          for (std::size_t n = 0; text[n] != 0 && n < limit; ++n) {
            body.push_back(Char(static_cast<unsigned char>(text[n])));
          }
          PutField<Char>(out, spec, {}, 0, body, false);
        } else {
          const Char* text = va_arg(list.ap, const Char*);
          if (text == nullptr) text = kNullText<Char>;
          std::size_t n = 0;
          while (n < limit && text[n] != 0) ++n;
          PutField<Char>(out, spec, {}, 0, {text, n}, false);
        }
        break;
      }
      case Char('%'):
        // C defines only the bare "%%".
        if (!kWide && p != directive + 2) return false;
        out.Put(Char('%'));
        break;
      default:
        // Unknown conversions are copied as they stand.
        if (!kWide) return false;
        out.Put(directive, static_cast<std::size_t>(p - directive));
        break;
    }
  }
  return true;
}

/// Length of `text` cut to at most `limit` units without ending between the
/// two halves of a surrogate pair.
std::size_t CutLength(std::u16string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  if (n > 0 && IsHighSurrogateUnit(text[n - 1]) && IsLowSurrogateUnit(text[n])) --n;
  return n;
}

}  // namespace

std::u16string FormatWideV(const char16_t* format, va_list args) {
  std::u16string out;
  if (format == nullptr) return out;
  char16_t buffer[256];
  Sink<char16_t> sink(buffer, 256, out);
  ArgList list;
  va_copy(list.ap, args);
  FormatTo(sink, format, list);
  va_end(list.ap);
  const std::u16string_view text = sink.View();
  if (text.data() == buffer) out.assign(text);
  return out;
}

bool FormatNarrowV(char* buffer, std::size_t capacity, std::string& spill, std::string_view& text,
                   const char* format, va_list args) {
  text = {};
  if (format == nullptr) return false;
  Sink<char> sink(buffer, capacity, spill);
  ArgList list;
  va_copy(list.ap, args);
  const bool done = FormatTo(sink, format, list);
  va_end(list.ap);
  if (done) {
    text = sink.View();
    return true;
  }
  // A directive the engine leaves to the C library: the whole format goes
  // there, measured first, so there is no length limit.
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(buffer, capacity, format, again);
  va_end(again);
  if (needed < 0) return false;
  if (static_cast<std::size_t>(needed) < capacity) {
    text = std::string_view(buffer, static_cast<std::size_t>(needed));
    return true;
  }
  spill.resize(static_cast<std::size_t>(needed));
  va_copy(again, args);
  const bool ok = std::vsnprintf(spill.data(), spill.size() + 1, format, again) == needed;
  va_end(again);
  if (ok) text = spill;
  return ok;
}

std::u16string FormatWide(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatWideV(format, args);
  va_end(args);
  return out;
}

std::size_t CopyToField(char16_t* field, std::size_t capacity, std::u16string_view text) {
  if (field == nullptr || capacity == 0) return 0;
  std::size_t zero = text.find(u'\0');
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);
  std::size_t n = CutLength(text, capacity - 1);
  text.copy(field, n);
  field[n] = 0;
  return n;
}

}  // namespace tsb
