// Bounded narrow formatting and the wide formatting engine.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace tsb {
namespace {

/// The narrow engine's result and the C library's for the same call, with
/// a small buffer so that long results go through the spill string.
struct NarrowPair {
  std::string ours;
  std::string library;
};

__attribute__((format(gnu_printf, 1, 2))) NarrowPair FormatBoth(const char* format, ...) {
  NarrowPair pair;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char buffer[16];
  std::string spill;
  std::string_view text;
  EXPECT_TRUE(FormatNarrowV(buffer, sizeof buffer, spill, text, format, args));
  pair.ours.assign(text);
  char library[512];
  std::vsnprintf(library, sizeof library, format, again);
  pair.library = library;
  va_end(again);
  va_end(args);
  return pair;
}

TEST(FormatTest, NarrowFormattingGivesWhatTheCLibraryGives) {
  const NarrowPair cases[] = {
      FormatBoth("[%s]request %d served in %d ms", "OnHttpRequest", 17, 3),
      FormatBoth("%d %i %u %ld %lld %llu", -12, 7, 4000000000u, -5L, -9000000000LL,
                 18446744073709551615ULL),
      FormatBoth("%5d|%-5d|%05d|%+d|% d|%-+5d|%.0d|%.3d|%8.3d", 42, 42, -42, 3, 3, 3, 0, 5, -5),
      FormatBoth("%x %X %#x %#X %o %#o %#.0o %#x", 255u, 255u, 255u, 255u, 8u, 8u, 0u, 0u),
      FormatBoth("%hd %hhu %hhd %zu %jd %td", 70000, 300, 200, std::size_t{5}, intmax_t{-1},
                 ptrdiff_t{-7}),
      FormatBoth("%.2s|%*d|%-*d|%.*s|%10s|%-10s|", "abcdef", 4, 7, -4, 7, 3, "xyz12", "right",
                 "left"),
      FormatBoth("%c%c|%3c|%-3c| 100%%", 'A', '\xE4', 'b', 'c'),
      FormatBoth("%s", "a text longer than the sixteen-byte buffer of the engine"),
      FormatBoth("%s \xE4\xB8\xAD %d", "\xE6\x96\x87", 1),
      FormatBoth("%p %f %5.2f %e %g", static_cast<void*>(nullptr), 1.5, 2.25, 3.0, 4.0),
      FormatBoth("%08.3f|%ls|%lc|%s", 1.0, L"wide", L'y', "after the library's directives"),
  };
  for (const NarrowPair& pair : cases) EXPECT_EQ(pair.ours, pair.library);
}

// The format is a runtime text in the test below: a literal run read from
// memory the test lays out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
/// The engine's result through a buffer of `capacity` bytes.
std::string FormatThrough(std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string buffer(capacity, '\0');
  std::string spill;
  std::string_view text;
  EXPECT_TRUE(FormatNarrowV(buffer.data(), capacity, spill, text, format, args));
  va_end(args);
  return std::string(text);
}
#pragma GCC diagnostic pop

TEST(FormatTest, RunsOfAnyLengthEndingAnywhereBeforeAPageEndArriveWhole) {
  // The engine reads literal runs and "%s" texts sixteen bytes at a time
  // where those lie in one page, and byte by byte where they would not.
  // Here texts of every length end at every place in the last bytes of a
  // page, followed by bytes that would end a run, through a buffer that
  // holds them and through one that spills.
  alignas(4096) static char pages[2 * 4096];
  for (std::size_t capacity : {std::size_t{16}, std::size_t{512}}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t gap = 1; gap <= 18; ++gap) {
        std::memset(pages, '%', sizeof pages);
        char* text = pages + 4096 - gap - length;
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        text[length] = '\0';
        const std::string expected(text);
        EXPECT_EQ(FormatThrough(capacity, "%s", text), expected) << length << " " << gap;
        EXPECT_EQ(FormatThrough(capacity, text), expected) << length << " " << gap;
        EXPECT_EQ(FormatThrough(capacity, "<%s>%d", text, 7), "<" + expected + ">7");
      }
    }
  }
}

TEST(FormatTest, BoundedCutReturnsMinusOneAndNeverOverruns) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(FormatBounded(buffer, 8, "%s-%d", "abcdef", 42), -1);
  EXPECT_STREQ(buffer, "abcdef-");
  for (std::size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
  EXPECT_EQ(FormatBounded(buffer, 8, "%d", 1234567), 7);
  EXPECT_STREQ(buffer, "1234567");
  EXPECT_EQ(FormatBounded(buffer, 0, "x"), -1);
  EXPECT_EQ(buffer[0], '1');
}

TEST(FormatTest, WideConversionsTable) {
  const char16_t* text = u"\u4E2D\u6587";
  struct Case {
    std::u16string got;
    std::u16string expected;
  };
  const Case cases[] = {
      {FormatWide(u"%s|%hs", text, "abc"), u"\u4E2D\u6587|abc"},
      {FormatWide(u"%d %i %u", -12, 7, 4000000000u), u"-12 7 4000000000"},
      {FormatWide(u"%5d|%-5d|%05d", 42, 42, -42), u"   42|42   |-0042"},
      {FormatWide(u"%x %X %#x %o", 255u, 255u, 255u, 8u), u"ff FF 0xff 10"},
      {FormatWide(u"%lld %I64d %llu", -9000000000LL, 9000000000LL, 18446744073709551615ULL),
       u"-9000000000 9000000000 18446744073709551615"},
      {FormatWide(u"%zu %+d % d", std::size_t{5}, 3, 3), u"5 +3  3"},
      {FormatWide(u"%.2s|%*d|%.3d", u"abcdef", 4, 7, 5), u"ab|   7|005"},
      {FormatWide(u"%c%c 100%%", u'\u4E2D', u'A'), u"\u4E2DA 100%"},
      {FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      {FormatWide(u"%hd %hhu", 70000, 300), u"4464 44"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatTest, FieldsAreCutWithoutSplittingSurrogatePairs) {
  char16_t field[5];
  std::memset(field, 0xFF, sizeof field);
  EXPECT_EQ(CopyToField(field, 4, FormatWide(u"%s", u"abc\U0001F3AE")), 3u);
  EXPECT_EQ(std::u16string(field), u"abc");
  EXPECT_EQ(field[4], char16_t{0xFFFF});
  EXPECT_EQ(CopyToField(field, 4, FormatWide(u"a%s", u"\U0001F3AE")), 3u);
  EXPECT_EQ(std::u16string(field), u"a\U0001F3AE");
  EXPECT_EQ(CopyToField(field, 5, std::u16string(u"ab\0cd", 5)), 2u);
  EXPECT_EQ(std::u16string(field), u"ab");
  EXPECT_EQ(CopyToField(field, 3, u"x\U0001F3AE"), 1u);
  EXPECT_EQ(std::u16string(field), u"x");
  EXPECT_EQ(CopyToField(field, 0, u"x"), 0u);
}

}  // namespace
}  // namespace tsb
