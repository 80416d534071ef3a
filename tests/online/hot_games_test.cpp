// The hot-game page parsers, and the kept lists fetched from a loopback
// HTTPS server.
#include "online/hot_games.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "online/hot_games_testing.h"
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

// Each row runs the parser on a fresh list and compares both the success flag and the ids. A page
// that parses but has no usable hot section is still a success with no ids, while malformed text
// and a bare null root are failures. In the first row "00123" becomes "123" because leading zeros
// drop, the number 456 becomes "456", and the empty entry still yields "0".
TEST(ParseIcafe8HotIdsTest, ReadsTheFirstHotSection) {
  struct Case {
    const char* name;
    std::string body;
    bool parsed;
    Ids ids;
  };
  // The "id forms" row shows the conversion to an unsigned 64-bit number: " 42abc" gives 42
  // because leading blanks are skipped and reading stops at the first non-digit, while "abc" gives
  // 0. Twenty nines exceed the range and end at 18446744073709551615, and -1 gives that same
  // value. 1.5, true, null and the bare 5 each give "0", so an odd entry keeps its place in the
  // list. In the last row five levels are already open around "x", so kMaxHotPageNesting - 5
  // further brackets reach the limit exactly.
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
      {"details before the title",
       R"({"data":[{"details":[{"resourceId":1}],"title":"新游"},)"
       R"({"details":[{"resourceId":2},{"resourceId":3}],"title":"热门游戏"}]})",
       true,
       {"2", "3"}},
      {"entries that are not objects, and ids that are containers",
       R"({"data":[[{"title":"热门游戏"}],{"title":"热门游戏","details":)"
       R"([[1],"7",{"resourceId":{"resourceId":4}},{"resourceId":[5]},{"x":{"resourceId":6}}]}]})",
       true,
       {"0", "0", "0", "0", "0"}},
      {"title that is a container",
       R"({"data":[{"title":["热门游戏"],"details":[{"resourceId":1}]},)"
       R"({"title":"热门游戏","details":[{"resourceId":2}]}]})",
       true,
       {"2"}},
      {"data that is a text", R"({"data":"热门游戏","x":{"data":[]}})", true, {}},
      {"a hot section deeper than data's entries is none",
       R"({"x":{"data":[{"title":"热门游戏","details":[{"resourceId":1}]}]},)"
       R"("data":[{"y":{"title":"热门游戏","details":[{"resourceId":2}]}}]})",
       true,
       {}},
      {"document nested as deep as allowed",
       R"({"data":[{"title":"热门游戏","details":[{"resourceId":9,"x":)" +
           std::string(kMaxHotPageNesting - 5, '[') + std::string(kMaxHotPageNesting - 5, ']') +
           "}]}]}",
       true,
       {"9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ids ids;
    // No limit is passed, so the default one applies. The rows are short enough to stay below it,
    // which is why idsFound can be compared with the size of the expected list.
    const HotPageRead read = ParseIcafe8HotIds(c.body, ids);
    EXPECT_EQ(read.ok(), c.parsed);
    if (c.parsed) {
      EXPECT_EQ(ids, c.ids);
      EXPECT_EQ(read.idsFound, c.ids.size());
    } else {
      // A failed parse must not hand out ids it had already read, so the list stays as empty as it
      // started.
      EXPECT_EQ(ids, Ids{});
    }
  }
}

// Checks which problem is reported and at which byte. The offset counts from zero, and a page cut
// short reports its own length, the place where more text was expected.
TEST(ParseIcafe8HotIdsTest, SaysWhyAPageCannotBeRead) {
  struct Case {
    const char* name;
    std::string body;
    HotPageProblem problem;
    std::size_t offset;
  };
  // One complete id followed by a comma, with the root object, data array, section object and
  // details array still open. Rows built on it fail only after an id has been read, which shows
  // that such an id is not delivered.
  const std::string hotStart = R"({"data":[{"title":"热门游戏","details":[{"resourceId":1},)";
  // With kMaxHotPageNesting + 1 opening brackets, the last one has index kMaxHotPageNesting, and
  // that is the offset expected. The row with a million levels expects the same offset, so reading
  // must stop at the limit however deep the page goes on.
  const Case cases[] = {
      {"not JSON", "abc", HotPageProblem::kNotJson, 0},
      {"empty body", "", HotPageProblem::kNotJson, 0},
      {"cut after the ids", hotStart, HotPageProblem::kNotJson, hotStart.size()},
      {"null root", "null", HotPageProblem::kNullRoot, 0},
      {"one level too deep",
       std::string(kMaxHotPageNesting + 1, '[') + std::string(kMaxHotPageNesting + 1, ']'),
       HotPageProblem::kTooDeep, kMaxHotPageNesting},
      {"a million levels", std::string(1000000, '[') + std::string(1000000, ']'),
       HotPageProblem::kTooDeep, kMaxHotPageNesting},
      {"too deep inside the hot section",
       hotStart + std::string(kMaxHotPageNesting, '[') + std::string(kMaxHotPageNesting, ']') +
           "]}]}",
       // Four levels are open where the brackets start; the offset is the
       // bracket that opens one level too many.
       HotPageProblem::kTooDeep, hotStart.size() + kMaxHotPageNesting - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with a marker so that the check below can tell an untouched list from one
    // that was cleared or partly filled.
    Ids ids = {"before"};
    const HotPageRead read = ParseIcafe8HotIds(c.body, ids);
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_EQ(read.offset, c.offset);
    EXPECT_EQ(ids, Ids{"before"});
  }
}

TEST(ParseIcafe8HotIdsTest, KeepsIdsUpToTheLimitAndCountsTheRest) {
  std::string body = R"({"data":[{"title":"热门游戏","details":[)";
  for (int id = 1; id <= 5; ++id) {
    // The comma goes before every entry but the first, because a trailing comma would make the
    // page invalid JSON.
    if (id > 1) body += ",";
    body += R"({"resourceId":)" + std::to_string(id) + "}";
  }
  body += "]}]}";
  Ids ids;
  // The third argument caps the ids stored, not the ids read. With five entries and a cap of 2 the
  // list holds "1" and "2" while idsFound goes on to 5, so a caller can tell that the list was
  // cut.
  const HotPageRead read = ParseIcafe8HotIds(body, ids, 2);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(ids, (Ids{"1", "2"}));
  EXPECT_EQ(read.idsFound, 5u);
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

// The two services are served by one test server, so these paths are what tells them apart, both
// when a page is set and when requests are counted.
constexpr const char* kIcafe8Path = "/api/v2/indexPage";
constexpr const char* kCloudPath = "/yunChoicenessGameNew";

class OnlineSourcesTest : public test::HttpsServerTest {
 protected:
  // Takes both pages away so that each test starts with neither list on offer and sets up just
  // what it needs.
  void SetUp() override {
    HttpsServerTest::SetUp();
    // A fatal assertion inside the base SetUp only returns from that function, so without this
    // check the lines below would use a server that may not have started.
    if (HasFatalFailure()) return;
    server().RemovePage(kIcafe8Path);
    server().RemovePage(kCloudPath);
  }

  // Both hosts point to the same server. The CA bundle goes with them because the transfers check
  // the server's certificate against it.
  OnlineOptions Options() const {
    OnlineOptions options;
    options.icafe8ServiceHost = server().Host();
    options.cloudServiceHost = server().Host();
    options.caBundle = server().CaBundle();
    return options;
  }

  // The test server's answer on `path` as a number, -1 when there is none.
  long Number(const std::string& path) {
    // A pool of its own keeps these helper requests away from the pool under test, whose transfers
    // and options some tests count.
    CurlHandlePool pool;
    pool.SetCaBundle(server().CaBundle());
    std::string body;
    HttpRequest request;
    request.body = &body;
    if (HttpGet(pool, server().Url(path).c_str(), request) != 200) return -1;
    return std::atol(body.c_str());
  }
  // How many times the server was asked for `path` so far.
  long Requests(const char* path) { return Number(std::string("/count?path=") + path); }
  long SilentConnections() { return Number("/silent/count"); }
  void ReleaseSilentConnections() { Number("/silent/release"); }
  // Waits (at most 20 s) until the silent port has accepted `count`
  // connections in all.
  bool WaitForSilentConnections(long count) {
    // A failed query gives -1, which is below the counts waited for, so it simply leads to another
    // round.
    for (int i = 0; i < 1000; ++i) {
      if (SilentConnections() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Used by the tests that do not look at the log. Those that do start a Logger of their own in a
  // temporary directory, so that the text holds only their lines.
  Logger logger_;
};

TEST_F(OnlineSourcesTest, CloudListIsKeptAfterTheFirstSuccess) {
  server().SetPage(kCloudPath, "cgm://gid=12&runtype=0 cgm://gid=12&runtype=0 cgm://gid=7&a");
  OnlineSources sources(logger_, Options());
  const long before = Requests(kCloudPath);
  Ids ids;
  ASSERT_TRUE(sources.GetHotGames_CLOUD(ids));
  EXPECT_EQ(ids, (Ids{"12", "7"}));

  // The page now differs from the first one, so an answer of "12" and "7" can only come from the
  // kept list.
  server().SetPage(kCloudPath, "cgm://gid=1&");
  // The old content must be replaced, not appended to, when the kept list is handed out.
  Ids again = {"stale"};
  ASSERT_TRUE(sources.GetHotGames_CLOUD(again));
  EXPECT_EQ(again, (Ids{"12", "7"}));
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
  // With the page gone a second fetch would end in a 404, so the success below proves that no
  // fetch was needed.
  server().RemovePage(kIcafe8Path);
  Ids again;
  ASSERT_TRUE(sources.GetHotGames_ICAFE8(again));
  EXPECT_EQ(again, ids);
  EXPECT_EQ(Requests(kIcafe8Path), before + 1);
}

// Only a fetch that yields at least one id is kept. An error status, an empty body and a page
// without ids all leave the source open to another attempt.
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
    // Each row gets new sources, since a list kept from an earlier row would answer the calls
    // without a request.
    OnlineSources sources(logger_, Options());
    // No pause after a failure, so that the next call fetches again.
    online_testing::SetFetchTiming(sources, 0, kHotFetchShareWaitMs);
    const bool cloud = std::string(c.path) == kCloudPath;
    auto get = [&](Ids& ids) {
      return cloud ? sources.GetHotGames_CLOUD(ids) : sources.GetHotGames_ICAFE8(ids);
    };
    if (c.badPage.empty()) {
      server().RemovePage(c.path);
    } else {
      // A single space in the table stands for an empty body, because an empty string already
      // means that there is no page at all.
      server().SetPage(c.path, c.badPage == " " ? std::string() : c.badPage);
    }
    const long before = Requests(c.path);
    Ids ids;
    EXPECT_FALSE(get(ids));
    EXPECT_FALSE(get(ids));
    // Two failed calls must cost two requests, which shows that the failure was not remembered
    // once the pause is zero.
    EXPECT_EQ(Requests(c.path), before + 2);
    server().SetPage(c.path, c.goodPage);
    ASSERT_TRUE(get(ids));
    EXPECT_EQ(ids, (Ids{"3"}));
  }
}

TEST_F(OnlineSourcesTest, Icafe8BodyThatIsNotJsonLogsOneLine) {
  test::TempDir dir;
  Logger logger;
  logger.Start(dir.Sub(u"host.exe"));
  server().SetPage(kIcafe8Path, "abc");
  OnlineSources sources(logger, Options());
  online_testing::SetFetchTiming(sources, 0, kHotFetchShareWaitMs);
  const long before = Requests(kIcafe8Path);
  Ids ids;
  EXPECT_FALSE(sources.GetHotGames_ICAFE8(ids));
  const std::string text = test::LogText(logger);
  std::size_t lines = 0;
  // Searching on from at + 1 counts each occurrence, so a message logged twice for one fetch would
  // be noticed.
  for (std::size_t at = text.find("json parse error"); at != std::string::npos;
       at = text.find("json parse error", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << text;
  EXPECT_NE(text.find("[error][GetHotGames_ICAFE8]hot list from " + server().Host() +
                      " failed: unreadable page: not JSON (Invalid value. at byte 0); "
                      "json parse error:abc\r\n"),
            std::string::npos)
      << text;

  // Nothing was kept: the next call (without a pause) asks again.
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
  const std::string line = "; json parse error:" + std::string(255, 'a') + "... (" +
                           std::to_string(page.size()) + " bytes)\r\n";
  EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 2000);
  // The long tail consists of this letter alone, so finding a run of it would mean that text
  // beyond the cut reached the log.
  EXPECT_EQ(text.find("bbb"), std::string::npos);
  EXPECT_LT(text.size(), 1024u);
}

TEST_F(OnlineSourcesTest, WebHotListIsBoundedWithOneLogLine) {
  test::TempDir dir;
  Logger logger;
  logger.Start(dir.Sub(u"host.exe"));
  std::string page;
  // The ids are all different, so dropping repeats cannot shorten the list and exactly ten are
  // over the limit.
  for (std::size_t id = 0; id < kMaxHotGames + 10; ++id) {
    page += "cgm://gid=" + std::to_string(id) + "&";
  }
  server().SetPage(kCloudPath, page);
  OnlineSources sources(logger, Options());
  Ids ids;
  // Too many ids is logged as an error, but the call still succeeds with the ids that fit.
  ASSERT_TRUE(sources.GetHotGames_CLOUD(ids));
  ASSERT_EQ(ids.size(), kMaxHotGames);
  EXPECT_EQ(ids.front(), "0");
  // Counting starts at 0, so the last id kept is one below the limit: the list is cut at its end,
  // not at its start.
  EXPECT_EQ(ids.back(), std::to_string(kMaxHotGames - 1));
  const std::string text = test::LogText(logger);
  EXPECT_NE(text.find("[error][GetHotGames_CLOUD]hot list of " + std::to_string(kMaxHotGames + 10) +
                      " ids cut to " + std::to_string(kMaxHotGames) + "\r\n"),
            std::string::npos)
      << text;
  // The kept list is the bounded one.
  Ids again;
  ASSERT_TRUE(sources.GetHotGames_CLOUD(again));
  EXPECT_EQ(again.size(), kMaxHotGames);
}

TEST_F(OnlineSourcesTest, EmptyHostsMakeNoRequest) {
  OnlineOptions options;
  OnlineSources sources(logger_, options);
  int optionsSet = 0;
  // The observer sees each option set on a handle from this pool. A count of zero shows that no
  // transfer was even prepared, which is stricter than finding that no request arrived.
  http_testing::SetOptionObserver(
      sources.Pool(), [&optionsSet](const http_testing::OptionRecord&) { ++optionsSet; });
  Ids ids;
  EXPECT_FALSE(sources.GetHotGames_ICAFE8(ids));
  EXPECT_FALSE(sources.GetHotGames_CLOUD(ids));
  EXPECT_EQ(optionsSet, 0);
  // No handle was handed back to the pool either, so none was taken for these calls.
  EXPECT_EQ(http_testing::IdleCount(sources.Pool()), 0u);
}

TEST_F(OnlineSourcesTest, ConcurrentFirstCallsAllSeeOneList) {
  server().SetPage(kCloudPath, "cgm://gid=1&cgm://gid=2&cgm://gid=3&");
  OnlineSources sources(logger_, Options());
  // Calls that find the fetch running wait for it as long as it takes, so
  // that every one of them must get its list.
  online_testing::SetFetchTiming(sources, kHotFetchRetryPauseMs, 120000);
  const long before = Requests(kCloudPath);
  constexpr int kThreads = 6;
  std::vector<Ids> results(kThreads);
  // Whole ints are used because a vector of bool packs its elements into shared bytes, and threads
  // writing neighbouring elements would then race.
  std::vector<int> ok(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes it while threads run. Both vectors
    // already have their final size, so each thread writes to its own slot and no element moves.
    threads.emplace_back([&, i] { ok[i] = sources.GetHotGames_CLOUD(results[i]) ? 1 : 0; });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(ok[i], 1);
    EXPECT_EQ(results[i], (Ids{"1", "2", "3"}));
  }
  // Six calls but one request: the calls either shared the running fetch or found its list already
  // kept.
  EXPECT_EQ(Requests(kCloudPath), before + 1);
}

TEST_F(OnlineSourcesTest, FailedFetchHoldsBackTheNextOne) {
  server().RemovePage(kCloudPath);
  server().RemovePage(kIcafe8Path);
  OnlineSources sources(logger_, Options());
  // The pause is 3600 * 1000 ms, one hour, so it cannot run out while the test is going on.
  online_testing::SetFetchTiming(sources, 3600 * 1000, kHotFetchShareWaitMs);
  const long cloudBefore = Requests(kCloudPath);
  const long icafe8Before = Requests(kIcafe8Path);
  Ids ids;
  EXPECT_FALSE(sources.GetHotGames_CLOUD(ids));
  server().SetPage(kCloudPath, "cgm://gid=3&");
  // Within the pause the failure is answered without a request, even though
  // the service would now give a list; the other list is not held back.
  EXPECT_FALSE(sources.GetHotGames_CLOUD(ids));
  EXPECT_FALSE(sources.GetHotGames_ICAFE8(ids));
  // Two cloud calls cost one request. The page set in between would have made a second fetch
  // succeed, so the failed second call is also a sign that none was made.
  EXPECT_EQ(Requests(kCloudPath), cloudBefore + 1);
  EXPECT_EQ(Requests(kIcafe8Path), icafe8Before + 1);
}

// Counts the transfers a pool starts: HttpGet sets the URL once for each.
class TransferCounter {
 public:
  // The observer holds a pointer to this object, so the counter must stay alive and in place while
  // the pool can still start transfers.
  explicit TransferCounter(CurlHandlePool& pool) {
    http_testing::SetOptionObserver(pool, [this](const http_testing::OptionRecord& record) {
      if (record.option == CURLOPT_URL) ++count_;
    });
  }
  int count() const { return count_.load(); }

 private:
  // The observer runs on whichever thread does the fetch while the test thread reads the count,
  // hence the atomic.
  std::atomic<int> count_{0};
};

TEST_F(OnlineSourcesTest, FirstCallsAgainstAServiceThatNeverAnswersMakeOneFetch) {
  // The service accepts the connection and says nothing; the fetch hangs
  // until the test releases it (or, without the one-fetch rule, until the
  // connection limit below, far beyond this test's length).
  OnlineOptions options = Options();
  options.cloudServiceHost = server().SilentHost();
  test::TempDir dir;
  Logger logger;
  logger.Start(dir.Sub(u"host.exe"));
  OnlineSources sources(logger, options);
  // Calls that find the fetch running get the failure at once, and no call
  // after the failure fetches again.
  online_testing::SetFetchTiming(sources, 3600 * 1000, 0);
  http_testing::SetTimeLimits(sources.Pool(), http_testing::TimeLimits{20000, 20000});
  TransferCounter transfers(sources.Pool());
  const long acceptedBefore = SilentConnections();

  std::atomic<bool> firstDone{false};
  Ids firstIds;
  // Starts as true so that the false expected at the end must have come from the call. It is a
  // plain bool because it is read only after the thread is joined.
  bool firstFound = true;
  std::thread first([&] {
    firstFound = sources.GetHotGames_CLOUD(firstIds);
    firstDone = true;
  });
  // The other calls may start only once the first fetch is known to be under way. Otherwise one of
  // them could become the fetching call and hang instead.
  ASSERT_TRUE(WaitForSilentConnections(acceptedBefore + 1));

  constexpr int kOthers = 19;
  // Starts at 1, the unwanted result, so a slot that was never written would fail the comparison
  // with zeros.
  std::vector<int> found(kOthers, 1);
  std::vector<std::thread> others;
  for (int i = 0; i < kOthers; ++i) {
    others.emplace_back([&, i] {
      Ids ids;
      found[i] = sources.GetHotGames_CLOUD(ids) ? 1 : 0;
    });
  }
  // These joins come before the release below, so they can return promptly only if none of the
  // calls waits for the hanging fetch.
  for (std::thread& thread : others) thread.join();
  // Every other call was answered while the one fetch still hung.
  EXPECT_FALSE(firstDone.load());
  EXPECT_EQ(found, std::vector<int>(kOthers, 0));
  EXPECT_EQ(transfers.count(), 1);

  // Must come before the join: the first call is still waiting on the silent connection and would
  // otherwise hold the test until its time limit.
  ReleaseSilentConnections();
  first.join();
  EXPECT_FALSE(firstFound);
  // Checked again after the failure, because a retry by the first call itself would only show now.
  EXPECT_EQ(transfers.count(), 1);
  EXPECT_EQ(SilentConnections(), acceptedBefore + 1);
  // One line for the one fetch.
  const std::string text = test::LogText(logger);
  const std::string line =
      "[GetHotGames_CLOUD]hot list from " + server().SilentHost() + " failed: ";
  EXPECT_NE(text.find(line), std::string::npos) << text;
  // The first and the last occurrence are at the same place, so the line was written once.
  EXPECT_EQ(text.find(line), text.rfind(line)) << text;
}

TEST_F(OnlineSourcesTest, EachFailedFetchLogsOneLineSayingWhatHappened) {
  struct Case {
    const char* name;
    HotService service;
    std::string host;  // empty: the test server
    std::string page;  // "-": no page, the server answers 404
    bool otherAuthority;
    // The expected text ends with an opening bracket where variable detail follows, and with a
    // line end where nothing more may follow.
    std::string words;
  };
  // The brackets are never closed, yet the expected problem is the depth and not broken JSON,
  // since the limit is passed before the text ends. The bracket one too many has index
  // kMaxHotPageNesting, which is the byte named in the message.
  const std::string deep = std::string(kMaxHotPageNesting + 1, '[');
  // The "invalid" top-level domain is reserved and does not resolve, and the silent host runs into
  // the 300 ms limit set below. The byte counts are the page lengths: {"data":[]} has 11
  // characters and "no links" has 8.
  const Case cases[] = {
      {"connection refused", HotService::kCloud, "127.0.0.1:1", "", false, "connection refused ("},
      {"name not resolved", HotService::kIcafe8, "tsb-test.invalid", "", false,
       "name not resolved ("},
      {"no answer", HotService::kCloud, server().SilentHost(), "", false, "no answer in 300 ms ("},
      {"certificate of another authority", HotService::kIcafe8, "", "{}", true,
       "certificate not trusted by the configured CA bundle " + server().OtherCaBundle() + " ("},
      {"status", HotService::kCloud, "", "-", false, "HTTP status 404\r\n"},
      {"icafe8 page nested too deep", HotService::kIcafe8, "", deep, false,
       "unreadable page: nested deeper than " + std::to_string(kMaxHotPageNesting) +
           " levels at byte " + std::to_string(kMaxHotPageNesting) + "; json parse error:" + deep +
           "\r\n"},
      {"icafe8 null page", HotService::kIcafe8, "", "null", false,
       "unreadable page: its value is null; json parse error:null\r\n"},
      {"icafe8 page without a hot section", HotService::kIcafe8, "", R"({"data":[]})", false,
       "no hot games in the page (11 bytes)\r\n"},
      {"empty cloud page", HotService::kCloud, "", "", false, "empty page\r\n"},
      {"cloud page without links", HotService::kCloud, "", "no links", false,
       "no hot games in the page (8 bytes)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* path = c.service == HotService::kCloud ? kCloudPath : kIcafe8Path;
    const char* tag = c.service == HotService::kCloud ? "GetHotGames_CLOUD" : "GetHotGames_ICAFE8";
    if (c.page == "-") {
      server().RemovePage(path);
    } else {
      server().SetPage(path, c.page);
    }
    OnlineOptions options = Options();
    const std::string host = c.host.empty() ? server().Host() : c.host;
    // Both services get the same host, so a row need not care which option its service reads. Only
    // the service named in the row is called.
    options.cloudServiceHost = options.icafe8ServiceHost = host;
    if (c.otherAuthority) options.caBundle = server().OtherCaBundle();
    test::TempDir dir;
    Logger logger;
    logger.Start(dir.Sub(u"host.exe"));
    OnlineSources sources(logger, options);
    // Set before the first call so that the row with the silent host fails after 300 ms.
    http_testing::SetTimeLimits(sources.Pool(), http_testing::TimeLimits{300, 300});
    Ids ids;
    EXPECT_FALSE(c.service == HotService::kCloud ? sources.GetHotGames_CLOUD(ids)
                                                 : sources.GetHotGames_ICAFE8(ids));
    // Within the pause: no second fetch, no second line.
    EXPECT_FALSE(c.service == HotService::kCloud ? sources.GetHotGames_CLOUD(ids)
                                                 : sources.GetHotGames_ICAFE8(ids));
    const std::string text = test::LogText(logger);
    const std::string line =
        "[error][" + std::string(tag) + "]hot list from " + host + " failed: " + c.words;
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // Counting line ends in the whole log also rules out extra lines with other wording, for both
    // calls together.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
  // Lets go of the connection that the row with the silent host left open on the server.
  ReleaseSilentConnections();
}

TEST_F(OnlineSourcesTest, ProbeContactsAServiceAsTheFirstRequestDoes) {
  server().SetPage(
      kIcafe8Path,
      R"({"data":[{"title":"热门游戏","details":[{"resourceId":1},{"resourceId":2}]}]})");
  server().SetPage(kCloudPath, "cgm://gid=5&");
  const OnlineOptions options = Options();

  // The probe takes only options, so it needs no sources object. Its outcome carries the address,
  // bundle and HTTP status next to the count, which lets a caller report what was tried as well as
  // how it ended.
  const HotFetchOutcome icafe8 = ProbeHotService(options, HotService::kIcafe8);
  EXPECT_EQ(icafe8.status, HotFetchStatus::kFound);
  EXPECT_EQ(icafe8.hotGames, 2u);
  EXPECT_EQ(icafe8.host, server().Host());
  EXPECT_EQ(icafe8.url, server().Url(kIcafe8Path));
  EXPECT_EQ(icafe8.caBundle, server().CaBundle());
  EXPECT_TRUE(icafe8.caBundleConfigured);
  EXPECT_EQ(icafe8.httpStatus, 200);
  EXPECT_EQ(DescribeHotFetch(icafe8), "2 hot games");

  const HotFetchOutcome cloud = ProbeHotService(options, HotService::kCloud);
  EXPECT_EQ(cloud.status, HotFetchStatus::kFound);
  // One id checks the singular wording, where the page with two ids above checks the plural.
  EXPECT_EQ(DescribeHotFetch(cloud), "1 hot game");

  OnlineOptions untrusted = options;
  untrusted.caBundle = server().OtherCaBundle();
  const HotFetchOutcome refused = ProbeHotService(untrusted, HotService::kCloud);
  EXPECT_EQ(refused.status, HotFetchStatus::kTransferFailed);
  // The transfer ends at the certificate check, so the failure is told by the transfer part of the
  // outcome and not by an HTTP status.
  EXPECT_EQ(refused.transfer.failure, HttpFailure::kCertificateNotTrusted);
  EXPECT_EQ(refused.caBundle, server().OtherCaBundle());

  server().RemovePage(kCloudPath);
  const HotFetchOutcome missing = ProbeHotService(options, HotService::kCloud);
  // Here the transfer itself worked and the server answered, so the outcome is a status problem,
  // kept apart from a failed transfer.
  EXPECT_EQ(missing.status, HotFetchStatus::kHttpStatus);
  EXPECT_EQ(missing.httpStatus, 404);

  // Without a bundle of its own the transfer trusts libcurl's default
  // (whether that trusts the test authority is the system's affair).
  OnlineOptions unset;
  unset.cloudServiceHost = server().Host();
  const HotFetchOutcome defaults = ProbeHotService(unset, HotService::kCloud);
  EXPECT_FALSE(defaults.caBundleConfigured);
  EXPECT_EQ(defaults.caBundle, BuiltInCaBundle());

  // With no host given there is nothing to contact, and the address stays empty instead of being
  // built from the path alone.
  const HotFetchOutcome none = ProbeHotService(OnlineOptions{}, HotService::kIcafe8);
  EXPECT_EQ(none.status, HotFetchStatus::kNotConfigured);
  EXPECT_EQ(none.url, "");
}

}  // namespace
}  // namespace tsb
