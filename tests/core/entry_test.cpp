// Start-up: paths, settings, route registration, the start-up line.
#include "core/entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/dispatch.h"
#include "core/responses.h"
#include "log/daily_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "tests/core/fake_host.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::FakeHost;
using test::FakeSession;
using test::TempDir;
using test::U8;

// Checks the start-up code from its parts up to the whole: ComputePaths turns the program path and
// the configured cache folder into three paths, VersionText formats a version, and Startup puts
// paths, settings and online sources into the PluginState, registers the route and logs. The
// Startup tests use a temporary folder as the host's folder, and a configuration file has to be
// there before Startup is called.
struct PathCase {
  std::u16string_view program;
  std::u16string_view configuredCache;
  std::u16string_view hostDir;
  std::u16string_view iniPath;
  std::u16string_view cacheRoot;
};

TEST(ComputePathsTest, FollowsTheAppendRule) {
  const PathCase kCases[] = {
      {u"C:\\Host\\host.exe", u"", u"C:\\Host", u"C:\\Host\\Hearthlift.ini",
       u"C:\\Host\\Quillborndepot"},
      {u"C:\\host.exe", u"", u"C:\\", u"C:\\Hearthlift.ini", u"C:\\Quillborndepot"},
      {u"C:\\Host\\host.exe", u"D:\\Cache", u"C:\\Host", u"C:\\Host\\Hearthlift.ini",
       u"D:\\Cache\\Quillborndepot"},
      {u"C:\\Host\\host.exe", u"D:\\Cache\\", u"C:\\Host", u"C:\\Host\\Hearthlift.ini",
       u"D:\\Cache\\Quillborndepot"},
      {u"C:\\Host\\host.exe", u"D:", u"C:\\Host", u"C:\\Host\\Hearthlift.ini", u"D:Quillborndepot"},
      {u"C:\\Host\\host.exe", u"D:/Cache/", u"C:\\Host", u"C:\\Host\\Hearthlift.ini",
       u"D:/Cache/Quillborndepot"},
  };
  for (const PathCase& c : kCases) {
    Paths paths = ComputePaths(c.program, c.configuredCache);
    EXPECT_EQ(paths.hostDir, c.hostDir) << U8(c.program);
    EXPECT_EQ(paths.iniPath, c.iniPath) << U8(c.program);
    EXPECT_EQ(paths.cacheRoot, c.cacheRoot) << U8(c.configuredCache);
  }
}

TEST(VersionTextTest, JoinsFourPartsOrSaysZero) {
  EXPECT_EQ(VersionText(std::array<std::uint16_t, 4>{1, 2, 3, 4}), "1.2.3.4");
  EXPECT_EQ(VersionText(std::array<std::uint16_t, 4>{65535, 0, 10, 0}), "65535.0.10.0");
  EXPECT_EQ(VersionText(std::nullopt), "0.0.0.0");
}

TEST(StartupTest, FixesPathsRegistersTheRouteAndLogsTheStartLine) {
  TempDir dir;
  dir.WriteFile(u"Hearthlift.ini",
                "[DiskCache]\r\n1=D:\\Cache\\\r\n"
                "[TitleShelfBridge]\r\nSteamImageHost=steam.example\r\nCloudMask=0x5A\r\n");
  std::u16string program = dir.Sub(u"host.exe");
  FakeHost host;
  PluginState state;
  EXPECT_EQ(Startup(state, &host, program), 1);

  EXPECT_EQ(state.host.load(), &host);
  const StartupValues& startup = state.startup.Get();
  EXPECT_EQ(startup.paths.hostDir, dir.path());
  EXPECT_EQ(startup.paths.iniPath, dir.Sub(u"Hearthlift.ini"));
  EXPECT_EQ(startup.paths.cacheRoot, u"D:\\Cache\\Quillborndepot");
  EXPECT_EQ(startup.settings.iconUrls.steamImageHost, "steam.example");
  EXPECT_EQ(startup.settings.catalog.cloudMask, std::optional<std::uint8_t>(0x5A));
  EXPECT_NE(state.online, nullptr);

  EXPECT_EQ(host.registrations, 1);
  EXPECT_EQ(host.routeName, "TitleShelfBridge");
  EXPECT_EQ(host.routeFlags, 0);
  ASSERT_TRUE(host.route);
  FakeSession session;
  std::string url = "/TitleShelfBridge/steamtq_list";
  EXPECT_TRUE(host.route(&session, http_get, url.data(), url.size()));
  EXPECT_EQ(session.Only().body, kBodyNoVolume);

  ASSERT_TRUE(state.logger.Flush(10000));
  std::u16string logFolder = JoinPath(dir.path(), u"log\\TitleShelfBridge");
  std::u16string logName;
  ASSERT_TRUE(FindFirstMatch(JoinPath(logFolder, u"*.log"), logName));
  std::string log;
  ASSERT_TRUE(ReadAll(JoinPath(logFolder, logName), log));
  std::string expected =
      "[HearthliftInit]\xE7\xA8\x8B\xE5\xBA\x8F\xE5\x90\xAF\xE5\x8A\xA8,"
      "\xE7\x89\x88\xE6\x9C\xAC\xE5\x8F\xB7:" +
      GetOwnVersion() + " \xE5\xBC\x80\xE6\x9C\xBA\xE6\x97\xB6\xE9\x97\xB4:";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  EXPECT_NE(log.find("[p:"), std::string::npos) << log;
}

TEST(StartupTest, WithoutConfigurationTheCacheIsBesideTheHost) {
  TempDir dir;
  FakeHost host;
  PluginState state;
  EXPECT_EQ(Startup(state, &host, dir.Sub(u"host.exe")), 1);
  EXPECT_EQ(state.startup.Get().paths.cacheRoot, dir.Sub(u"Quillborndepot"));
  EXPECT_EQ(state.startup.Get().settings.iconUrls.steamImageHost,
            "cdn.cloudflare.steamstatic.com");
  EXPECT_EQ(state.startup.Get().settings.catalog.cloudMask, std::nullopt);

  // A second start keeps the online sources and registers again.
  const OnlineSources* online = state.online.get();
  EXPECT_EQ(Startup(state, &host, dir.Sub(u"host.exe")), 1);
  EXPECT_EQ(state.online.get(), online);
  EXPECT_EQ(host.registrations, 2);
}

TEST(StartupTest, SecondStartPublishesNewValuesAndKeepsTheOldOnesAsTheyWere) {
  TempDir dir;
  dir.WriteFile(u"Hearthlift.ini", "[DiskCache]\r\n1=D:\\First\r\n");
  FakeHost host;
  PluginState state;
  ASSERT_EQ(Startup(state, &host, dir.Sub(u"host.exe")), 1);
  const StartupValues& first = state.startup.Get();
  ASSERT_EQ(first.paths.cacheRoot, u"D:\\First\\Quillborndepot");

  // Requests read the values while start-up runs again and again with
  // another cache folder each time. A request reads the set it took, which
  // nothing changes or frees (the race check of the concurrency program
  // sees any write to what a request reads).
  std::atomic<int> answered{0};
  std::vector<std::thread> requests;
  const struct {
    const char* url;
    int rounds;
  } kRequests[] = {{"/TitleShelfBridge/ico", 200}, {"/TitleShelfBridge/ico", 200},
                   {"/TitleShelfBridge/list", 20}};
  for (const auto& request : kRequests) {
    requests.emplace_back([&state, &answered, request] {
      const std::string url = request.url;
      for (int round = 0; round < request.rounds; ++round) {
        FakeSession session({{"id", "1"}, {"diskless", "none"}});
        OnHttpRequest(state, &session, http_get, url.data(), url.size());
        if (session.responses.size() == 1) answered.fetch_add(1);
      }
    });
  }
  for (int start = 0; start < 20; ++start) {
    dir.WriteFile(u"Hearthlift.ini",
                  "[DiskCache]\r\n1=D:\\Cache" + std::to_string(start) + "\r\n");
    EXPECT_EQ(Startup(state, &host, dir.Sub(u"host.exe")), 1);
  }
  for (std::thread& request : requests) request.join();
  EXPECT_EQ(answered.load(), 420);

  EXPECT_EQ(first.paths.cacheRoot, u"D:\\First\\Quillborndepot");
  EXPECT_EQ(state.startup.Get().paths.cacheRoot, u"D:\\Cache19\\Quillborndepot");
  EXPECT_EQ(host.registrations, 21);
}

TEST(StartupTest, NullHostStillReturnsOne) {
  TempDir dir;
  PluginState state;
  EXPECT_EQ(Startup(state, nullptr, dir.Sub(u"host.exe")), 1);
}

TEST(StartupTest, RemovesTheLogFilesOfDaysPastTheConfiguredNumber) {
  TempDir dir;
  dir.WriteFile(u"Hearthlift.ini", "[TitleShelfBridge]\r\nLogKeepDays=3\r\n");
  const std::int64_t now = CurrentUnixTime();
  std::u16string threeDaysAgo;
  std::u16string twoDaysAgo;
  ASSERT_TRUE(FormatLocalTime(now - 3 * 86400, kDayFilePattern, 260, threeDaysAgo));
  ASSERT_TRUE(FormatLocalTime(now - 2 * 86400, kDayFilePattern, 260, twoDaysAgo));
  const std::u16string old = dir.WriteFile(u"log\\TitleShelfBridge\\" + threeDaysAgo, "x\r\n");
  const std::u16string recent = dir.WriteFile(u"log\\TitleShelfBridge\\" + twoDaysAgo, "x\r\n");
  PluginState state;
  EXPECT_EQ(Startup(state, nullptr, dir.Sub(u"host.exe")), 1);
  EXPECT_FALSE(PathExists(old));
  EXPECT_TRUE(PathExists(recent));
}

}  // namespace
}  // namespace tsb
