// Strict text conversions between UTF-16 wide text and narrow code pages.
//
// Wide text is UTF-16 in char16_t on every platform. Narrow text is a byte
// string whose encoding the holder states. These conversions are strict: a
// byte sequence or character that the code page cannot represent exactly is
// an error, never a silently altered value. (The logger has lenient
// conversions of its own, in log/.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error_codes.h"

namespace tsb {

/// Code page numbers as Windows names them.
inline constexpr std::uint32_t kCpAnsi = 0;        ///< the machine's ANSI code page
inline constexpr std::uint32_t kCpOem = 1;         ///< the machine's OEM code page
inline constexpr std::uint32_t kCpUtf8 = 65001;
inline constexpr std::uint32_t kCpGb18030 = 54936;

/// Converts narrow text in `codePage` to wide text. Any byte sequence that is
/// not valid in the code page is an error. Returns the text, or nullopt with
/// the Windows error code in `*error` (when given). Empty in gives empty out.
std::optional<std::u16string> ToWide(std::uint32_t codePage, std::string_view text,
                                     std::uint32_t* error = nullptr);

/// Converts wide text to narrow text in `codePage`. For 65001 and 54936 an
/// unpaired surrogate is an error; for every other code page a character
/// without an exact mapping is an error with code 1113. Returns the text, or
/// nullopt with the Windows error code in `*error` (when given).
std::optional<std::string> ToNarrow(std::uint32_t codePage, std::u16string_view text,
                                    std::uint32_t* error = nullptr);

/// Converts wide texts to one code page, each as ToNarrow(codePage, text)
/// does, with what the conversion needs (the code page's number, a
/// converter) looked up once instead of for every text: for a reader that
/// converts a name per row. One object serves one thread at a time.
class NarrowEncoder {
 public:
  explicit NarrowEncoder(std::uint32_t codePage);
  ~NarrowEncoder();
  NarrowEncoder(const NarrowEncoder&) = delete;
  NarrowEncoder& operator=(const NarrowEncoder&) = delete;

  /// Appends the text's narrow form to `out`. False, with `out` as it was,
  /// where ToNarrow gives nullopt.
  bool Append(std::u16string_view text, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The code page in which wide paths become narrow ones and back: 65001 when
/// the run-time library's locale uses UTF-8, else kCpAnsi (or kCpOem when the
/// file functions were switched to OEM mode).
std::uint32_t FileSystemCodePage();

/// The number of the ANSI code page in force (936 on the cafe machines).
std::uint32_t AnsiCodePage();

/// Lenient conversions for the logger: they never fail. Invalid UTF-8 becomes
/// U+FFFD; a character the ANSI code page lacks becomes its best-fit or
/// default character.
std::u16string LenientToWide(std::uint32_t codePage, std::string_view text);
std::string LenientToNarrow(std::uint32_t codePage, std::u16string_view text);

/// Compares two ASCII texts without regard to the case of ASCII letters.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
/// True when `text` begins with `prefix`, ASCII letters compared without case.
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace tsb
