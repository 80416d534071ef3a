// Code page conversions of the POSIX backend.
//
// Code page 65001 goes through our own UTF-8 codec; every other code page
// through iconv without transliteration, so that anything not valid in the
// code page is reported (EILSEQ/EINVAL), never altered. The ANSI code page is
// the setting TSB_ANSI_CODEPAGE (936, GBK, when unset), as on the cafe
// machines; the OEM code page follows it or TSB_OEM_CODEPAGE.
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/utf.h"

#ifdef _WIN32
#error "text_posix.cpp belongs to the POSIX backend"
#endif

namespace tsb {

namespace {

constexpr std::size_t kMaxUnits = 2147483647u;

std::uint32_t CodePageSetting(const char* name, std::uint32_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  unsigned long number = std::strtoul(value, &end, 10);
  if (end == value || *end != '\0' || number == 0 || number > 65535) return fallback;
  return static_cast<std::uint32_t>(number);
}

std::uint32_t OemCodePage() {
  std::uint32_t ansi = AnsiCodePage();
  std::uint32_t paired = ansi;
  switch (ansi) {
    case 1250:
      paired = 852;
      break;
    case 1251:
      paired = 866;
      break;
    case 1252:
      paired = 850;
      break;
    default:
      break;
  }
  return CodePageSetting("TSB_OEM_CODEPAGE", paired);
}

/// The code page number behind the pseudo numbers 0 (ANSI) and 1 (OEM).
std::uint32_t Resolve(std::uint32_t codePage) {
  if (codePage == kCpAnsi) return AnsiCodePage();
  if (codePage == kCpOem) return OemCodePage();
  return codePage;
}

std::string IconvName(std::uint32_t codePage) {
  switch (codePage) {
    case 936:
      return "GBK";
    case 54936:
      return "GB18030";
    case 1252:
      return "CP1252";
    case 65001:
      return "UTF-8";
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 950:
      return "BIG5";
    default:
      return "CP" + std::to_string(codePage);
  }
}

enum class Direction { kToWide, kToNarrow };

/// The substitute of a strict conversion, which never runs.
constexpr auto kNoSubstitute = [](const char*, std::size_t, std::string&, std::size_t&) {
  return std::size_t{0};
};

/// One iconv descriptor, closed with the object, and the buffer that its
/// narrow results are built in.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (valid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  /// Kept with the descriptor, so that a short narrow result is one small
  /// string and not an over-sized one.
  std::string scratch;

  /// Appends the strict narrow form of `text` to `out`; false, with `out`
  /// as it was, when a unit has none.
  bool AppendNarrow(std::u16string_view text, std::string& out);

  /// Converts `in`; when `lenient`, calls `substitute` for each input unit
  /// that cannot be converted. Returns false with errno's meaning otherwise.
  /// The result is appended to what `out` holds; on failure `out` keeps
  /// what it held.
  template <typename Substitute>
  bool Run(const char* in, std::size_t inSize, std::string& out, std::size_t unitSize, bool lenient,
           Substitute substitute) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    out.resize(start + inSize * 2 + 16);
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = inSize;
    std::size_t used = start;
    while (true) {
      char* outPtr = out.data() + used;
      std::size_t outLeft = out.size() - used;
      std::size_t result =
          iconv(handle_, inLeft > 0 ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
      used = out.size() - outLeft;
      if (result != static_cast<std::size_t>(-1)) {
        if (inLeft == 0) break;
        continue;
      }
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      if (!lenient) {
        out.resize(start);
        return false;
      }
      std::size_t skip = substitute(inPtr, inLeft, out, used);
      if (skip == 0 || skip > inLeft) skip = inLeft < unitSize ? inLeft : unitSize;
      inPtr += skip;
      inLeft -= skip;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
      if (inLeft == 0) break;
    }
    out.resize(used);
    return true;
  }

 private:
  iconv_t handle_;
};

/// Converters kept for reuse: opening an iconv descriptor costs far more
/// than converting a short text, and readers convert one field at a time. A
/// descriptor serves one conversion at a time, so a call borrows one (or
/// opens one) and gives it back. The pool lives as long as the library; it
/// is not kept per thread, because thread-local objects with destructors
/// keep an unloaded library mapped for as long as the thread lives.
class ConverterPool {
 public:
  std::unique_ptr<Converter> Take(std::uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = idle_.find(key);
    if (found == idle_.end() || found->second.empty()) return nullptr;
    std::unique_ptr<Converter> converter = std::move(found->second.back());
    found->second.pop_back();
    return converter;
  }
  void Give(std::uint64_t key, std::unique_ptr<Converter> converter) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& idle = idle_[key];
    // As many as were ever busy at once, up to a bound; the rest close.
    if (idle.size() < kMaxIdlePerKey) idle.push_back(std::move(converter));
  }

 private:
  static constexpr std::size_t kMaxIdlePerKey = 16;
  std::mutex mutex_;
  std::map<std::uint64_t, std::vector<std::unique_ptr<Converter>>> idle_;
};

ConverterPool& Converters() {
  static ConverterPool pool;
  return pool;
}

/// A converter between `codePage` and UTF-16LE in one direction, borrowed
/// from the pool for the life of the object.
class BorrowedConverter {
 public:
  BorrowedConverter(std::uint32_t codePage, Direction direction)
      : key_((std::uint64_t{codePage} << 1) | (direction == Direction::kToWide)),
        converter_(Converters().Take(key_)) {
    if (!converter_) {
      converter_ = direction == Direction::kToWide
                       ? std::make_unique<Converter>("UTF-16LE", IconvName(codePage))
                       : std::make_unique<Converter>(IconvName(codePage), "UTF-16LE");
    }
  }
  ~BorrowedConverter() { Converters().Give(key_, std::move(converter_)); }
  BorrowedConverter(const BorrowedConverter&) = delete;
  BorrowedConverter& operator=(const BorrowedConverter&) = delete;

  Converter& operator*() const { return *converter_; }

 private:
  std::uint64_t key_;
  std::unique_ptr<Converter> converter_;
};

/// Code pages in which every byte below 0x80 is the ASCII character.
bool IsAsciiCompatible(std::uint32_t codePage) {
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 54936:
    case 20127:
      return true;
    default:
      return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28591 && codePage <= 28605) ||
             codePage == 874;
  }
}

std::u16string FromUtf16LeBytes(const std::string& bytes) {
  std::u16string wide(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return wide;
}

std::string ToUtf16LeBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

/// The bytes of `text` as UTF-16LE: the text itself on a little-endian
/// machine, else a copy in `copy`.
std::string_view Utf16LeView(std::u16string_view text, std::string& copy) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  } else {
    copy = ToUtf16LeBytes(text);
    return copy;
  }
}

bool Converter::AppendNarrow(std::u16string_view text, std::string& out) {
  std::string copy;
  const std::string_view wideBytes = Utf16LeView(text, copy);
  return Run(wideBytes.data(), wideBytes.size(), out, 2, false, kNoSubstitute);
}

/// Whether ToNarrow converts `text` in the resolved code page without iconv
/// (NarrowWithoutIconv).
bool NarrowsWithoutIconv(std::uint32_t resolved, std::u16string_view text) {
  return resolved == kCpUtf8 || (IsAsciiCompatible(resolved) && IsAsciiText(text));
}

/// ToNarrow's result where NarrowsWithoutIconv holds: UTF-8 through the
/// shared codec, ASCII text as it is.
std::optional<std::string> NarrowWithoutIconv(std::uint32_t resolved, std::u16string_view text) {
  if (resolved == kCpUtf8) return Utf16ToUtf8Strict(text);
  std::string narrow(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) narrow[i] = static_cast<char>(text[i]);
  return narrow;
}

bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error) *error = code;
  return false;
}

}  // namespace

// The C library's wide characters are the code points as iconv holds them
// inside, so converting from them is one step instead of two.
static_assert(sizeof(wchar_t) == 4, "wide characters of the C library hold code points");
#ifndef __STDC_ISO_10646__
#error "the C library's wide characters must be ISO 10646 code points"
#endif

struct NarrowEncoder::State {
  explicit State(std::uint32_t codePage) : resolved(Resolve(codePage)) {}

  /// Appends the narrow form of `points` as iconv gives it.
  bool Convert(const wchar_t* points, std::size_t count, std::string& out) {
    return converter->Run(reinterpret_cast<const char*>(points), count * sizeof(wchar_t), out,
                          sizeof(wchar_t), false, kNoSubstitute);
  }

  std::uint32_t resolved;
  /// Opened when the first text needs iconv, kept until the end. It
  /// converts from code points ("WCHAR_T"): from UTF-16 iconv takes a step
  /// to code points first, which costs a short text more than this
  /// encoder's own pass over its units.
  std::unique_ptr<Converter> converter;
  /// The code points of the text being converted.
  std::vector<wchar_t> codePoints;
};

NarrowEncoder::NarrowEncoder(std::uint32_t codePage) : state_(std::make_unique<State>(codePage)) {}

NarrowEncoder::~NarrowEncoder() = default;

bool NarrowEncoder::Append(std::u16string_view text, std::string& out) {
  if (text.empty()) return true;
  if (text.size() > kMaxUnits) return false;
  State& state = *state_;
  if (NarrowsWithoutIconv(state.resolved, text)) {
    const std::optional<std::string> narrow = NarrowWithoutIconv(state.resolved, text);
    if (!narrow) return false;
    out.append(*narrow);
    return true;
  }
  if (!state.converter) {
    state.converter = std::make_unique<Converter>(IconvName(state.resolved), "WCHAR_T");
  }
  if (!state.converter->valid()) return false;
  // An unpaired surrogate has no narrow form, as iconv finds from UTF-16.
  std::vector<wchar_t>& codePoints = state.codePoints;
  codePoints.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (!IsSurrogateUnit(unit)) {
      codePoints.push_back(static_cast<wchar_t>(unit));
    } else if (IsHighSurrogateUnit(unit) && i + 1 < text.size() &&
               IsLowSurrogateUnit(text[i + 1])) {
      codePoints.push_back(
          static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
      ++i;
    } else {
      return false;
    }
  }
  return state.Convert(codePoints.data(), codePoints.size(), out);
}

std::uint32_t AnsiCodePage() {
  return CodePageSetting("TSB_ANSI_CODEPAGE", 936);
}

std::uint32_t FileSystemCodePage() {
  // The emulated machine follows Windows with the C run-time's default
  // locale: narrow paths are in the ANSI code page. TSB_FILESYSTEM_CODEPAGE
  // may name another one (65001 for a UTF-8 locale).
  const char* value = std::getenv("TSB_FILESYSTEM_CODEPAGE");
  if (value == nullptr || *value == '\0') return kCpAnsi;
  char* end = nullptr;
  unsigned long number = std::strtoul(value, &end, 10);
  if (end == value || *end != '\0' || number > 65535) return kCpAnsi;
  return static_cast<std::uint32_t>(number);
}

std::optional<std::u16string> ToWide(std::uint32_t codePage, std::string_view text,
                                     std::uint32_t* error) {
  if (text.empty()) return std::u16string();
  if (text.size() > kMaxUnits) {
    Fail(kErrorArithmeticOverflow, error);
    return std::nullopt;
  }
  std::uint32_t resolved = Resolve(codePage);
  if (resolved == kCpUtf8) {
    auto wide = Utf8ToUtf16Strict(text);
    if (!wide) Fail(kErrorNoUnicodeTranslation, error);
    return wide;
  }
  if (IsAsciiCompatible(resolved) && IsAsciiText(text)) {
    return std::u16string(text.begin(), text.end());
  }
  BorrowedConverter borrowed(resolved, Direction::kToWide);
  Converter& converter = *borrowed;
  if (!converter.valid()) {
    Fail(kErrorInvalidParameter, error);
    return std::nullopt;
  }
  std::string bytes;
  if (!converter.Run(text.data(), text.size(), bytes, 1, false, kNoSubstitute)) {
    Fail(kErrorNoUnicodeTranslation, error);
    return std::nullopt;
  }
  return FromUtf16LeBytes(bytes);
}

std::optional<std::string> ToNarrow(std::uint32_t codePage, std::u16string_view text,
                                    std::uint32_t* error) {
  if (text.empty()) return std::string();
  if (text.size() > kMaxUnits) {
    Fail(kErrorArithmeticOverflow, error);
    return std::nullopt;
  }
  std::uint32_t resolved = Resolve(codePage);
  if (NarrowsWithoutIconv(resolved, text)) {
    auto narrow = NarrowWithoutIconv(resolved, text);
    if (!narrow) Fail(kErrorNoUnicodeTranslation, error);
    return narrow;
  }
  BorrowedConverter borrowed(resolved, Direction::kToNarrow);
  Converter& converter = *borrowed;
  if (!converter.valid()) {
    Fail(kErrorInvalidParameter, error);
    return std::nullopt;
  }
  std::string& scratch = converter.scratch;
  scratch.clear();
  if (!converter.AppendNarrow(text, scratch)) {
    Fail(kErrorNoUnicodeTranslation, error);
    return std::nullopt;
  }
  return std::string(scratch);
}

std::u16string LenientToWide(std::uint32_t codePage, std::string_view text) {
  if (text.empty()) return {};
  std::uint32_t resolved = Resolve(codePage);
  if (resolved == kCpUtf8) return Utf8ToUtf16Lenient(text);
  BorrowedConverter borrowed(resolved, Direction::kToWide);
  Converter& converter = *borrowed;
  if (!converter.valid()) {
    // An unknown code page: keep ASCII, replace the rest.
    std::u16string wide;
    for (char c : text) {
      auto byte = static_cast<unsigned char>(c);
      wide.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : char16_t{0xFFFD});
    }
    return wide;
  }
  std::string bytes;
  converter.Run(text.data(), text.size(), bytes, 1, true,
                [](const char*, std::size_t, std::string& out, std::size_t& used) {
                  if (out.size() < used + 2) out.resize(used + 16);
                  out[used++] = static_cast<char>(0xFD);
                  out[used++] = static_cast<char>(0xFF);
                  return std::size_t{1};
                });
  return FromUtf16LeBytes(bytes);
}

std::string LenientToNarrow(std::uint32_t codePage, std::u16string_view text) {
  if (text.empty()) return {};
  std::uint32_t resolved = Resolve(codePage);
  if (resolved == kCpUtf8) return Utf16ToUtf8Lenient(text);
  BorrowedConverter borrowed(resolved, Direction::kToNarrow);
  Converter& converter = *borrowed;
  if (!converter.valid()) {
    std::string narrow;
    for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
  }
  std::string copy;
  const std::string_view wideBytes = Utf16LeView(text, copy);
  std::string narrow;
  converter.Run(
      wideBytes.data(), wideBytes.size(), narrow, 2, true,
      [](const char* in, std::size_t left, std::string& out, std::size_t& used) {
        if (out.size() < used + 1) out.resize(used + 16);
        out[used++] = '?';
        // A surrogate pair is one character: skip both halves.
        if (left >= 4) {
          const auto first = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                   (static_cast<unsigned char>(in[1]) << 8));
          const auto second = static_cast<char16_t>(static_cast<unsigned char>(in[2]) |
                                                    (static_cast<unsigned char>(in[3]) << 8));
          if (IsHighSurrogateUnit(first) && IsLowSurrogateUnit(second)) {
            return std::size_t{4};
          }
        }
        return std::size_t{2};
      });
  return narrow;
}

}  // namespace tsb
