// Behaviour of the Win32 backend that only the Windows build has: drive
// letters seen by child processes, version resources of the built files,
// GUID layout, profile strings as the system reads them, and the system's
// replacements in lenient code page conversions.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;

TEST(Win32BackendTest, MappedDriveIsSeenByThisProcessAndItsChildren) {
  TempDir dir;
  dir.WriteFile(u"inside\\note.txt", "mapped drive");
  ASSERT_TRUE(MapDriveLetter(u'Q', dir.path()));

  std::string content;
  ASSERT_TRUE(ReadAll(u"Q:\\inside\\note.txt", content));
  EXPECT_EQ(content, "mapped drive");

  std::u16string command = u"cmd.exe /c type Q:\\inside\\note.txt";
  std::string output;
  std::uint32_t exitCode = 1;
  ASSERT_TRUE(RunCmd(
      command, nullptr,
      [&](const char* data, std::uint32_t size) {
        output.append(data, size);
        return true;
      },
      &exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_NE(output.find("mapped drive"), std::string::npos) << output;

  // Mapping the letter again moves it to the new folder.
  TempDir other;
  other.WriteFile(u"inside\\note.txt", "second");
  ASSERT_TRUE(MapDriveLetter(u'q', other.path()));
  ASSERT_TRUE(ReadAll(u"Q:\\inside\\note.txt", content));
  EXPECT_EQ(content, "second");
}

TEST(Win32BackendTest, DriveLetterOutsideAToYIsRefused) {
  TempDir dir;
  EXPECT_FALSE(MapDriveLetter(u'Z', dir.path()));
  EXPECT_FALSE(MapDriveLetter(u'1', dir.path()));
}

TEST(Win32BackendTest, BuiltFilesCarryTheProjectVersion) {
  const std::array<std::uint16_t, 4> expected = {TSB_VERSION_MAJOR, TSB_VERSION_MINOR,
                                                 TSB_VERSION_PATCH, TSB_VERSION_TWEAK};
  for (const std::u16string& file :
       {ProcessModuleFileName(), JoinPath(test::BinaryFolder(), u"TitleShelfBridge.dll")}) {
    auto version = FileVersionOf(file);
    ASSERT_TRUE(version.has_value()) << test::U8(file);
    EXPECT_EQ(*version, expected) << test::U8(file);
  }
  TempDir dir;
  EXPECT_FALSE(FileVersionOf(dir.WriteFile(u"plain.txt", "no resource")).has_value());
  EXPECT_FALSE(FileVersionOf(dir.Sub(u"missing.dll")).has_value());
}

TEST(Win32BackendTest, OwnModuleIsTheProgramInAStaticBuild) {
  EXPECT_EQ(OwnModuleFileName(), ProcessModuleFileName());
}

TEST(Win32BackendTest, ParseGuidGivesTheWindowsMemoryLayout) {
  struct Case {
    const char16_t* text;
    std::array<std::uint8_t, 16> bytes;
  };
  const Case cases[] = {
      {u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}",
       {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE,
        0xF0}},
      {u"{a1b2c3d4-e5f6-a7b8-c9d0-e1f2a3b4c5d6}",
       {0xD4, 0xC3, 0xB2, 0xA1, 0xF6, 0xE5, 0xB8, 0xA7, 0xC9, 0xD0, 0xE1, 0xF2, 0xA3, 0xB4, 0xC5,
        0xD6}},
  };
  for (const Case& c : cases) {
    auto parsed = ParseGuid(c.text);
    ASSERT_TRUE(parsed.has_value()) << test::U8(c.text);
    EXPECT_EQ(*parsed, c.bytes) << test::U8(c.text);
  }
  // Registry form only: no ProgIDs (which CLSIDFromString would look up), no
  // missing braces, no stray characters.
  for (const char16_t* text :
       {u"Shell.Application", u"12345678-9ABC-DEF0-1234-56789ABCDEF0",
        u"{12345678-9ABC-DEF0-1234-56789ABCDEFG}", u"{12345678-9ABC-DEF01234-56789ABCDEF0-}"}) {
    EXPECT_FALSE(ParseGuid(text).has_value()) << test::U8(text);
  }
}

TEST(Win32BackendTest, ProfileValueIsCutTo259Characters) {
  TempDir dir;
  const std::string longValue(300, 'x');
  std::u16string ini = dir.WriteFile(u"Hearthlift.ini", "[DiskCache]\r\n1=" + longValue + "\r\n");
  EXPECT_EQ(ReadProfileString(ini, u"DiskCache", u"1"), std::u16string(259, u'x'));
  EXPECT_EQ(ReadProfileString(ini, u"DiskCache", u"2"), u"");
  EXPECT_EQ(ReadProfileString(dir.Sub(u"missing.ini"), u"DiskCache", u"1"), u"");
}

// The system's own replacements: each UTF-16 unit without a mapping becomes
// the code page's default character, and a byte that the code page leaves
// undefined becomes the character the system's table gives it (FF in 936 is
// U+F8F5).
TEST(Win32BackendTest, LenientAnsiConversionsUseTheSystemReplacements) {
  EXPECT_EQ(LenientToNarrow(936, u"a\U0001F3AE\u4E2D"), "a??\xD6\xD0");
  EXPECT_EQ(LenientToWide(936, "\xD6\xD0\xFF"), u"\u4E2D\uF8F5");
}

}  // namespace
}  // namespace tsb
