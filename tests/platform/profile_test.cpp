// ReadProfileString: the profile (.ini) reader's table of lines and its
// encodings.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/byte_writer.h"

namespace tsb {
namespace {

using test::TempDir;

std::string Utf16LeWithBom(std::u16string_view text) {
  // FF FE is the byte order mark of little-endian UTF-16, by which the reader can tell the
  // encoding.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) test::PutU16(bytes, c);
  return bytes;
}

TEST(ProfileTest, ReadProfileStringTable) {
  TempDir dir;
  std::string longValue(300, 'v');
  // [Other] comes first with the same key, so a reader that ignored sections would answer "wrong".
  // The wanted section has spaces around and inside its brackets, the line after the long value
  // ends in LF alone, and the last line has no line end.
  std::u16string ini = dir.WriteFile(u"Hearthlift.ini",
                                     "; cache settings\r\n"
                                     "[Other]\r\n1=wrong\r\n"
                                     "  [ diskcache ]  \r\n"
                                     "  1  =  D:\\Cache  \r\n"
                                     "quoted=\"  spaced  \"\r\n"
                                     "single='x'\r\n"
                                     "empty=\r\n"
                                     "long=" +
                                         longValue +
                                         "\n"
                                         "[Last]\nkey=value");
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string value;
  };
  // Section and key match in any case. One pair of quotes is taken off and the spaces inside it
  // stay. The 300 characters of the long value are cut to 259. An empty value, a missing key and a
  // missing section give the same empty text, so a caller cannot tell them apart.
  const Case cases[] = {
      {u"DiskCache", u"1", u"D:\\Cache"},
      {u"DISKCACHE", u"1", u"D:\\Cache"},
      {u"DiskCache", u"QUOTED", u"  spaced  "},
      {u"DiskCache", u"single", u"x"},
      {u"DiskCache", u"empty", u""},
      {u"DiskCache", u"long", std::u16string(259, u'v')},
      {u"DiskCache", u"missing", u""},
      {u"Missing", u"1", u""},
      {u"Other", u"1", u"wrong"},
      {u"Last", u"key", u"value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProfileString(ini, c.section, c.key), c.value)
        << test::U8(c.section) << "/" << test::U8(c.key);
  }
  // A missing file gives the empty text as well.
  EXPECT_EQ(ReadProfileString(dir.Sub(u"none.ini"), u"DiskCache", u"1"), u"");
}

TEST(ProfileTest, ReadProfileStringEncodings) {
  TempDir dir;
  const std::u16string value = u"D:\\\u7F13\u5B58";
  std::u16string utf16 = dir.WriteFile(u"utf16.ini", Utf16LeWithBom(u"[DiskCache]\r\n1=" + value));
  EXPECT_EQ(ReadProfileString(utf16, u"DiskCache", u"1"), value);
  std::u16string utf8 =
      dir.WriteFile(u"utf8.ini", "\xEF\xBB\xBF[DiskCache]\r\n1=D:\\\xE7\xBC\x93\xE5\xAD\x98\r\n");
  EXPECT_EQ(ReadProfileString(utf8, u"DiskCache", u"1"), value);
  // A file without a mark is read in the ANSI code page. Where that page lacks these characters,
  // this part is left out.
  auto ansi = ToNarrow(kCpAnsi, value);
  if (ansi) {
    std::u16string file = dir.WriteFile(u"ansi.ini", "[DiskCache]\r\n1=" + *ansi + "\r\n");
    EXPECT_EQ(ReadProfileString(file, u"DiskCache", u"1"), value);
  }
}

}  // namespace
}  // namespace tsb
