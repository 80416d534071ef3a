// printf-style formatting into bounded narrow buffers and into wide text.
//
// Narrow formatting follows the C library's printf. Wide formatting has its
// own small engine over char16_t so that it behaves the same on every
// platform: "%s" takes a wide (const char16_t*) text there.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace tsb {

/// Formats into `buffer` of `size` bytes (terminating zero included). A
/// result that does not fit is cut at the buffer's end (still zero-
/// terminated) and the call returns -1; otherwise it returns the number of
/// characters written. Never writes past `size` bytes. A size of 0 writes
/// nothing and returns -1.
int FormatBounded(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatBoundedV(char* buffer, std::size_t size, const char* format, va_list args);

/// Formats as the C library's vsnprintf does, but faster for the common
/// directives (d i u x X o c s %): into `buffer` of `capacity` bytes when the
/// result fits, else into `spill`, which has any length needed. `text` views
/// the result (without terminating zero; `buffer` is not terminated). False
/// (with `text` empty) when the format cannot be applied.
bool FormatNarrowV(char* buffer, std::size_t capacity, std::string& spill, std::string_view& text,
                   const char* format, va_list args) __attribute__((format(printf, 5, 0)));

/// Wide formatting. Understands the flags "-", "0", "+", " ", "#", a width and
/// precision (also "*"), the length modifiers h, hh, l, ll, z, j, t, I64, and
/// the conversions d i u x X o c s p %. "%s" takes const char16_t*, "%hs" a
/// narrow const char* (bytes widened one by one, meant for ASCII).
std::u16string FormatWide(const char16_t* format, ...);
std::u16string FormatWideV(const char16_t* format, va_list args);

/// Copies `text` into a fixed field of `capacity` units, cut at the first
/// zero unit and at capacity - 1 units without splitting a surrogate pair,
/// and zero-terminates it. Returns the number of units stored.
std::size_t CopyToField(char16_t* field, std::size_t capacity, std::u16string_view text);

}  // namespace tsb
