// Whole-file reads and writes, existence checks and their Windows error
// codes, folder creation, searches and the fault seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;
using test::W;

// Exercises whole-file reads and writes, existence checks, folder objects, the cleanup of
// temporary files and wildcard searches on real files, and compares the results and Windows error
// codes that callers receive. Many error variables start at an odd value, which shows whether the
// call wrote to them. Failures that a disk will not produce on demand are armed at fault points:
// ScopedFault holds one for a block, SetFaultTimes for a number of hits. A fault is not tied to a
// file, so it must be gone before the next call that is meant to succeed.
TEST(FilesTest, ReadAllResultsAndErrorCodes) {
  TempDir dir;
  dir.WriteFile(u"empty.bin", "");
  // The length is given because the content holds a zero byte, at which a plain literal would end;
  // the \r\n shows that no line-end translation takes place.
  dir.WriteFile(u"data.bin", std::string("a\0b\r\n", 5));
  dir.MakeDir(u"folder");
  struct Case {
    const char16_t* relative;
    bool ok;
    std::uint32_t error;
    std::string content;
  };
  const Case cases[] = {
      {u"empty.bin", true, 0, ""},
      {u"data.bin", true, 0, std::string("a\0b\r\n", 5)},
      {u"missing.bin", false, kErrorFileNotFound, ""},
      {u"no\\such\\folder\\x.bin", false, kErrorPathNotFound, ""},
      {u"folder", false, kErrorAccessDenied, ""},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    std::uint32_t error = 12345;
    EXPECT_EQ(ReadAll(dir.Sub(c.relative), out, &error), c.ok) << test::U8(c.relative);
    if (c.ok) {
      EXPECT_EQ(out, c.content);
      EXPECT_EQ(error, 12345u) << "the error code is written only on failure";
    } else {
      EXPECT_EQ(error, c.error) << test::U8(c.relative);
    }
    std::vector<std::uint8_t> bytes{1, 2, 3};
    // The count of bytes is the result, so an empty file gives 0 and only -1 means failure.
    EXPECT_EQ(ReadFileBytes(dir.Sub(c.relative), bytes),
              c.ok ? static_cast<std::int64_t>(c.content.size()) : -1);
    if (c.ok) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content);
    }
  }
}

TEST(FilesTest, WriteAllReplacesAndReportsMissingFolder) {
  TempDir dir;
  std::u16string file = dir.Sub(u"out.bin");
  std::uint32_t error = 99;
  ASSERT_TRUE(WriteAll(file, "long content", 12, &error));
  // Unlike ReadAll, which leaves the variable alone on success, WriteAll sets it to 0.
  EXPECT_EQ(error, 0u);
  // Shorter than what is there: a write that did not cut the file off would leave "abng content".
  ASSERT_TRUE(WriteAll(file, "ab", 2, &error));
  std::string back;
  ASSERT_TRUE(ReadAll(file, back));
  EXPECT_EQ(back, "ab");
  EXPECT_FALSE(WriteAll(dir.Sub(u"none\\out.bin"), "x", 1, &error));
  EXPECT_EQ(error, kErrorPathNotFound);
  EXPECT_FALSE(WriteAllAtomic(dir.Sub(u"none\\out.bin"), "x", 1, &error));
  EXPECT_EQ(error, kErrorPathNotFound);
}

TEST(FilesTest, AtomicWriteLeavesOnlyTheTarget) {
  TempDir dir;
  std::u16string file = dir.Sub(u"icon.png");
  ASSERT_TRUE(WriteAllAtomic(file, "old", 3));
  ASSERT_TRUE(WriteAllAtomic(file, "new!", 4));
  {
    // The fault strikes the write, before anything could replace the target, so icon.png must
    // still hold "new!" and the partial file must be gone. The block ends the fault before the
    // file is read back.
    ScopedFault fault(FaultPoint::kWriteFile, kErrorDiskFull);
    std::uint32_t error = 0;
    EXPECT_FALSE(WriteAllAtomic(file, "broken", 6, &error));
    EXPECT_EQ(error, kErrorDiskFull);
  }
  std::string back;
  ASSERT_TRUE(ReadAll(file, back));
  EXPECT_EQ(back, "new!");
  std::u16string name;
  ASSERT_TRUE(FindFirstMatch(dir.Sub(u"*"), name));
  EXPECT_EQ(name, u"icon.png");
  EXPECT_FALSE(FindFirstMatch(dir.Sub(u"*.tmp"), name));
  // Nor does a rename that fails: no file replaces a folder.
  dir.MakeDir(u"folder.png");
  std::uint32_t error = 0;
  EXPECT_FALSE(WriteAllAtomic(dir.Sub(u"folder.png"), "x", 1, &error));
  // Which code a refused rename gives is left open; it just must not be 0, which would read as
  // success.
  EXPECT_NE(error, 0u);
  EXPECT_FALSE(FindFirstMatch(dir.Sub(u"*.tmp"), name));
}

// What is already at a name is never written through: a file, a folder, a
// link to a file outside, a link whose target is missing.
TEST(FilesTest, WriteNewFileCreatesOnlyWhereNothingIsThere) {
  TempDir dir;
  const std::u16string outside = dir.WriteFile(u"outside.txt", "outside");
  dir.WriteFile(u"cache\\file.png", "older");
  dir.MakeDir(u"cache\\folder.png");
  // Where the account cannot make links, the cases of links are left out.
  const bool links = CreateFileLink(dir.Sub(u"cache\\link.png"), outside) &&
                     CreateFileLink(dir.Sub(u"cache\\dangling.png"), dir.Sub(u"nowhere.txt"));
  struct Case {
    const char16_t* name;
    bool link;
    bool ok;
  };
  const Case cases[] = {
      {u"new.png", false, true},           {u"file.png", false, false},
      {u"folder.png", false, false},       {u"link.png", true, false},
      {u"dangling.png", true, false},
  };
  for (const Case& c : cases) {
    // Without its link the name would be free and the write would succeed, so the case is skipped.
    if (c.link && !links) continue;
    const std::u16string path = JoinPath(dir.Sub(u"cache"), c.name);
    std::uint32_t error = 99;
    EXPECT_EQ(WriteNewFile(path, "fresh", 5, &error), c.ok) << test::U8(c.name);
    EXPECT_EQ(error, c.ok ? 0u : kErrorFileExists) << test::U8(c.name);
  }
  std::string back;
  ASSERT_TRUE(ReadAll(dir.Sub(u"cache\\new.png"), back));
  EXPECT_EQ(back, "fresh");
  ASSERT_TRUE(ReadAll(dir.Sub(u"cache\\file.png"), back));
  EXPECT_EQ(back, "older");
  ASSERT_TRUE(ReadAll(outside, back));
  EXPECT_EQ(back, "outside");
  // Creating a file through the dangling link would have made its target.
  EXPECT_FALSE(PathExists(dir.Sub(u"nowhere.txt")));

  // A failed write takes away the file it created.
  ScopedFault fault(FaultPoint::kWriteFile, kErrorDiskFull);
  std::uint32_t error = 0;
  EXPECT_FALSE(WriteNewFile(dir.Sub(u"cache\\half.png"), "x", 1, &error));
  EXPECT_EQ(error, kErrorDiskFull);
  EXPECT_FALSE(PathExists(dir.Sub(u"cache\\half.png")));
}

// Links to a file outside planted in the folder at the names that a process
// id and a count would give, and at the target's own name (plain files
// where the account cannot make links): the write reaches none of them and
// replaces what is at the target's name.
TEST(FilesTest, AtomicWriteNeverWritesThroughWhatIsPlantedInTheFolder) {
  TempDir dir;
  const std::u16string outside = dir.WriteFile(u"outside.txt", "outside");
  dir.MakeDir(u"cache");
  const std::u16string target = dir.Sub(u"cache\\77.png");
  // If this fails there is nothing at the target yet, and the planted names below become plain
  // files; one flag serves both, as links either work for the account or do not.
  const bool links = CreateFileLink(target, outside);
  const std::u16string pid = W(std::to_string(CurrentProcessId()));
  std::vector<std::u16string> planted;
  for (int count = 0; count < 256; ++count) {
    // For process 4242 the first name is 77.png.4242.0.tmp. The writer runs in this same process,
    // so a name built from the id and a count up to 255 would hit one of these.
    planted.push_back(target + u"." + pid + u"." + W(std::to_string(count)) + u".tmp");
    ASSERT_TRUE(links ? CreateFileLink(planted.back(), outside)
                      : WriteAll(planted.back(), "planted", 7));
  }
  ASSERT_TRUE(WriteAllAtomic(target, "icon", 4));
  std::string back;
  ASSERT_TRUE(ReadAll(target, back));
  EXPECT_EQ(back, "icon");
  ASSERT_TRUE(ReadAll(outside, back));
  EXPECT_EQ(back, "outside");
  for (const std::u16string& path : planted) {
    ASSERT_TRUE(ReadAll(path, back)) << test::U8(path);
    // Reading a planted link yields the outside text and a plain file its own seven bytes, so a
    // write to a planted name, or its reuse, shows here.
    EXPECT_EQ(back, links ? "outside" : "planted") << test::U8(path);
  }
  // The target is a file of its own now: writing it again leaves the
  // outside file alone too.
  ASSERT_TRUE(WriteAll(target, "again", 5));
  ASSERT_TRUE(ReadAll(outside, back));
  EXPECT_EQ(back, "outside");
}

TEST(FilesTest, TemporaryFileNames) {
  const std::u16string hex32 = u"0123456789abcdef0123456789abcdef";
  struct Case {
    std::u16string name;
    bool ours;
  };
  // Two forms count: a target name, a dot and exactly 32 lower-case hex digits before .tmp, or two
  // decimal numbers in place of the digits. The near misses have 31 or 33 digits, upper-case
  // letters, one number only, no target name in front, or a path separator.
  const Case cases[] = {
      {u"77.png." + hex32 + u".tmp", true},
      {u"x." + hex32 + u".tmp", true},
      {u"77.png.4242.0.tmp", true},  // the form of earlier versions
      {u"77.ico.1.123456.tmp", true},
      {u"." + hex32 + u".tmp", false},
      {u"77.png." + hex32.substr(1) + u".tmp", false},
      {u"770." + hex32 + u".tmp", true},  // the target's name may end in digits
      {u"77.png.0" + hex32 + u".tmp", false},
      {u"77.png." + hex32 + u"0.tmp", false},
      {u"77.png.0123456789ABCDEF0123456789ABCDEF.tmp", false},
      {u"77.png." + hex32 + u".TMP", false},
      {u"77.png." + hex32, false},
      {u"77.png.4242.tmp", false},
      {u".4242.0.tmp", false},
      {u"77.png.42a.0.tmp", false},
      {u"notes.tmp", false},
      {u"77.png", false},
      {u"a\\77.png." + hex32 + u".tmp", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTemporaryFileName(c.name), c.ours) << test::U8(c.name);
  }
}

TEST(FilesTest, StaleTemporaryFilesAreRemovedAndNothingElse) {
  TempDir dir;
  const std::u16string hex32 = u"00112233445566778899aabbccddeeff";
  // Its name has the form of a temporary file, but it lies in the parent folder, which the sweep
  // of cache must leave alone.
  const std::u16string outside = dir.WriteFile(u"outside.77.png.1.1.tmp", "outside");
  struct Case {
    std::u16string name;
    std::int64_t age;  ///< seconds; -1: a folder of that name, -2: a link
    bool removed;
  };
  const Case cases[] = {
      {u"77.png." + hex32 + u".tmp", 600, true},
      {u"78.png.4242.7.tmp", 600, true},
      {u"79.png." + hex32 + u".tmp", 10, false},  // young: a write may own it
      {u"notes.tmp", 600, false},
      {u"80.png", 600, false},
      {u"81.png.ffff.tmp", 600, false},
      {u"82.png." + hex32 + u".tmp", -1, false},
      {u"83.png." + hex32 + u".tmp", -2, false},
  };
  bool links = true;
  int expected = 0;
  for (const Case& c : cases) {
    const std::u16string path = dir.Sub(u"cache\\" + c.name);
    if (c.age == -1) {
      dir.MakeDir(u"cache\\" + c.name);
    } else if (c.age == -2) {
      links = CreateFileLink(path, outside);
      // The link's target is made old enough as well, so that the link is kept for being a link
      // and not for being young.
      ASSERT_TRUE(BackdateFile(outside, 600));
    } else {
      dir.WriteFile(u"cache\\" + c.name, "part");
      ASSERT_TRUE(BackdateFile(path, c.age));
    }
    if (c.removed) ++expected;
  }
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Sub(u"cache"), 300), expected);
  for (const Case& c : cases) {
    if (c.age == -2 && !links) continue;
    EXPECT_EQ(PathExists(dir.Sub(u"cache\\" + c.name)), !c.removed) << test::U8(c.name);
  }
  EXPECT_TRUE(PathExists(outside));
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Sub(u"cache"), 300), 0);
  // A folder that is missing counts as nothing to remove, not as an error.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Sub(u"missing"), 300), 0);
}

TEST(FilesTest, FaultSeamFailsTheArmedCall) {
  TempDir dir;
  std::u16string file = dir.WriteFile(u"a.bin", "abc");
  std::string out;
  std::vector<std::uint8_t> bytes;
  std::uint32_t error = 0;
  {
    // The number given here is the error that the failing call reports, unchanged.
    ScopedFault fault(FaultPoint::kReadFile, 23);
    EXPECT_FALSE(ReadAll(file, out, &error));
    EXPECT_EQ(error, 23u);
    EXPECT_EQ(ReadFileBytes(file, bytes), -1);
  }
  {
    // Opening comes before both reading and writing, so this one fault fails either call.
    ScopedFault fault(FaultPoint::kOpenFile, kErrorSharingViolation);
    EXPECT_FALSE(ReadAll(file, out, &error));
    EXPECT_EQ(error, kErrorSharingViolation);
    EXPECT_FALSE(WriteAll(file, "x", 1, &error));
    EXPECT_EQ(error, kErrorSharingViolation);
  }
  {
    ScopedFault fault(FaultPoint::kWriteFile, kErrorDiskFull);
    EXPECT_FALSE(WriteAll(file, "x", 1, &error));
    EXPECT_EQ(error, kErrorDiskFull);
  }
  EXPECT_EQ(ArmedFault(FaultPoint::kWriteFile), 0u);
  EXPECT_TRUE(ReadAll(file, out, &error));
}

TEST(FilesTest, ReadAllRefusesAFileLargerThanTheLimit) {
  TempDir dir;
  const std::u16string file = dir.WriteFile(u"ten.bin", "0123456789");
  std::string out;
  std::uint32_t error = 0;
  // The limit is inclusive: ten bytes fail at 9 and pass at 10.
  EXPECT_FALSE(ReadAll(file, out, &error, 9));
  EXPECT_EQ(error, kErrorFileTooLarge);
  ASSERT_TRUE(ReadAll(file, out, &error, 10));
  EXPECT_EQ(out, "0123456789");
}

TEST(FilesTest, FileThatChangesWhileReadIsReadAgainThenFails) {
  TempDir dir;
  const std::u16string file = dir.WriteFile(u"data.bin", "whole content");
  struct Case {
    const char* what;
    std::uint32_t changes;  // reads during which the file looks changed; 0: every read
    bool ok;
  };
  const Case cases[] = {
      {"changed during the first read", 1, true},
      {"changed during two reads", 2, true},
      {"keeps changing", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    std::uint32_t error = 0;
    // The 1 only switches the fault on; once the attempts are spent the caller sees
    // kErrorSharingViolation, not that number. With changes at 1 or 2 a later attempt finds the
    // file at rest.
    SetFaultTimes(FaultPoint::kFileChanged, 1, c.changes);
    EXPECT_EQ(ReadAll(file, out, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, "whole content");
    } else {
      EXPECT_EQ(error, kErrorSharingViolation);
    }
    // ReadAll has used up the count, so it is set again for the second reader.
    SetFaultTimes(FaultPoint::kFileChanged, 1, c.changes);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadFileBytes(file, bytes), c.ok ? 13 : -1);
    // A count of 0 never runs out, so the fault has to be switched off by hand before the next
    // case.
    SetFault(FaultPoint::kFileChanged, 0);
  }
}

TEST(FilesTest, ReadWhileUnchangedRepeatsAReadDuringWhichTheFileChanged) {
  TempDir dir;
  const std::u16string file = dir.WriteFile(u"data.bin", "first");
  FileStamp stamp;
  ASSERT_TRUE(GetFileStamp(file, stamp));
  EXPECT_EQ(stamp.size, 5u);
  EXPECT_FALSE(GetFileStamp(dir.Sub(u"missing.bin"), stamp));

  // A vendor rewriting the file during the first read only.
  int reads = 0;
  EXPECT_TRUE(ReadWhileUnchanged(file, [&] {
    // The new text is longer, 14 bytes against 5, so the stamp differs even if both writes fall on
    // the same clock tick.
    if (++reads == 1) dir.WriteFile(u"data.bin", "second, longer");
    return true;
  }));
  EXPECT_EQ(reads, 2);

  // One rewriting it during every read, a read that fails, a missing file.
  reads = 0;
  EXPECT_FALSE(ReadWhileUnchanged(file, [&] {
    // Each read leaves another length: 14 bytes become 1, then 2, and so on. The stamps before and
    // after a read therefore never agree, and the attempts run out.
    dir.WriteFile(u"data.bin", std::string(static_cast<std::size_t>(++reads), 'x'));
    return true;
  }));
  EXPECT_EQ(reads, kWholeReadAttempts);
  // A callback that reports failure fails the whole call, and a missing file does so even though
  // the callback would succeed.
  EXPECT_FALSE(ReadWhileUnchanged(file, [] { return false; }));
  EXPECT_FALSE(ReadWhileUnchanged(dir.Sub(u"missing.bin"), [] { return true; }));
}

TEST(FilesTest, PathExistsCountsMissingAsNoError) {
  TempDir dir;
  dir.WriteFile(u"a.txt", "x");
  struct Case {
    std::u16string path;
    bool exists;
  };
  const Case cases[] = {
      {dir.Sub(u"a.txt"), true},  {dir.path(), true},           {dir.path() + u"\\.\\a.txt", true},
      {dir.Sub(u"b.txt"), false}, {dir.Sub(u"x\\y\\z"), false}, {dir.Sub(u"a.txt\\inside"), false},
  };
  for (const Case& c : cases) {
    // A missing file must turn this into 0, so that callers can tell "not there" from a check that
    // failed.
    std::uint32_t error = 77;
    EXPECT_EQ(PathExists(c.path, &error), c.exists) << test::U8(c.path);
    EXPECT_EQ(error, 0u) << test::U8(c.path);
  }
}

// A folder's file gives what the free functions give for its joined path,
// from folders of every form; names that are not one file name are refused.
TEST(FilesTest, FolderFilesAreTheFilesOfTheirJoinedPaths) {
  TempDir dir;
  dir.WriteFile(u"a.txt", "a");
  dir.WriteFile(test::W("\xC3\xBC.txt"), "u");
  dir.WriteFile(u"sub\\a.txt", "s");
  ASSERT_TRUE(MapDriveLetter(u'Q', dir.path()));
  const std::u16string folders[] = {
      dir.path(), dir.path() + u"\\", dir.Sub(u"sub\\.."), dir.Sub(u"sub"),
      dir.Sub(u"missing"), u"Q:\\", u"Q:\\sub", u"no-such-relative-folder",
  };
  struct Name {
    std::u16string name;
    std::u16string_view suffix;
  };
  // The last name is half of a surrogate pair, which is not valid UTF-16; the folder must treat it
  // just as the path functions do.
  const Name names[] = {{u"a", u".txt"}, {test::W("\xC3\xBC"), u".txt"}, {u"b", u".txt"},
                        {u"a.txt", u""}, {u"\xD800", u".txt"}};
  for (const std::u16string& path : folders) {
    const FileFolder folder(path);
    for (const Name& n : names) {
      const std::u16string file = folder.FilePath(n.name, n.suffix);
      SCOPED_TRACE(test::U8(file));
      EXPECT_EQ(file, JoinPath(path, n.name + std::u16string(n.suffix)));
      std::uint32_t folderError = 77;
      // Both start at the same value, so the comparison also holds when neither call writes a
      // code.
      std::uint32_t pathError = 77;
      EXPECT_EQ(folder.Exists(n.name, n.suffix, &folderError), PathExists(file, &pathError));
      EXPECT_EQ(folderError, pathError);
      std::vector<std::uint8_t> fromFolder;
      std::vector<std::uint8_t> fromPath;
      EXPECT_EQ(folder.ReadBytes(n.name, n.suffix, fromFolder), ReadFileBytes(file, fromPath));
      EXPECT_EQ(fromFolder, fromPath);
    }
  }
  // The outcomes the comparison above stands on.
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(FileFolder(u"Q:\\sub").ReadBytes(u"a", u".txt", bytes), 1);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{'s'});
  EXPECT_TRUE(FileFolder(dir.Sub(u"sub\\..")).Exists(test::W("\xC3\xBC"), u".txt"));
  EXPECT_FALSE(FileFolder(dir.path()).Exists(u"b", u".txt"));

  const FileFolder folder(dir.path());
  // Name and suffix are judged as one text: "" with ".." and "." with "." both make "..", the
  // parent folder. The explicit length 3 keeps the zero byte inside the last name.
  const Name invalid[] = {{u"sub\\a", u".txt"}, {u"sub/a", u".txt"}, {u"Q:a", u".txt"},
                          {u".", u""},          {u"", u".."},        {u".", u"."},
                          {u"", u""},           {std::u16string(u"a\0b", 3), u""}};
  for (const Name& n : invalid) {
    std::uint32_t error = 77;
    EXPECT_FALSE(folder.Exists(n.name, n.suffix, &error));
    // A refused name looks like a missing file here: false with no error code.
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(folder.ReadBytes(n.name, n.suffix, bytes), -1);
  }
}

// A folder made before its drive was mapped elsewhere follows the new
// mapping, as a path would.
TEST(FilesTest, FolderFollowsADriveMappedAnew) {
  TempDir dir;
  dir.WriteFile(u"one\\x.txt", "1");
  dir.WriteFile(u"two\\x.txt", "2");
  ASSERT_TRUE(MapDriveLetter(u'Q', dir.Sub(u"one")));
  // Made once and used under both mappings, so it must not hold on to the directory that Q: meant
  // at first.
  const FileFolder folder(u"Q:\\");
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(folder.ReadBytes(u"x", u".txt", bytes), 1);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{'1'});
  ASSERT_TRUE(MapDriveLetter(u'Q', dir.Sub(u"two")));
  ASSERT_EQ(folder.ReadBytes(u"x", u".txt", bytes), 1);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{'2'});
}

TEST(FilesTest, CreateDirectoriesCopyAndRemove) {
  TempDir dir;
  std::u16string deep = dir.Sub(u"a\\b\\c");
  CreateDirectories(deep);
  // The second call meets folders that exist and must leave them as they are.
  CreateDirectories(deep);
  EXPECT_TRUE(PathExists(deep));
  std::u16string source = dir.WriteFile(u"a\\src.bin", "payload");
  std::u16string target = JoinPath(deep, u"dst.bin");
  // Sixteen bytes against the seven of "payload": a copy that only wrote over the start would
  // leave a tail.
  ASSERT_TRUE(WriteAll(target, "older and longer", 16));
  ASSERT_TRUE(CopyFileReplace(source, target));
  std::string back;
  ASSERT_TRUE(ReadAll(target, back));
  EXPECT_EQ(back, "payload");
  std::uint32_t error = 0;
  EXPECT_FALSE(CopyFileReplace(dir.Sub(u"nothing"), target, &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  // RemoveFile refuses a folder; RemoveTree below is the call that takes one with its contents.
  EXPECT_FALSE(RemoveFile(deep));
  EXPECT_TRUE(RemoveFile(target));
  EXPECT_FALSE(PathExists(target));
  EXPECT_TRUE(RemoveTree(dir.Sub(u"a")));
  EXPECT_FALSE(PathExists(dir.Sub(u"a")));
}

TEST(FilesTest, FindFirstMatchWildcardsWithoutCase) {
  TempDir dir;
  dir.WriteFile(u"steamapps\\appmanifest_570.acf", "x");
  dir.WriteFile(u"steamapps\\readme", "x");
  std::u16string name;
  struct Case {
    const char16_t* pattern;
    const char16_t* found;
  };
  // The name comes back as it is stored, not in the pattern's letter case. As on Windows, *.* also
  // fits a name without a dot, so read*.* finds readme. The three question marks stand for the
  // three digits of 570.
  const Case cases[] = {
      {u"steamapps\\appmanifest_*.acf", u"appmanifest_570.acf"},
      {u"steamapps\\APPMANIFEST_???.ACF", u"appmanifest_570.acf"},
      {u"steamapps\\read*.*", u"readme"},
      {u"steamapps\\appmanifest_57.acf", nullptr},
      {u"steamapps\\*.vdf", nullptr},
      {u"nothing\\*", nullptr},
  };
  for (const Case& c : cases) {
    bool found = FindFirstMatch(dir.Sub(c.pattern), name);
    EXPECT_EQ(found, c.found != nullptr) << test::U8(c.pattern);
    if (found && c.found) {
      EXPECT_EQ(name, c.found);
    }
  }
}

TEST(FilesTest, TempFolderHasNoFinalSeparator) {
  std::u16string temp = TempFolder();
  ASSERT_FALSE(temp.empty());
  // A caller can add a separator and a name without doubling the separator.
  EXPECT_NE(temp.back(), u'\\');
  EXPECT_TRUE(PathExists(temp));
}

}  // namespace
}  // namespace tsb
