// The UTF-8 <-> UTF-16 codec against a plain reference codec written from
// the Unicode well-formedness table, over generated texts that mix every
// kind of character with every kind of fault, for each block kernel this
// machine can run (scalar, SSE2, AVX2).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "platform/utf_blocks.h"

namespace tsb {
namespace {

using utf_blocks::BlockCodec;
using utf_blocks::Stop;

// --- Reference codec, one code point at a time. -----------------------------

/// Length of the well-formed sequence at `i`, 0 when ill-formed; `bad` is
/// then the length of the maximal ill-formed subpart.
std::size_t ReferenceSequence(const std::string& s, std::size_t i, char32_t& cp,
                              std::size_t& bad) {
  auto at = [&](std::size_t k) -> int {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1;
  };
  const int b0 = at(0);
  bad = 1;
  if (b0 < 0x80) {
    cp = static_cast<char32_t>(b0);
    return 1;
  }
  int count = 0;
  int low = 0x80;
  int high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    count = 1;
    cp = static_cast<char32_t>(b0 & 0x1F);
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    count = 2;
    cp = static_cast<char32_t>(b0 & 0x0F);
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    count = 3;
    cp = static_cast<char32_t>(b0 & 0x07);
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k <= count; ++k) {
    const int b = at(static_cast<std::size_t>(k));
    const int lo = k == 1 ? low : 0x80;
    const int hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) {
      bad = static_cast<std::size_t>(k);
      return 0;
    }
    cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
  }
  return static_cast<std::size_t>(count + 1);
}

std::optional<std::u16string> ReferenceDecode(const std::string& s, bool lenient) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t n = ReferenceSequence(s, i, cp, bad);
    if (n == 0) {
      if (!lenient) return std::nullopt;
      out.push_back(u'\uFFFD');
      i += bad;
      continue;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<std::string> ReferenceEncode(const std::u16string& s, bool lenient) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
        ++i;
      } else if (lenient) {
        cp = 0xFFFD;
      } else {
        return std::nullopt;
      }
    }
    AppendCodePoint(out, cp);
  }
  return out;
}

// --- Generated texts. --------------------------------------------------------

/// UTF-8 built from runs of ASCII and of two-, three- and four-byte
/// characters (boundary values included); with `faults`, now and then one
/// of the ill-formed forms.
std::string GenerateUtf8(std::mt19937& random, std::size_t pieces, bool faults) {
  static const char32_t kEdges[] = {0x80,   0x7FF,  0x800,   0xFFF,   0x1000,  0xD7FF,
                                    0xE000, 0xFFFD, 0xFFFF,  0x10000, 0x3FFFF, 0x40000,
                                    0xFFFFF, 0x100000, 0x10FFFF, 0x4E2D, 0x9FA5};
  static const char* const kFaults[] = {
      "\x80",         "\xBF",          "\xC0\xAF",     "\xC1\xBF",     "\xC2",
      "\xE0\x80\x80", "\xE0\x9F\xBF",  "\xED\xA0\x80", "\xED\xBF\xBF", "\xE4\xB8",
      "\xE4",         "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
      "\xF0\x9F\x8E", "\xFE",          "\xFF",         "\xC3\xC3",     "\xE4\x41\x42"};
  std::string out;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const unsigned kind = random() % 16;
    if (faults && kind == 0) {
      out += kFaults[random() % std::size(kFaults)];
    } else if (kind < 6) {
      const std::size_t run = random() % 40;
      for (std::size_t i = 0; i < run; ++i) out.push_back(static_cast<char>(random() % 0x80));
    } else if (kind < 8) {
      AppendCodePoint(out, static_cast<char32_t>(0x80 + random() % (0x800 - 0x80)));
    } else if (kind < 13) {
      const std::size_t run = 1 + random() % 12;
      for (std::size_t i = 0; i < run; ++i) {
        auto cp = static_cast<char32_t>(0x800 + random() % (0x10000 - 0x800));
        if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x800;
        AppendCodePoint(out, cp);
      }
    } else if (kind < 14) {
      AppendCodePoint(out, static_cast<char32_t>(0x10000 + random() % (0x110000 - 0x10000)));
    } else {
      AppendCodePoint(out, kEdges[random() % std::size(kEdges)]);
    }
  }
  return out;
}

/// UTF-16 built the same way; with `faults`, now and then a lone high or
/// low surrogate.
std::u16string GenerateUtf16(std::mt19937& random, std::size_t pieces, bool faults) {
  std::u16string out;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const unsigned kind = random() % 16;
    if (faults && kind == 0) {
      out.push_back(static_cast<char16_t>((random() % 2 ? 0xD800 : 0xDC00) + random() % 0x400));
    } else if (kind < 6) {
      const std::size_t run = random() % 40;
      for (std::size_t i = 0; i < run; ++i) out.push_back(static_cast<char16_t>(random() % 0x80));
    } else if (kind < 8) {
      out.push_back(static_cast<char16_t>(0x80 + random() % (0x800 - 0x80)));
    } else if (kind < 13) {
      const std::size_t run = 1 + random() % 12;
      for (std::size_t i = 0; i < run; ++i) {
        char16_t unit = static_cast<char16_t>(0x800 + random() % (0x10000 - 0x800));
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = static_cast<char16_t>(unit - 0x800);
        out.push_back(unit);
      }
    } else if (kind < 14) {
      out.push_back(static_cast<char16_t>(0xD800 + random() % 0x400));
      out.push_back(static_cast<char16_t>(0xDC00 + random() % 0x400));
    } else {
      static const char16_t kEdges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF};
      out.push_back(kEdges[random() % std::size(kEdges)]);
    }
  }
  return out;
}

// --- The codec under each kernel. -------------------------------------------

/// Decodes with `codec` from a heap copy of exactly the text's size, so that
/// a read past the end is caught by the sanitizers.
std::optional<std::u16string> DecodeWith(const BlockCodec& codec, const std::string& text,
                                         bool lenient) {
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[text.size() + 1]);
  std::copy(text.begin(), text.end(), bytes.get());
  std::unique_ptr<char16_t[]> out(new char16_t[text.size() + 1]);
  const unsigned char* p = bytes.get();
  char16_t* o = out.get();
  const Stop stop =
      utf_blocks::DecodeUtf8(codec, lenient, p, bytes.get() + text.size(), o, out.get() + text.size());
  if (stop != Stop::kEnd) return std::nullopt;
  return std::u16string(out.get(), static_cast<std::size_t>(o - out.get()));
}

std::optional<std::string> EncodeWith(const BlockCodec& codec, const std::u16string& text,
                                      bool lenient) {
  std::unique_ptr<char16_t[]> units(new char16_t[text.size() + 1]);
  std::copy(text.begin(), text.end(), units.get());
  const std::size_t room = MaxUtf8Length(text.size());
  std::unique_ptr<char[]> out(new char[room + 1]);
  const char16_t* p = units.get();
  char* o = out.get();
  const Stop stop =
      utf_blocks::EncodeUtf8(codec, lenient, p, units.get() + text.size(), o, out.get() + room);
  if (stop != Stop::kEnd) return std::nullopt;
  return std::string(out.get(), static_cast<std::size_t>(o - out.get()));
}

class UtfCodecTest : public testing::TestWithParam<std::size_t> {
 protected:
  const BlockCodec& Codec() const { return utf_blocks::AvailableCodecs()[GetParam()]; }
};

TEST_P(UtfCodecTest, DecodesLikeTheReference) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const bool faults = round % 2 == 1;
    const std::string text = GenerateUtf8(random, 1 + random() % 24, faults);
    for (const bool lenient : {false, true}) {
      const std::optional<std::u16string> expected = ReferenceDecode(text, lenient);
      const std::optional<std::u16string> got = DecodeWith(Codec(), text, lenient);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round;
      if (expected) {
        ASSERT_EQ(*got, *expected) << "round " << round;
      }
    }
  }
}

TEST_P(UtfCodecTest, EncodesLikeTheReference) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const bool faults = round % 2 == 1;
    const std::u16string text = GenerateUtf16(random, 1 + random() % 24, faults);
    for (const bool lenient : {false, true}) {
      const std::optional<std::string> expected = ReferenceEncode(text, lenient);
      const std::optional<std::string> got = EncodeWith(Codec(), text, lenient);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round;
      if (expected) {
        ASSERT_EQ(*got, *expected) << "round " << round;
      }
    }
  }
}

TEST_P(UtfCodecTest, OneFaultAnywhereInALongTextIsFound) {
  // A well-formed text of every kind of character, with one ill-formed byte
  // put at each position in turn: the strict decoder fails every time.
  std::mt19937 random(3);
  const std::string good = GenerateUtf8(random, 40, false);
  ASSERT_TRUE(ReferenceDecode(good, false).has_value());
  for (std::size_t at = 0; at <= good.size(); ++at) {
    for (const char* fault : {"\xFF", "\x80", "\xED\xA0\x80", "\xE0\x80\xAF"}) {
      const std::string text = good.substr(0, at) + fault + good.substr(at);
      ASSERT_FALSE(DecodeWith(Codec(), text, false).has_value()) << "at " << at;
    }
  }
}

TEST_P(UtfCodecTest, DecodesEverySequenceAtEveryWindowPosition) {
  // The kernels take 32-byte windows, the last characters of a window
  // finishing in the next one. Each sequence, well-formed or not, is put at
  // every position of the first windows, after ASCII or after three-byte
  // characters of every alignment, and followed by ASCII or by more
  // three-byte characters.
  static const char* const kSequences[] = {
      "\xC3\xA9",          // two bytes
      "\xE4\xB8\xAD",      // three bytes
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x9F\x8E\xAE",  // four bytes
      "\xE0\xA0\x80",      // U+0800, the first three-byte character
      "\xE0\x9F\xBF",      // overlong three bytes
      "\xC1\xBF",          // overlong two bytes
      "\xED\x9F\xBF",      // U+D7FF, below the surrogates
      "\xED\xA0\x80",      // a surrogate
      "\xE4\xB8",          // cut short
      "\xE4",              // a lead alone
      "\x80\x80",          // continuation bytes alone
  };
  const std::string three = "\xE4\xB8\xAD";
  std::vector<std::string> before;
  for (std::size_t ascii = 0; ascii <= 40; ++ascii) before.emplace_back(ascii, 'a');
  for (std::size_t ascii = 0; ascii < 3; ++ascii) {
    for (std::size_t threes = 1; threes <= 12; ++threes) {
      std::string prefix(ascii, 'a');
      for (std::size_t i = 0; i < threes; ++i) prefix += three;
      before.push_back(prefix);
    }
  }
  for (const char* sequence : kSequences) {
    for (const std::string& prefix : before) {
      for (const std::string& filler : {std::string("bcd"), three}) {
        std::string text = prefix + sequence;
        for (std::size_t i = 0; i < 22; ++i) text += filler;
        for (const bool lenient : {false, true}) {
          ASSERT_EQ(DecodeWith(Codec(), text, lenient), ReferenceDecode(text, lenient))
              << "after " << testing::PrintToString(prefix) << ": "
              << testing::PrintToString(std::string(sequence));
        }
      }
    }
  }
}

TEST_P(UtfCodecTest, StopsWhereTheNextCharacterNoLongerFits) {
  // Decoding into less room than the text needs stops before a character,
  // never inside a surrogate pair, and never writes past the room.
  const std::string text = std::string(40, 'a') + "\xF0\x9F\x8E\xAE" + std::string(40, 'b');
  for (std::size_t room = 0; room <= 84; ++room) {
    std::vector<char16_t> out(room + 8, u'#');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    char16_t* o = out.data();
    const Stop stop = utf_blocks::DecodeUtf8(Codec(), false, p, p + text.size(), o, out.data() + room);
    const std::size_t written = static_cast<std::size_t>(o - out.data());
    const std::size_t expected = room < 40 ? room : room < 42 ? 40 : room;
    EXPECT_EQ(written, std::min<std::size_t>(expected, 82)) << "room " << room;
    EXPECT_EQ(stop, room >= 82 ? Stop::kEnd : Stop::kFull) << "room " << room;
    for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], u'#') << "room " << room;
  }
}

std::string CodecName(const testing::TestParamInfo<std::size_t>& info) {
  return utf_blocks::AvailableCodecs()[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, UtfCodecTest,
                         testing::Range<std::size_t>(0, utf_blocks::AvailableCodecs().size()),
                         CodecName);

// --- The public functions, with the chosen kernel. ---------------------------

TEST(UtfTest, PublicConversionsAgreeWithTheReference) {
  std::mt19937 random(5);
  for (int round = 0; round < 500; ++round) {
    const bool faults = round % 2 == 1;
    // Long texts too, past the stack buffer of the conversions.
    const std::size_t pieces = round % 50 == 0 ? 2000 : 1 + random() % 30;
    const std::string narrow = GenerateUtf8(random, pieces, faults);
    EXPECT_EQ(Utf8ToUtf16Strict(narrow), ReferenceDecode(narrow, false));
    EXPECT_EQ(Utf8ToUtf16Lenient(narrow), *ReferenceDecode(narrow, true));
    EXPECT_EQ(IsValidUtf8(narrow), ReferenceDecode(narrow, false).has_value());
    const std::u16string wide = GenerateUtf16(random, pieces, faults);
    EXPECT_EQ(Utf16ToUtf8Strict(wide), ReferenceEncode(wide, false));
    EXPECT_EQ(Utf16ToUtf8Lenient(wide), *ReferenceEncode(wide, true));
    std::string into(MaxUtf8Length(wide.size()), '\0');
    const std::optional<std::size_t> length = Utf16ToUtf8Into(wide, into.data());
    const std::optional<std::string> expected = ReferenceEncode(wide, false);
    ASSERT_EQ(length.has_value(), expected.has_value());
    if (length) {
      EXPECT_EQ(into.substr(0, *length), *expected);
    }
    const std::size_t lenientLength = Utf16ToUtf8LenientInto(wide, into.data());
    EXPECT_EQ(into.substr(0, lenientLength), *ReferenceEncode(wide, true));
  }
}

// Decoding into a buffer with room for the whole text, as a short field
// value is decoded (character by character, without the block drivers),
// gives the reference's text up to its first zero, and nothing for invalid
// text anywhere, also after a zero.
TEST(UtfTest, DecodingIntoABufferWithRoomAgreesWithTheReference) {
  std::mt19937 random(11);
  for (int round = 0; round < 4000; ++round) {
    const std::string narrow = GenerateUtf8(random, 1 + random() % 6, round % 2 == 1);
    const std::optional<std::u16string> expected = ReferenceDecode(narrow, false);
    for (const std::size_t capacity : {narrow.size() + 1, narrow.size() + 64}) {
      std::u16string out(capacity, u'#');
      const std::optional<std::size_t> stored = Utf8ToUtf16Into(narrow, out.data(), capacity);
      ASSERT_EQ(stored.has_value(), expected.has_value()) << testing::PrintToString(narrow);
      const std::u16string_view text =
          expected ? std::u16string_view(*expected).substr(0, expected->find(u'\0'))
                   : std::u16string_view();
      EXPECT_EQ(std::u16string_view(out).substr(0, stored.value_or(0)), text);
      EXPECT_EQ(out[stored.value_or(0)], u'\0');
    }
  }
}

// Decoding into a field gives the reference's text up to its first zero, cut
// at the field's width without splitting a pair, for texts of a word, of a
// word and one, at the longest the inline ASCII path takes and past it, with
// a zero or a byte outside ASCII at either end or inside, and for fields
// that just fit, cut them or are wider.
TEST(UtfTest, DecodingShortTextsIntoFieldsAgreesWithTheReference) {
  std::vector<std::string> texts;
  for (std::size_t n : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 100}) {
    const std::string ascii(n, 'a');
    texts.push_back(ascii);
    for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
      for (char odd : {'\0', '\x80', '\xFF'}) {
        std::string text = ascii;
        text[at] = odd;
        texts.push_back(text);
      }
    }
    texts.push_back(ascii + "\xE4\xB8\xAD");
    texts.push_back("\xF0\x9F\x98\x80" + ascii);
  }
  for (const std::string& text : texts) {
    const std::optional<std::u16string> decoded = ReferenceDecode(text, false);
    const std::u16string whole = decoded ? decoded->substr(0, decoded->find(u'\0')) : u"";
    for (std::size_t capacity : {text.size() - 1, text.size(), text.size() + 1, std::size_t{260}}) {
      if (capacity == 0) capacity = 1;
      std::size_t expected = std::min(whole.size(), capacity - 1);
      if (expected < whole.size() && expected > 0 && IsHighSurrogateUnit(whole[expected - 1])) {
        --expected;
      }
      std::vector<char16_t> out(capacity, u'x');
      const std::optional<std::size_t> stored = Utf8ToUtf16Into(text, out.data(), capacity);
      ASSERT_EQ(stored.has_value(), decoded.has_value()) << text.size() << " " << capacity;
      EXPECT_EQ(std::u16string_view(out.data(), stored.value_or(0) + 1),
                whole.substr(0, stored ? expected : 0) + u'\0')
          << text.size() << " " << capacity;
    }
  }
}

// An empty view without a data pointer (a field of no bytes) is an empty
// text; under the sanitizers a null pointer handed to the C library stops
// the run here.
TEST(UtfTest, EmptyViewWithoutDataDecodesToNothing) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  const std::optional<std::size_t> stored = Utf8ToUtf16Into(std::string_view(), out, 4);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, 0u);
  EXPECT_EQ(Utf8ToUtf16Into(std::string_view(), out, 0), std::optional<std::size_t>(0));
}

TEST(UtfTest, HelpersForAsciiAndSurrogates) {
  EXPECT_TRUE(IsAsciiText(std::string_view("plain \x7F")));
  EXPECT_FALSE(IsAsciiText(std::string_view("caf\xC3\xA9")));
  EXPECT_TRUE(IsAsciiText(std::u16string_view(u"plain")));
  EXPECT_FALSE(IsAsciiText(std::u16string_view(u"\u0080")));
  EXPECT_TRUE(IsHighSurrogateUnit(0xD800));
  EXPECT_TRUE(IsHighSurrogateUnit(0xDBFF));
  EXPECT_FALSE(IsHighSurrogateUnit(0xDC00));
  EXPECT_TRUE(IsLowSurrogateUnit(0xDFFF));
  EXPECT_FALSE(IsLowSurrogateUnit(0xE000));
  EXPECT_TRUE(IsSurrogateUnit(0xDABC));
  EXPECT_FALSE(IsSurrogateUnit(0xD7FF));
}

}  // namespace
}  // namespace tsb
