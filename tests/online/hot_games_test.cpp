// The hot-game page parsers, and the kept lists fetched from a loopback
// HTTPS server.
#include "online/hot_games.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "online/http_client.h"
#include "online/http_client_testing.h"
#include "platform/files.h"
#include "platform/path.h"
#include "tests/support/https_server_fixture.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using Ids = std::vector<std::string>;

// Each body is parsed on its own and the ids come back as decimal text. The return value tells
// only whether a document could be read: a document with no hot section, or with a root that is an
// array, still gives true with an empty list.
TEST(ParseIcafe8HotIdsTest, ReadsTheFirstHotSection) {
  struct Case {
    const char* name;
    std::string body;
    bool parsed;
    Ids ids;
  };
  // In the "id forms" case a text id is read as a number: leading white space is skipped and
  // reading stops at the first other character, so " 42abc" gives 42 and "abc" gives 0. Values too
  // large for 64 bits stop at 18446744073709551615, and -1 gives that same number. Fractions,
  // true, null and an entry that is not an object give 0, so an entry is never dropped. The
  // million nested brackets in the last case must not exhaust the stack.
  const Case cases[] = {
      {"string, number and missing id",
       R"({"data":[{"title":"热门游戏","details":[{"resourceId":"00123"},{"resourceId":456},{}]}]})",
       true,
       {"123", "456", "0"}},
      {"only the first hot section",
       R"({"data":[{"title":"新游","details":[{"resourceId":1}]},)"
       R"({"title":"热门游戏","details":[{"resourceId":2}]},)"
       R"({"title":"热门游戏","details":[{"resourceId":3}]}]})",
       true,
       {"2"}},
      {"data and details as objects",
       R"({"data":{"a":{"title":"x"},"b":{"title":"热门游戏","details":{"k":{"resourceId":"7"},"j":{"resourceId":8}}}}})",
       true,
       {"7", "8"}},
      {"id forms",
       R"({"data":[{"title":"热门游戏","details":[{"resourceId":" 42abc"},{"resourceId":"abc"},)"
       R"({"resourceId":"99999999999999999999"},{"resourceId":-1},{"resourceId":1.5},)"
       R"({"resourceId":true},{"resourceId":null},5,{"resourceId":18446744073709551615},)"
       R"({"resourceId":"\t\n9"},{"resourceId":"0000"}]}]})",
       true,
       {"42", "0", "18446744073709551615", "18446744073709551615", "0", "0", "0", "0",
        "18446744073709551615", "9", "0"}},
      {"first member of a name counts",
       R"({"data":[{"title":"热门游戏","title":"x","details":[{"resourceId":"1","resourceId":"2"}]}],"data":[]})",
       true,
       {"1"}},
      {"what follows the first value is ignored",
       R"({"data":[{"title":"热门游戏","details":[{"resourceId":5}]}]} trailing text)",
       true,
       {"5"}},
      {"title must match exactly",
       R"({"data":[{"title":"热门游戏 ","details":[{"resourceId":5}]}]})",
       true,
       {}},
      {"title not a string", R"({"data":[{"title":1,"details":[{"resourceId":5}]}]})", true, {}},
      {"hot section without details",
       R"({"data":[{"title":"热门游戏"},{"title":"热门游戏","details":[{"resourceId":5}]}]})",
       true,
       {}},
      {"no data", R"({"other":1})", true, {}},
      {"root not an object", "[1,2]", true, {}},
      {"not JSON", "abc", false, {}},
      {"empty body", "", false, {}},
      {"null root", "null", false, {}},
      {"cut document", R"({"data":[{"title":)", false, {}},
      {"text that is not UTF-8",
       "{\"data\":[{\"title\":\"\xC8\xC8\xC3\xC5\",\"details\":[]},"
       R"({"title":"热门游戏","details":[{"resourceId":5}]}]})",
       false,
       {}},
      {"deeply nested document", std::string(1000000, '[') + std::string(1000000, ']'), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ids ids;
    EXPECT_EQ(ParseIcafe8HotIds(c.body, ids), c.parsed);
    // The list is compared only after a successful parse; what a failed parse leaves in it is not
    // fixed by this test.
    if (c.parsed) {
      EXPECT_EQ(ids, c.ids);
    }
  }
}

TEST(ScanCloudHotIdsTest, CollectsDistinctIdsInOrder) {
  struct Case {
    const char* name;
    std::string page;
    Ids ids;
  };
  const Case cases[] = {
      {"repeated links",
       "<a href=\"cgm://gid=12&runtype=0\"></a><a href=\"cgm://gid=12&runtype=0\"></a>"
       "<a href=\"cgm://gid=7&runtype=0\"></a>",
       {"12", "7"}},
      {"link without an ampersand ends the scan", "cgm://gid=5&x cgm://gid=99", {"5"}},
      {"id runs to the next ampersand",
       "cgm://gid=5&x cgm://gid=99 cgm://gid=6&",
       {"5", "99 cgm://gid=6"}},
      {"empty id", "cgm://gid=&runtype=0", {""}},
      {"id that is not UTF-8 is left out", "cgm://gid=\xff\xfe&cgm://gid=3&", {"3"}},
      {"id holding a prefix", "cgm://gid=cgm://gid=4&", {"cgm://gid=4"}},
      {"next link searched from the ampersand", "cgm://gid=1&cgm://gid=2&", {"1", "2"}},
      {"UTF-8 id kept", "cgm://gid=游戏&", {"游戏"}},
      {"no links", "nothing here", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ids ids;
    ScanCloudHotIds(c.page, ids);
    EXPECT_EQ(ids, c.ids);
  }
}

constexpr const char* kIcafe8Path = "/api/v2/indexPage";
constexpr const char* kCloudPath = "/yunChoicenessGameNew";

class OnlineSourcesTest : public test::HttpsServerTest {
 protected:
  void SetUp() override {
    HttpsServerTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the server is used.
    if (HasFatalFailure()) return;
    // Both paths start without a page, so a test gets only the answers it sets up itself.
    server().RemovePage(kIcafe8Path);
    server().RemovePage(kCloudPath);
  }

  // Both services point at the same loopback server, so only the request path tells them apart.
  // The server's own CA bundle is needed because its certificate is not one a public authority
  // vouches for.
  OnlineOptions Options() const {
    OnlineOptions options;
    options.icafe8ServiceHost = server().Host();
    options.cloudServiceHost = server().Host();
    options.caBundle = server().CaBundle();
    return options;
  }

  // How many times the server was asked for `path` so far.
  long Requests(const char* path) {
    // The count is asked through a separate pool, so the query leaves the handles of the sources
    // under test alone.
    CurlHandlePool pool;
    pool.SetCaBundle(server().CaBundle());
    std::string body;
    HttpRequest request;
    request.body = &body;
    const std::string url = server().Url(std::string("/count?path=") + path);
    // A failed count gives -1. If the counts before and after both fail, -1 is compared with -1 +
    // 1 or more and the test still fails.
    if (HttpGet(pool, url.c_str(), request) != 200) return -1;
    return std::stol(body);
  }

  // This logger is never started, so its lines reach no file. Tests that read the log start a
  // logger of their own.
  Logger logger_;
};

TEST_F(OnlineSourcesTest, CloudListIsKeptAfterTheFirstSuccess) {
  server().SetPage(kCloudPath, "cgm://gid=12&runtype=0 cgm://gid=12&runtype=0 cgm://gid=7&a");
  OnlineSources sources(logger_, Options());
  // Tests compare the count with this starting value instead of a fixed number, so requests made
  // earlier do not matter.
  const long before = Requests(kCloudPath);
  Ids ids;
  ASSERT_TRUE(sources.GetHotGames_CLOUD(ids));
  EXPECT_EQ(ids, (Ids{"12", "7"}));

  server().SetPage(kCloudPath, "cgm://gid=1&");
  // The old entry shows that a call replaces the caller's list and does not append to it.
  Ids again = {"stale"};
  ASSERT_TRUE(sources.GetHotGames_CLOUD(again));
  EXPECT_EQ(again, (Ids{"12", "7"}));
  // Two calls cost one request: the second was answered from the kept list, although the page had
  // changed in between.
  EXPECT_EQ(Requests(kCloudPath), before + 1);
}

TEST_F(OnlineSourcesTest, Icafe8ListIsKeptAfterTheFirstSuccess) {
  server().SetPage(
      kIcafe8Path,
      R"({"data":[{"title":"热门游戏","details":[{"resourceId":"00123"},{"resourceId":456},{}]}]})");
  OnlineSources sources(logger_, Options());
  const long before = Requests(kIcafe8Path);
  Ids ids;
  ASSERT_TRUE(sources.GetHotGames_ICAFE8(ids));
  EXPECT_EQ(ids, (Ids{"123", "456", "0"}));
  // With the page gone a second fetch would get a 404, so the next call can succeed only from the
  // kept list.
  server().RemovePage(kIcafe8Path);
  Ids again;
  ASSERT_TRUE(sources.GetHotGames_ICAFE8(again));
  EXPECT_EQ(again, ids);
  EXPECT_EQ(Requests(kIcafe8Path), before + 1);
}

TEST_F(OnlineSourcesTest, FailedFetchesAreTriedAgain) {
  struct Case {
    const char* name;
    const char* path;
    std::string badPage;  // empty: no page, the server answers 404
    std::string goodPage;
  };
  const Case cases[] = {
      {"cloud 404", kCloudPath, "", "cgm://gid=3&"},
      {"cloud empty body", kCloudPath, " ", "cgm://gid=3&"},
      {"cloud without complete links", kCloudPath, "cgm://gid=3", "cgm://gid=3&"},
      {"icafe8 404", kIcafe8Path, "",
       R"({"data":[{"title":"热门游戏","details":[{"resourceId":3}]}]})"},
      {"icafe8 without a hot section", kIcafe8Path, R"({"data":[]})",
       R"({"data":[{"title":"热门游戏","details":[{"resourceId":3}]}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs new sources, because a list kept by an earlier case for the same path would
    // answer without a request.
    OnlineSources sources(logger_, Options());
    const bool cloud = std::string(c.path) == kCloudPath;
    auto get = [&](Ids& ids) {
      return cloud ? sources.GetHotGames_CLOUD(ids) : sources.GetHotGames_ICAFE8(ids);
    };
    if (c.badPage.empty()) {
      server().RemovePage(c.path);
    } else {
      server().SetPage(c.path, c.badPage == " " ? std::string() : c.badPage);
    }
    const long before = Requests(c.path);
    Ids ids;
    EXPECT_FALSE(get(ids));
    // The second failure shows that the first was not remembered; the count must rise by two.
    EXPECT_FALSE(get(ids));
    EXPECT_EQ(Requests(c.path), before + 2);
    server().SetPage(c.path, c.goodPage);
    ASSERT_TRUE(get(ids));
    EXPECT_EQ(ids, (Ids{"3"}));
  }
}

TEST_F(OnlineSourcesTest, Icafe8BodyThatIsNotJsonLogsOneLine) {
  // The folder is declared before the logger, so the logger and its writer end before the folder
  // object is destroyed.
  test::TempDir dir;
  Logger logger;
  logger.Start(dir.Sub(u"host.exe"));
  server().SetPage(kIcafe8Path, "abc");
  OnlineSources sources(logger, Options());
  const long before = Requests(kIcafe8Path);
  Ids ids;
  EXPECT_FALSE(sources.GetHotGames_ICAFE8(ids));
  const std::string text = test::LogText(logger);
  std::size_t lines = 0;
  // The search resumes one character after each hit, so a second report of the same error would be
  // counted too.
  for (std::size_t at = text.find("json parse error"); at != std::string::npos;
       at = text.find("json parse error", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << text;
  EXPECT_NE(text.find("[error][GetHotGames_ICAFE8]json parse error:abc\r\n"), std::string::npos)
      << text;

  // Nothing was kept: the next call asks again.
  EXPECT_FALSE(sources.GetHotGames_ICAFE8(ids));
  EXPECT_EQ(Requests(kIcafe8Path), before + 2);
}

TEST_F(OnlineSourcesTest, LargeBodyThatIsNotJsonLogsOnlyItsStartAndLength) {
  test::TempDir dir;
  Logger logger;
  logger.Start(dir.Sub(u"host.exe"));
  // A two-byte character straddles the cut: the line must not split it.
  const std::string page = std::string(255, 'a') + "\xC3\xA9" + std::string(200000, 'b');
  server().SetPage(kIcafe8Path, page);
  OnlineSources sources(logger, Options());
  Ids ids;
  EXPECT_FALSE(sources.GetHotGames_ICAFE8(ids));
  const std::string text = test::LogText(logger);
  const std::string line = "[error][GetHotGames_ICAFE8]json parse error:" +
                           std::string(255, 'a') + "... (" + std::to_string(page.size()) +
                           " bytes)\r\n";
  EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 2000);
  // No run of the tail may appear anywhere in the log, and the size limit below catches the body
  // being logged in some other form.
  EXPECT_EQ(text.find("bbb"), std::string::npos);
  EXPECT_LT(text.size(), 1024u);
}

TEST_F(OnlineSourcesTest, WebHotListIsBoundedWithOneLogLine) {
  test::TempDir dir;
  Logger logger;
  logger.Start(dir.Sub(u"host.exe"));
  std::string page;
  // The ids are all different because the scan drops repeats; repeated ids would not push the list
  // over its bound.
  for (std::size_t id = 0; id < kMaxHotIds + 10; ++id) {
    page += "cgm://gid=" + std::to_string(id) + "&";
  }
  server().SetPage(kCloudPath, page);
  OnlineSources sources(logger, Options());
  Ids ids;
  ASSERT_TRUE(sources.GetHotGames_CLOUD(ids));
  ASSERT_EQ(ids.size(), kMaxHotIds);
  EXPECT_EQ(ids.front(), "0");
  // The cut keeps the first ids in page order, so the last one kept is one below the bound. The
  // log line names the length before the cut.
  EXPECT_EQ(ids.back(), std::to_string(kMaxHotIds - 1));
  const std::string text = test::LogText(logger);
  EXPECT_NE(text.find("[error][GetHotGames_CLOUD]hot list of " + std::to_string(kMaxHotIds + 10) +
                      " ids cut to " + std::to_string(kMaxHotIds) + "\r\n"),
            std::string::npos)
      << text;
  // The kept list is the bounded one.
  Ids again;
  ASSERT_TRUE(sources.GetHotGames_CLOUD(again));
  EXPECT_EQ(again.size(), kMaxHotIds);
}

TEST_F(OnlineSourcesTest, EmptyHostsMakeNoRequest) {
  OnlineOptions options;
  OnlineSources sources(logger_, options);
  int optionsSet = 0;
  // The observer counts options set on the pool's handles. Zero shows that no request was even
  // prepared, and the idle count below shows that no handle was left in the pool.
  http_testing::SetOptionObserver(
      sources.Pool(), [&optionsSet](const http_testing::OptionRecord&) { ++optionsSet; });
  Ids ids;
  EXPECT_FALSE(sources.GetHotGames_ICAFE8(ids));
  EXPECT_FALSE(sources.GetHotGames_CLOUD(ids));
  EXPECT_EQ(optionsSet, 0);
  EXPECT_EQ(http_testing::IdleCount(sources.Pool()), 0u);
}

TEST_F(OnlineSourcesTest, ConcurrentFirstCallsAllSeeOneList) {
  server().SetPage(kCloudPath, "cgm://gid=1&cgm://gid=2&cgm://gid=3&");
  OnlineSources sources(logger_, Options());
  constexpr int kThreads = 6;
  std::vector<Ids> results(kThreads);
  // Plain ints are used because elements of a vector<bool> share storage, and threads writing
  // neighbouring ones would race. Both vectors have their full size before the threads start, so
  // each thread writes only its own element and nothing moves.
  std::vector<int> ok(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { ok[i] = sources.GetHotGames_CLOUD(results[i]) ? 1 : 0; });
  }
  // The results may be read only after every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(ok[i], 1);
    EXPECT_EQ(results[i], (Ids{"1", "2", "3"}));
  }
}

}  // namespace
}  // namespace tsb
