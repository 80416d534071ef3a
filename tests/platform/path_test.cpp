// Path text operations with Windows rules: every root form.
#include <gtest/gtest.h>

#include <string>

#include "platform/path.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::U8;

// Pins down how path text is split and joined, with tables of input and expected result. The
// functions get only text, so made-up drives and servers serve as well as real ones. ParentPath
// and RemoveFileSpec both cut the last part but differ at some roots, and JoinPath weighs the root
// of its right side where AppendPathPart is tested with plain names only.
TEST(PathTest, ParentPathTable) {
  // A root is its own parent, so a loop that climbs must stop when the result equals its input.
  // Repeated separators before the last part go together: C:\a\\b gives C:\a.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"C:\\a\\b.exe", u"C:\\a"},
      {u"C:\\b.exe", u"C:\\"},
      {u"b.exe", u""},
      {u"C:\\", u"C:\\"},
      {u"C:", u"C:"},
      {u"C:b.exe", u"C:"},
      {u"C:\\a\\\\b", u"C:\\a"},
      {u"C:/a/b", u"C:/a"},
      {u"C:\\a\\", u"C:\\a"},
      {u"\\??\\GLOBALROOT\\Device\\HarddiskVolume3\\x\\a.exe",
       u"\\??\\GLOBALROOT\\Device\\HarddiskVolume3\\x"},
      {u"\\\\server\\share\\a", u"\\\\server\\share"},
      {u"\\\\server\\share", u"\\\\server\\"},
      {u"\\\\server", u"\\\\server"},
      {u"\\\\?\\C:\\x", u"\\\\?\\C:"},
      {u"\\\\.\\pipe\\x", u"\\\\.\\pipe"},
      {u"\\a", u"\\"},
      {u"", u""},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(ParentPath(path), parent) << U8(path);
}

// One row for both joining tests: the two inputs and the exact text expected.
struct JoinCase {
  std::u16string_view left;
  std::u16string_view right;
  std::u16string_view joined;
};

TEST(PathTest, JoinPathTable) {
  // A right side with its own root or another drive replaces the left. The drive letter is
  // compared with case: C:b joins under C:\a, but c:b replaces it. A right side starting with one
  // backslash keeps only the left's drive or server.
  const JoinCase cases[] = {
      {u"C:\\a", u"config\\gameinfo.dat", u"C:\\a\\config\\gameinfo.dat"},
      {u"C:\\a\\", u"b", u"C:\\a\\b"},
      {u"C:\\a/", u"b", u"C:\\a/b"},
      {u"", u"b", u"b"},
      {u"C:\\a", u"D:\\b", u"D:\\b"},
      {u"C:\\a", u"D:b", u"D:b"},
      {u"C:\\a", u"c:b", u"c:b"},
      {u"C:\\a", u"C:b", u"C:\\a\\b"},
      {u"C:\\a", u"\\b", u"C:\\b"},
      {u"C:", u"b", u"C:b"},
      {u"C:", u"\\b", u"C:\\b"},
      {u"C:\\", u"b", u"C:\\b"},
      {u"\\\\server\\share", u"b", u"\\\\server\\share\\b"},
      {u"\\\\server", u"b", u"\\\\server\\b"},
      {u"\\\\server\\share\\x", u"\\b", u"\\\\server\\b"},
      {u"C:\\a", u"\\\\server\\share", u"\\\\server\\share"},
      {u"C:\\a", u"\\\\?\\C:\\x", u"\\\\?\\C:\\x"},
      {u"C:\\a", u"\\??\\GLOBALROOT\\Device\\x", u"\\??\\GLOBALROOT\\Device\\x"},
      {u"a", u"b", u"a\\b"},
      {u"C:\\a", u"", u"C:\\a\\"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(JoinPath(c.left, c.right), c.joined) << U8(c.left) << " + " << U8(c.right);
  }
}

TEST(PathTest, AppendPathPartTable) {
  // A bare drive gets no separator, since D:\name would mean the drive's root instead of its
  // current folder.
  const JoinCase cases[] = {
      {u"D:\\Cache", u"Quillborndepot", u"D:\\Cache\\Quillborndepot"},
      {u"D:\\Cache\\", u"Quillborndepot", u"D:\\Cache\\Quillborndepot"},
      {u"D:", u"Quillborndepot", u"D:Quillborndepot"},
      {u"", u"x", u"x"},
      {u"C:\\", u"Hearthlift.ini", u"C:\\Hearthlift.ini"},
  };
  for (const JoinCase& c : cases) EXPECT_EQ(AppendPathPart(c.left, c.right), c.joined);
}

TEST(PathTest, RemoveFileSpecTable) {
  // Differs from ParentPath for \\server\share, which loses the trailing backslash here, and for
  // \\?\C:\x, which keeps it.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"C:\\host.exe", u"C:\\"},
      {u"C:\\Hearthlift\\host.exe", u"C:\\Hearthlift"},
      {u"C:\\", u"C:\\"},
      {u"C:", u"C:"},
      {u"host.exe", u""},
      {u"\\host.exe", u"\\"},
      {u"\\\\server\\share", u"\\\\server"},
      {u"\\\\?\\C:\\x", u"\\\\?\\C:\\"},
      {u"Z:\\opt\\host\\bin\\host", u"Z:\\opt\\host\\bin"},
  };
  for (const auto& [path, result] : cases) EXPECT_EQ(RemoveFileSpec(path), result) << U8(path);
}

TEST(PathTest, FileNamePart) {
  EXPECT_EQ(FileNamePart(u"C:\\a\\dgmtool.exe"), u"dgmtool.exe");
  EXPECT_EQ(FileNamePart(u"Z:/opt/x"), u"x");
  EXPECT_EQ(FileNamePart(u"b.exe"), u"b.exe");
  // A path ending in a separator has an empty file name.
  EXPECT_EQ(FileNamePart(u"C:\\a\\"), u"");
}

}  // namespace
}  // namespace tsb
