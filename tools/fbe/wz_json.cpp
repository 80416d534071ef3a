// Writing "wzgames.json" straight into one text: each value's runs of plain
// bytes are copied whole, and only the bytes JSON escapes are written one by
// one, the same escapes as RapidJSON's writer (the quotation mark, the
// backslash, \b \t \n \f \r and the other control characters as \u00XX).
// Every value is valid UTF-8 by the time it gets here (TextToUtf8 checks or
// converts each one), so it is not checked again.
#include "tools/fbe/wz_json.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace tsb::fbe {

namespace {

/// The letter of a two-character escape, or 0 for one written as \u00XX.
char ShortEscape(unsigned char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

bool IsSpecial(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

/// True when one of the eight bytes of `word` is below 0x20, the quotation
/// mark or the backslash (bytes of 0x80 and above never count).
bool HasSpecialByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto hasZero = [](std::uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  return ((word - kOnes * 0x20) & ~word & kHighs) != 0 || hasZero(word ^ (kOnes * '"')) ||
         hasZero(word ^ (kOnes * '\\'));
}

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

/// Appends `text` as a JSON string, quotes included.
void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = NextSpecial(text, 0); i < text.size(); i = NextSpecial(text, run)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + run, i - run);
    run = i + 1;
    out += '\\';
    if (const char letter = ShortEscape(c)) {
      out += letter;
    } else {
      const char code[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
      out.append(code, sizeof code);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

/// What goes before each value of a game: the separator, the key and the
/// colon (the keys need no escapes), the first one after the object's brace.
std::array<std::string, kGameKeys.size()> KeyPrefixes() {
  std::array<std::string, kGameKeys.size()> prefixes;
  for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
    prefixes[k] = std::string(k == 0 ? "\"" : ",\"") + kGameKeys[k] + "\":";
  }
  return prefixes;
}

}  // namespace

struct WzJsonWriter::State {
  std::string document = "\xEF\xBB\xBF[";
  bool first = true;
};

WzJsonWriter::WzJsonWriter() : state_(std::make_unique<State>()) {}

WzJsonWriter::~WzJsonWriter() = default;

void WzJsonWriter::AddGame(const std::array<std::string_view, kGameKeys.size()>& values) {
  std::string& out = state_->document;
  if (!state_->first) out += ',';
  out += '{';
  state_->first = false;
  static const std::array<std::string, kGameKeys.size()> prefixes = KeyPrefixes();
  for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
    out += prefixes[k];
    AppendQuoted(out, values[k]);
  }
  out += '}';
}

std::size_t WzJsonWriter::size() const {
  return state_->document.size();
}

std::string WzJsonWriter::Finish() {
  state_->document += ']';
  return std::move(state_->document);
}

}  // namespace tsb::fbe
