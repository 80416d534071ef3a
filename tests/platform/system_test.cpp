// Profile strings, GUIDs, clocks, module names, drive letters and
// environment values.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;

// Checks the small system services together: profile files, GUID text, clocks, module files, drive
// letters and environment values. Each test stands alone, and those that need files make them in a
// temporary folder of their own. The environment and drive letter tests change state outside that
// folder. This helper encodes text as UTF-16 with its byte order mark for the profile encoding
// test.
std::string Utf16LeWithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first, to agree with the mark: U+7F13 becomes 13 7F.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST(SystemTest, ReadProfileStringTable) {
  TempDir dir;
  // Past the limit on purpose; the "long" case expects 300 characters cut to 259.
  std::string longValue(300, 'v');
  // The lines mix blanks, both kinds of quotes, an empty value and both line ends. "  [ diskcache
  // ]  " must still be found as DiskCache.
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
  // The two rows for key 1 in DiskCache and Other show that a key is looked up only within its
  // section.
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
  // No file gives the same empty text as no key.
  EXPECT_EQ(ReadProfileString(dir.Sub(u"none.ini"), u"DiskCache", u"1"), u"");
}

TEST(SystemTest, ReadProfileStringEncodings) {
  TempDir dir;
  // Two characters outside ASCII, so a file decoded with the wrong encoding would not compare
  // equal.
  const std::u16string value = u"D:\\\u7F13\u5B58";
  std::u16string utf16 = dir.WriteFile(u"utf16.ini", Utf16LeWithBom(u"[DiskCache]\r\n1=" + value));
  EXPECT_EQ(ReadProfileString(utf16, u"DiskCache", u"1"), value);
  std::u16string utf8 =
      dir.WriteFile(u"utf8.ini", "\xEF\xBB\xBF[DiskCache]\r\n1=D:\\\xE7\xBC\x93\xE5\xAD\x98\r\n");
  EXPECT_EQ(ReadProfileString(utf8, u"DiskCache", u"1"), value);
  auto ansi = ToNarrow(kCpAnsi, value);
  // ToNarrow gives no value when the code page lacks the characters, and then there is no ANSI
  // file to test.
  if (ansi) {
    std::u16string file = dir.WriteFile(u"ansi.ini", "[DiskCache]\r\n1=" + *ansi + "\r\n");
    EXPECT_EQ(ReadProfileString(file, u"DiskCache", u"1"), value);
  }
}

TEST(SystemTest, ParseGuidTable) {
  auto guid = ParseGuid(u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  ASSERT_TRUE(guid.has_value());
  // Groups one to three are reversed bytewise, 4455 to 55 44, while 8899 and the last group stay
  // as written.
  const std::array<std::uint8_t, 16> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(*guid, expected);
  EXPECT_EQ(ParseGuid(u"{00112233-4455-6677-8899-aabbccddeeff}"), expected);
  // In order: no braces, a digit too few, a letter that is not hexadecimal, a plus for a dash, a
  // dash one place early, and empty text. Three of them have the right length, so a length check
  // alone would not reject them.
  for (std::u16string_view bad :
       {u"00112233-4455-6677-8899-AABBCCDDEEFF", u"{00112233-4455-6677-8899-AABBCCDDEEF}",
        u"{00112233-4455-6677-8899-AABBCCDDEEFG}", u"{00112233+4455-6677-8899-AABBCCDDEEFF}",
        u"{0011223-34455-6677-8899-AABBCCDDEEFF}", u""}) {
    EXPECT_FALSE(ParseGuid(bad).has_value()) << test::U8(bad);
  }
}

TEST(SystemTest, ClocksAndLocalTime) {
  std::uint64_t first = TickCount64();
  // Two readings may be equal, but the later one must not be smaller.
  EXPECT_GE(TickCount64(), first);
  LocalTime now = CurrentLocalTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond < 1000);
  std::u16string text;
  ASSERT_TRUE(FormatLocalTime(CurrentUnixTime(), u"%Y-%m-%d.log", 64, text));
  // Four digits for the year, two each for month and day, two dashes and ".log" make 14
  // characters.
  EXPECT_EQ(text.size(), 14u);
  EXPECT_EQ(text.substr(10), u".log");
  // The capacity counts the terminator: 14 characters do not fit in 14, but do in 15.
  EXPECT_FALSE(FormatLocalTime(CurrentUnixTime(), u"%Y-%m-%d.log", 14, text));
  ASSERT_TRUE(FormatLocalTime(CurrentUnixTime(), u"%Y-%m-%d.log", 15, text));
  // A format without date fields gives the same text in any time zone.
  ASSERT_TRUE(FormatLocalTime(0, u"100%%", 8, text));
  EXPECT_EQ(text, u"100%");
}

TEST(SystemTest, ModuleNamesAndVersions) {
  std::u16string program = ProcessModuleFileName();
  ASSERT_FALSE(program.empty());
  // 260 is the classic Windows path limit, terminator included.
  EXPECT_LT(program.size(), 260u);
  EXPECT_TRUE(PathExists(program));
  EXPECT_TRUE(PathExists(OwnModuleFileName()));
  TempDir dir;
  // An existing file that is no module gives no version, and neither does a missing one.
  EXPECT_FALSE(FileVersionOf(dir.WriteFile(u"plain.txt", "not a module")).has_value());
  EXPECT_FALSE(FileVersionOf(dir.Sub(u"missing.dll")).has_value());
}

TEST(SystemTest, MappedDriveNamesTheFolder) {
  TempDir dir;
  // From here on, B: stands for the temporary folder.
  ASSERT_TRUE(MapDriveLetter(u'B', dir.path()));
  CreateDirectories(u"B:\\NBMSClient");
  ASSERT_TRUE(WriteAll(u"B:\\NBMSClient\\x.txt", "x", 1));
  std::string back;
  // Written through the drive letter and read through the folder, so both must name the same
  // place.
  EXPECT_TRUE(ReadAll(dir.Sub(u"NBMSClient\\x.txt"), back));
  EXPECT_EQ(back, "x");
  // Only a letter can name a drive.
  EXPECT_FALSE(MapDriveLetter(u'1', dir.path()));
}

TEST(SystemTest, EnvironmentValues) {
  SetEnvironmentValue("TSB_TEST_VALUE", "abc");
  EXPECT_EQ(GetEnvironmentValue("TSB_TEST_VALUE"), std::optional<std::string>("abc"));
  // A null value removes the variable, which then reads as absent and not as empty text.
  SetEnvironmentValue("TSB_TEST_VALUE", nullptr);
  EXPECT_FALSE(GetEnvironmentValue("TSB_TEST_VALUE").has_value());
}

}  // namespace
}  // namespace tsb
