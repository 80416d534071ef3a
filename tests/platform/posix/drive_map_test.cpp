// Drive letters of the POSIX backend: a change of a drive's setting counts
// for the very next path, on every thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::TempDir;

TEST(DriveMapPosixTest, RemappedAndUnmappedDrivesCountAtOnce) {
  TempDir first;
  TempDir second;
  first.WriteFile(u"x.txt", "first");
  second.WriteFile(u"x.txt", "second");
  std::string text;
  ASSERT_TRUE(MapDriveLetter(u'Q', first.path()));
  ASSERT_TRUE(ReadAll(u"Q:\\x.txt", text));
  EXPECT_EQ(text, "first");
  ASSERT_TRUE(MapDriveLetter(u'Q', second.path()));
  ASSERT_TRUE(ReadAll(u"Q:\\x.txt", text));
  EXPECT_EQ(text, "second");
  // Another thread that translated a path before sees the change as well.
  std::thread([&] {
    std::string seen;
    EXPECT_TRUE(ReadAll(u"q:\\x.txt", seen));
    EXPECT_EQ(seen, "second");
    ASSERT_TRUE(MapDriveLetter(u'Q', first.path()));
  }).join();
  ASSERT_TRUE(ReadAll(u"Q:\\x.txt", text));
  EXPECT_EQ(text, "first");
  SetEnvironmentValue("TSB_DRIVE_Q", nullptr);
  std::uint32_t error = 0;
  EXPECT_FALSE(ReadAll(u"Q:\\x.txt", text, &error));
  EXPECT_EQ(error, 3u);
}

}  // namespace
}  // namespace tsb
