// printf-style formatting: narrow text through the C library, wide text
// through a small engine of our own over char16_t.
//
// The C library's wide printf takes wchar_t, which is 32 bits outside
// Windows, so the wide engine here is the one place that defines what a wide
// format means on every platform.
#include "platform/format.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tsb {

// The va_list forms pass the caller's format on; the attribute tells the
// compiler so, and callers of the variadic forms are checked in the header.
int FormatBoundedV(char* buffer, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
bool FormatStringV(std::string& out, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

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

__attribute__((format(printf, 2, 0))) bool AppendFormatV(std::string& out, const char* format,
                                                         va_list args) {
  va_list probe;
  va_copy(probe, args);
  int needed = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (needed < 0) return false;
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(needed) + 1);
  int written =
      std::vsnprintf(out.data() + start, static_cast<std::size_t>(needed) + 1, format, args);
  if (written != needed) {
    out.resize(start);
    return false;
  }
  out.resize(start + static_cast<std::size_t>(needed));
  return true;
}

}  // namespace

bool FormatStringV(std::string& out, const char* format, va_list args) {
  out.clear();
  return AppendFormatV(out, format, args);
}

bool FormatString(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = FormatStringV(out, format, args);
  va_end(args);
  return ok;
}

bool AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = AppendFormatV(out, format, args);
  va_end(args);
  return ok;
}

namespace {

// va_list is an array type on some ABIs; wrapping it lets helpers take it by
// reference and advance the caller's position.
struct ArgList {
  va_list ap;
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrDiff, k64 };

struct Spec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
  Length length = Length::kNone;
};

void Pad(std::u16string& out, int count, char16_t fill) {
  if (count > 0) out.append(static_cast<std::size_t>(count), fill);
}

/// Puts `body` (already converted) with sign/prefix and padding applied.
void PutField(std::u16string& out, const Spec& spec, std::u16string_view prefix,
              std::u16string_view body, bool numeric) {
  int length = static_cast<int>(prefix.size() + body.size());
  int padding = spec.width > length ? spec.width - length : 0;
  if (spec.left) {
    out.append(prefix);
    out.append(body);
    Pad(out, padding, u' ');
  } else if (spec.zero && numeric) {
    out.append(prefix);
    Pad(out, padding, u'0');
    out.append(body);
  } else {
    Pad(out, padding, u' ');
    out.append(prefix);
    out.append(body);
  }
}

void PutInteger(std::u16string& out, Spec spec, char16_t conversion, std::uint64_t magnitude,
                bool negative) {
  unsigned base = 10;
  const char* digits = "0123456789abcdef";
  if (conversion == u'x' || conversion == u'p') base = 16;
  if (conversion == u'X') {
    base = 16;
    digits = "0123456789ABCDEF";
  }
  if (conversion == u'o') base = 8;
  char16_t buffer[32];
  int count = 0;
  for (std::uint64_t v = magnitude; v != 0; v /= base) {
    buffer[count++] = static_cast<char16_t>(digits[v % base]);
  }
  std::u16string body;
  int precision = spec.precision < 0 ? 1 : spec.precision;
  if (count < precision) body.append(static_cast<std::size_t>(precision - count), u'0');
  for (int i = count - 1; i >= 0; --i) body.push_back(buffer[i]);
  std::u16string prefix;
  bool isSigned = conversion == u'd' || conversion == u'i';
  if (isSigned) {
    if (negative) {
      prefix = u"-";
    } else if (spec.plus) {
      prefix = u"+";
    } else if (spec.space) {
      prefix = u" ";
    }
  }
  if (spec.alternate && magnitude != 0) {
    if (conversion == u'x') prefix = u"0x";
    if (conversion == u'X') prefix = u"0X";
    if (conversion == u'o' && body.front() != u'0') body.insert(body.begin(), u'0');
  }
  // A precision turns off zero padding, as in C.
  if (spec.precision >= 0) spec.zero = false;
  PutField(out, spec, prefix, body, true);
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

void FormatWideTo(std::u16string& out, const char16_t* format, ArgList& list) {
  if (format == nullptr) return;
  const char16_t* p = format;
  while (*p != 0) {
    if (*p != u'%') {
      const char16_t* start = p;
      while (*p != 0 && *p != u'%') ++p;
      out.append(start, static_cast<std::size_t>(p - start));
      continue;
    }
    const char16_t* directive = p++;
    Spec spec;
    for (;; ++p) {
      if (*p == u'-') {
        spec.left = true;
      } else if (*p == u'0') {
        spec.zero = true;
      } else if (*p == u'+') {
        spec.plus = true;
      } else if (*p == u' ') {
        spec.space = true;
      } else if (*p == u'#') {
        spec.alternate = true;
      } else {
        break;
      }
    }
    if (*p == u'*') {
      spec.width = va_arg(list.ap, int);
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT32_MIN ? 0 : -spec.width;
      }
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        if (spec.width < 100000) spec.width = spec.width * 10 + (*p - u'0');
        ++p;
      }
    }
    if (*p == u'.') {
      ++p;
      spec.precision = 0;
      if (*p == u'*') {
        spec.precision = va_arg(list.ap, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          if (spec.precision < 100000) spec.precision = spec.precision * 10 + (*p - u'0');
          ++p;
        }
      }
    }
    bool narrowText = false;
    if (*p == u'h') {
      ++p;
      spec.length = Length::kShort;
      narrowText = true;
      if (*p == u'h') {
        ++p;
        spec.length = Length::kChar;
      }
    } else if (*p == u'l') {
      ++p;
      spec.length = Length::kLong;
      if (*p == u'l') {
        ++p;
        spec.length = Length::kLongLong;
      }
    } else if (*p == u'w') {
      ++p;
    } else if (*p == u'z') {
      ++p;
      spec.length = Length::kSize;
    } else if (*p == u'j') {
      ++p;
      spec.length = Length::kMax;
    } else if (*p == u't') {
      ++p;
      spec.length = Length::kPtrDiff;
    } else if (*p == u'I') {
      if (p[1] == u'6' && p[2] == u'4') {
        p += 3;
        spec.length = Length::k64;
      } else if (p[1] == u'3' && p[2] == u'2') {
        p += 3;
      } else {
        ++p;
        spec.length = Length::kSize;
      }
    }
    char16_t conversion = *p;
    if (conversion == 0) {
      // A directive cut off by the end of the format is kept as text.
      out.append(directive);
      return;
    }
    ++p;
    switch (conversion) {
      case u'd':
      case u'i': {
        std::int64_t value = SignedArgument(spec.length, list);
        std::uint64_t magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        PutInteger(out, spec, conversion, magnitude, value < 0);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        PutInteger(out, spec, conversion, UnsignedArgument(spec.length, list), false);
        break;
      case u'p': {
        auto value = reinterpret_cast<std::uintptr_t>(va_arg(list.ap, void*));
        Spec pointerSpec = spec;
        pointerSpec.precision = static_cast<int>(sizeof(void*) * 2);
        PutInteger(out, pointerSpec, u'X', value, false);
        break;
      }
      case u'c': {
        char16_t unit =
            narrowText ? static_cast<char16_t>(static_cast<unsigned char>(va_arg(list.ap, int)))
                       : static_cast<char16_t>(va_arg(list.ap, int));
        PutField(out, spec, {}, std::u16string_view(&unit, 1), false);
        break;
      }
      case u's': {
        std::u16string body;
        if (narrowText) {
          const char* text = va_arg(list.ap, const char*);
          if (text == nullptr) text = "(null)";
          for (std::size_t i = 0; text[i] != 0; ++i) {
            if (spec.precision >= 0 && i >= static_cast<std::size_t>(spec.precision)) break;
            body.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
          }
        } else {
          const char16_t* text = va_arg(list.ap, const char16_t*);
          if (text == nullptr) text = u"(null)";
          std::size_t n = 0;
          while (text[n] != 0 &&
                 (spec.precision < 0 || n < static_cast<std::size_t>(spec.precision))) {
            ++n;
          }
          body.assign(text, n);
        }
        PutField(out, spec, {}, body, false);
        break;
      }
      case u'%':
        out.push_back(u'%');
        break;
      default:
        // Unknown conversions are copied as they stand.
        out.append(directive, static_cast<std::size_t>(p - directive));
        break;
    }
  }
}

/// Length of `text` cut to at most `limit` units without ending between the
/// two halves of a surrogate pair.
std::size_t CutLength(std::u16string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 &&
      text[n] <= 0xDFFF) {
    --n;
  }
  return n;
}

}  // namespace

std::u16string FormatWideV(const char16_t* format, va_list args) {
  std::u16string out;
  ArgList list;
  va_copy(list.ap, args);
  FormatWideTo(out, format, list);
  va_end(list.ap);
  return out;
}

std::u16string FormatWide(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatWideV(format, args);
  va_end(args);
  return out;
}

std::size_t FormatWideInto(char16_t* field, std::size_t capacity, const char16_t* format, ...) {
  if (field == nullptr || capacity == 0) return 0;
  va_list args;
  va_start(args, format);
  std::u16string out = FormatWideV(format, args);
  va_end(args);
  return CopyToField(field, capacity, out);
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
