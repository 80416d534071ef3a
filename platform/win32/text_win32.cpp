// Strict and lenient code page conversions over MultiByteToWideChar and
// WideCharToMultiByte, and the code pages in force.
#ifndef _WIN32
#error "text_win32.cpp belongs to the Win32 backend"
#endif

#include <locale.h>

#include <climits>
#include <cstddef>
#include <memory>

#include "platform/text.h"
#include "platform/utf.h"
#include "platform/win32/windows_headers.h"

namespace tsb {

namespace {

bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error != nullptr) *error = code;
  return false;
}

/// 0 and 1 stand for the machine's ANSI and OEM code pages; the flags a code
/// page accepts depend on the real number, so it is looked up first. (With a
/// UTF-8 ANSI code page the best-fit flags would be refused and the strict
/// surrogate check lost.)
UINT Resolve(std::uint32_t codePage) {
  if (codePage == kCpAnsi) return ::GetACP();
  if (codePage == kCpOem) return ::GetOEMCP();
  return codePage;
}

/// Code pages for which WideCharToMultiByte takes WC_ERR_INVALID_CHARS and
/// no used-default flag.
bool IsUnicodeCodePage(UINT codePage) {
  return codePage == kCpUtf8 || codePage == kCpGb18030;
}

}  // namespace

std::uint32_t AnsiCodePage() {
  return ::GetACP();
}

std::uint32_t FileSystemCodePage() {
  // The run-time library converts narrow file names with its locale's code
  // page when that is UTF-8; otherwise the file functions' own mode decides.
  if (___lc_codepage_func() == CP_UTF8) return kCpUtf8;
  return ::AreFileApisANSI() ? kCpAnsi : kCpOem;
}

std::optional<std::u16string> ToWide(std::uint32_t codePage, std::string_view text,
                                     std::uint32_t* error) {
  if (text.empty()) return std::u16string();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    Fail(kErrorArithmeticOverflow, error);
    return std::nullopt;
  }
  const UINT page = Resolve(codePage);
  if (page == kCpUtf8) {
    // The shared codec checks exactly what MB_ERR_INVALID_CHARS does
    // (overlong forms, encoded surrogates, nothing above U+10FFFF), faster.
    std::optional<std::u16string> wide = Utf8ToUtf16Strict(text);
    if (!wide) Fail(kErrorNoUnicodeTranslation, error);
    return wide;
  }
  const int inSize = static_cast<int>(text.size());
  int needed = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), inSize, nullptr, 0);
  if (needed <= 0) {
    Fail(::GetLastError(), error);
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  int written =
      ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), inSize, wide.data(), needed);
  if (written <= 0) {
    Fail(::GetLastError(), error);
    return std::nullopt;
  }
  return win32::FromSystem(wide.data(), static_cast<std::size_t>(written));
}

std::optional<std::string> ToNarrow(std::uint32_t codePage, std::u16string_view text,
                                    std::uint32_t* error) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    Fail(kErrorArithmeticOverflow, error);
    return std::nullopt;
  }
  const UINT page = Resolve(codePage);
  if (page == kCpUtf8) {
    // As WC_ERR_INVALID_CHARS: an unpaired surrogate is error 1113.
    std::optional<std::string> narrow = Utf16ToUtf8Strict(text);
    if (!narrow) Fail(kErrorNoUnicodeTranslation, error);
    return narrow;
  }
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int inSize = static_cast<int>(text.size());
  const bool unicode = IsUnicodeCodePage(page);
  DWORD flags = unicode ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = unicode ? nullptr : &usedDefault;

  int needed =
      ::WideCharToMultiByte(page, flags, wide, inSize, nullptr, 0, nullptr, usedDefaultOut);
  if (needed <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    // Some code pages (the ISO-2022 family, UTF-7, symbol) refuse the
    // strictness flags and the used-default check; they convert without.
    flags = 0;
    usedDefaultOut = nullptr;
    needed = ::WideCharToMultiByte(page, 0, wide, inSize, nullptr, 0, nullptr, nullptr);
  }
  if (needed <= 0) {
    Fail(::GetLastError(), error);
    return std::nullopt;
  }
  if (usedDefault) {
    Fail(kErrorNoUnicodeTranslation, error);
    return std::nullopt;
  }
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  int written = ::WideCharToMultiByte(page, flags, wide, inSize, narrow.data(), needed, nullptr,
                                      usedDefaultOut);
  if (written <= 0) {
    Fail(::GetLastError(), error);
    return std::nullopt;
  }
  if (usedDefault) {
    Fail(kErrorNoUnicodeTranslation, error);
    return std::nullopt;
  }
  narrow.resize(static_cast<std::size_t>(written));
  return narrow;
}

// WideCharToMultiByte keeps no state between calls, so the encoder only
// resolves the code page once.
struct NarrowEncoder::State {
  UINT page;
};

NarrowEncoder::NarrowEncoder(std::uint32_t codePage)
    : state_(std::make_unique<State>(State{Resolve(codePage)})) {}

NarrowEncoder::~NarrowEncoder() = default;

bool NarrowEncoder::Append(std::u16string_view text, std::string& out) {
  const std::optional<std::string> narrow = ToNarrow(state_->page, text);
  if (!narrow) return false;
  out.append(*narrow);
  return true;
}

std::u16string LenientToWide(std::uint32_t codePage, std::string_view text) {
  const UINT page = Resolve(codePage);
  // UTF-8 goes through the shared codec so that both backends replace bad
  // sequences the same way.
  if (page == kCpUtf8) return Utf8ToUtf16Lenient(text);
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::u16string();
  const int inSize = static_cast<int>(text.size());
  int needed = ::MultiByteToWideChar(page, 0, text.data(), inSize, nullptr, 0);
  if (needed <= 0) return Utf8ToUtf16Lenient(text);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  int written = ::MultiByteToWideChar(page, 0, text.data(), inSize, wide.data(), needed);
  if (written <= 0) return Utf8ToUtf16Lenient(text);
  return win32::FromSystem(wide.data(), static_cast<std::size_t>(written));
}

std::string LenientToNarrow(std::uint32_t codePage, std::u16string_view text) {
  const UINT page = Resolve(codePage);
  if (page == kCpUtf8) return Utf16ToUtf8Lenient(text);
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int inSize = static_cast<int>(text.size());
  int needed = ::WideCharToMultiByte(page, 0, wide, inSize, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return Utf16ToUtf8Lenient(text);
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  int written =
      ::WideCharToMultiByte(page, 0, wide, inSize, narrow.data(), needed, nullptr, nullptr);
  if (written <= 0) return Utf16ToUtf8Lenient(text);
  narrow.resize(static_cast<std::size_t>(written));
  return narrow;
}

}  // namespace tsb
