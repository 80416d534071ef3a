// HttpGet against a real HTTPS server on loopback with a test authority.
#define CURL_DISABLE_DEPRECATION 1

#include "online/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/http_client_testing.h"
#include "tests/support/https_server_fixture.h"

namespace tsb {
namespace {

// Drives HttpGet against a loopback HTTPS server and checks what a caller gets back: status, body,
// headers, the libcurl result and the report of what ended a transfer. The fixture gives its own
// handle pool the server's CA bundle, and Get turns a path into a full URL for that pool. A test
// first adjusts the pool, then fills an HttpRequest with pointers to its own strings, calls, and
// reads them afterwards. A transfer that fails returns 0 with the reason in request.result, while
// a 404 or 500 is a completed transfer with result 0.
class HttpGetTest : public test::HttpsServerTest {
 protected:
  void SetUp() override {
    HttpsServerTest::SetUp();
    // An ASSERT that fails in the base SetUp only returns from that function, so the flag is
    // checked here before server() is used.
    if (HasFatalFailure()) return;
    // The server's certificate comes from a test authority, so verification needs this bundle;
    // tests that want it to fail put another in its place.
    pool_.SetCaBundle(server().CaBundle());
  }

  std::int32_t Get(const std::string& path, HttpRequest& request) {
    return HttpGet(pool_, server().Url(path).c_str(), request);
  }

  // gtest makes a new fixture for each test, so limits, bundles and observers set on this pool end
  // with the test.
  CurlHandlePool pool_;
};

TEST_F(HttpGetTest, ReturnsEveryStatusWithItsBody) {
  for (const int status : {200, 404, 500}) {
    std::string body = "left over";
    HttpRequest request;
    request.body = &body;
    EXPECT_EQ(Get("/status/" + std::to_string(status), request), status);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(body, "status page " + std::to_string(status));
  }
}

TEST_F(HttpGetTest, CertificateOfAnotherAuthorityFails) {
  pool_.SetCaBundle(server().OtherCaBundle());
  std::string body = "left over";
  HttpRequest request;
  request.body = &body;
  // No HTTP status exists when the handshake fails, so the return value is 0, and the old body
  // text must be gone as well.
  EXPECT_EQ(Get("/status/200", request), 0);
  EXPECT_EQ(request.result, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(body, "");
}

TEST_F(HttpGetTest, FailedConnectionLeavesTheBodyEmpty) {
  std::string body = "text from before";
  HttpRequest request;
  request.body = &body;
  // Nothing listens on port 1 of the loopback interface.
  EXPECT_EQ(HttpGet(pool_, "https://127.0.0.1:1/", request), 0);
  EXPECT_EQ(request.result, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(body, "");
  EXPECT_EQ(http_testing::IdleCount(pool_), 1u);
}

TEST_F(HttpGetTest, TransferStillArrivingAtTheLimitIsAborted) {
  http_testing::SetTimeLimits(pool_, http_testing::TimeLimits{300, 10000});
  // A server that stops after a first part, and one that keeps sending a
  // byte now and then: the total limit ends both.
  const std::pair<const char*, const char*> cases[] = {{"/stall", "partial-"}, {"/drip", "d"}};
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    std::string body;
    HttpRequest request;
    request.body = &body;
    EXPECT_EQ(Get(path, request), 0);
    EXPECT_EQ(request.result, CURLE_OPERATION_TIMEDOUT);
    // What arrived before the limit stays in the body. How many bytes /drip gets through in 300 ms
    // is open, so it is checked only for being one or more d's, while /stall must have left
    // exactly "partial-".
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.substr(0, std::string_view(text).size()), text);
    if (std::string_view(path) == "/stall") {
      EXPECT_EQ(body, text);
    } else {
      EXPECT_EQ(body.find_first_not_of('d'), std::string::npos);
    }
  }
}

TEST_F(HttpGetTest, EndlessBodyEndsAtTheLimitAsAFailedTransfer) {
  // Without the limit the transfer would only end at the time limit.
  http_testing::SetTimeLimits(pool_, http_testing::TimeLimits{20000, 10000});
  for (const bool keepBody : {true, false}) {
    SCOPED_TRACE(keepBody ? "body kept" : "no body string");
    std::string body;
    HttpRequest request;
    // With a null body nothing is stored, yet the received bytes must still count toward the
    // limit, or this round would run on to the 20 second time limit and end with a different
    // result.
    request.body = keepBody ? &body : nullptr;
    EXPECT_EQ(Get("/endless", request), 0);
    EXPECT_EQ(request.result, CURLE_WRITE_ERROR);
    EXPECT_LE(body.size(), kMaxResponseBodyBytes);
    if (keepBody) {
      // Data comes in pieces, so the body may stop short of the limit. Half of it is a loose lower
      // bound that shows the body was really collected.
      EXPECT_GT(body.size(), kMaxResponseBodyBytes / 2);
    }
  }
  // The handle went back to the pool and serves the next request.
  std::string body;
  HttpRequest request;
  request.body = &body;
  EXPECT_EQ(Get("/status/200", request), 200);
  EXPECT_EQ(body, "status page 200");
  EXPECT_EQ(http_testing::IdleCount(pool_), 1u);
}

TEST_F(HttpGetTest, ReportsWhatEndedATransfer) {
  // The connection limit and the total limit differ, so the report tells
  // which one passed.
  http_testing::SetTimeLimits(pool_, http_testing::TimeLimits{700, 300});
  struct Case {
    const char* name;
    std::string url;
    std::string caBundle;  // empty: the server's authority
    HttpFailure failure;
    // 0 unless a time limit ended the transfer; then the limit that passed. With {700, 300} a
    // server that never answers the handshake gives the connection limit, 300, and a body that
    // stalls after connecting gives the total, 700.
    long timeLimitMs;
  };
  const Case cases[] = {
      {"a completed transfer, whatever its status", server().Url("/status/404"), "",
       HttpFailure::kNone, 0},
      {"nothing listening", "https://127.0.0.1:1/", "", HttpFailure::kConnectionRefused, 0},
      {"a name that does not resolve", "https://tsb-test.invalid/", "",
       HttpFailure::kNameNotResolved, 0},
      {"a certificate of another authority", server().Url("/status/200"), server().OtherCaBundle(),
       HttpFailure::kCertificateNotTrusted, 0},
      {"a CA bundle that is not there", server().Url("/status/200"),
       server().CaBundle() + ".missing", HttpFailure::kCaBundleUnreadable, 0},
      {"a server that accepts and says nothing", "https://" + server().SilentHost() + "/", "",
       HttpFailure::kNoAnswer, 300},
      {"a body that stops coming", server().Url("/stall"), "", HttpFailure::kNoAnswer, 700},
      {"a body past the limit", server().Url("/endless"), "", HttpFailure::kBodyTooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the pool, so the bundle is set anew each time; otherwise the foreign or
    // missing one would carry over into the cases after it.
    pool_.SetCaBundle(c.caBundle.empty() ? server().CaBundle() : c.caBundle);
    HttpTransferInfo info;
    info.message = "left over";
    HttpRequest request;
    request.info = &info;
    HttpGet(pool_, c.url.c_str(), request);
    EXPECT_EQ(info.failure, c.failure) << "libcurl result " << request.result;
    EXPECT_EQ(info.timeLimitMs, c.timeLimitMs);
    // libcurl's words come with every failure and with nothing else.
    EXPECT_EQ(info.message.empty(), c.failure == HttpFailure::kNone) << info.message;
  }
}

TEST_F(HttpGetTest, SetsTheOptionsInOrder) {
  struct Case {
    const char* name;
    bool everything;
    // Option and recorded value, in call order. Options that take a pointer, such as CURLOPT_URL,
    // are listed with 1, so the lists tell that they were set, not what to.
    std::vector<std::pair<int, long>> expected;
  };
  const Case cases[] = {
      {"body only",
       false,
       {{CURLOPT_HTTPGET, 1},
        {CURLOPT_TIMEOUT_MS, 30000},
        {CURLOPT_CONNECTTIMEOUT_MS, 10000},
        {CURLOPT_DNS_USE_GLOBAL_CACHE, 1},
        {CURLOPT_SSL_VERIFYPEER, 1},
        {CURLOPT_SSL_VERIFYHOST, 2},
        {CURLOPT_TCP_KEEPALIVE, 1},
        {CURLOPT_FOLLOWLOCATION, 0},
        {CURLOPT_WRITEFUNCTION, 1},
        {CURLOPT_WRITEDATA, 1},
        {CURLOPT_HEADERFUNCTION, 1},
        {CURLOPT_CAINFO, 1},
        {CURLOPT_URL, 1}}},
      {"every field",
       true,
       {{CURLOPT_HTTPGET, 1},
        {CURLOPT_TIMEOUT_MS, 30000},
        {CURLOPT_CONNECTTIMEOUT_MS, 10000},
        {CURLOPT_DNS_USE_GLOBAL_CACHE, 1},
        {CURLOPT_SSL_VERIFYPEER, 1},
        {CURLOPT_SSL_VERIFYHOST, 2},
        {CURLOPT_TCP_KEEPALIVE, 1},
        {CURLOPT_FOLLOWLOCATION, 1},
        {CURLOPT_NOPROGRESS, 0},
        {CURLOPT_XFERINFOFUNCTION, 1},
        {CURLOPT_XFERINFODATA, 1},
        {CURLOPT_WRITEFUNCTION, 1},
        {CURLOPT_WRITEDATA, 1},
        {CURLOPT_HEADERFUNCTION, 1},
        {CURLOPT_HEADERDATA, 1},
        {CURLOPT_HTTPHEADER, 1},
        {CURLOPT_CAINFO, 1},
        {CURLOPT_URL, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, long>> seen;
    // The observer refers to this round's seen, so each round hands the pool its own before making
    // a request.
    http_testing::SetOptionObserver(pool_, [&seen](const http_testing::OptionRecord& record) {
      seen.emplace_back(record.option, record.value);
    });
    std::string body;
    std::string headers;
    int progressCalls = 0;
    const std::vector<std::string> lines = {"X-Tsb-Test: hello"};
    HttpRequest request;
    request.body = &body;
    if (c.everything) {
      request.headers = &headers;
      request.requestHeaders = &lines;
      request.followRedirects = 1;
      request.progressData = &progressCalls;
      // Without captures the lambda reaches the counter only through progressData, which arrives
      // as data. Returning 0 lets the transfer go on.
      request.progressCallback = [](void* data, std::int64_t, std::int64_t, std::int64_t,
                                    std::int64_t) -> int {
        ++*static_cast<int*>(data);
        return 0;
      };
    }
    EXPECT_EQ(Get("/status/200", request), 200);
    EXPECT_EQ(seen, c.expected);
    if (c.everything) {
      EXPECT_GT(progressCalls, 0);
    }
  }
}

TEST_F(HttpGetTest, SendsRequestHeadersAndCapturesResponseHeaders) {
  std::string body;
  std::string headers;
  // The echoed header is the second line, so a client that sent only the first would fail.
  const std::vector<std::string> lines = {"X-Other: 1", "X-Tsb-Test: hello there"};
  HttpRequest request;
  request.body = &body;
  request.headers = &headers;
  request.requestHeaders = &lines;
  EXPECT_EQ(Get("/echo-header", request), 200) << "libcurl result " << request.result;
  EXPECT_EQ(body, "hello there");
  // rfind with position 0 can match only at the start, so the status line must come first in the
  // captured text; the blank line that closes the header block is kept too.
  EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u) << headers;
  EXPECT_NE(headers.find("\r\n\r\n"), std::string::npos);
}

TEST_F(HttpGetTest, FollowsRedirectsOnlyWhenAsked) {
  for (const std::int32_t follow : {0, 1}) {
    std::string body;
    HttpRequest request;
    request.body = &body;
    request.followRedirects = follow;
    EXPECT_EQ(Get("/redirect", request), follow != 0 ? 200 : 302);
    if (follow != 0) {
      EXPECT_EQ(body, "status page 200");
    }
  }
}

TEST_F(HttpGetTest, WorksWithoutABody) {
  HttpRequest request;
  EXPECT_EQ(Get("/status/404", request), 404);
  EXPECT_EQ(request.result, 0);
}

TEST_F(HttpGetTest, ConcurrentCallsGetTheirOwnHandlesAndTheLastReturnedIsReused) {
  // The handle of each transfer, in the order the transfers set their URL.
  std::mutex mutex;
  std::vector<const void*> used;
  http_testing::SetOptionObserver(pool_, [&](const http_testing::OptionRecord& record) {
    // CURLOPT_URL is set once per transfer, so each transfer adds one entry. The observer runs on
    // both threads, hence the lock.
    if (record.option != CURLOPT_URL) return;
    std::lock_guard<std::mutex> lock(mutex);
    used.push_back(record.handle);
  });
  HttpRequest first;
  HttpRequest second;
  std::string firstBody;
  std::string secondBody;
  first.body = &firstBody;
  second.body = &secondBody;
  // The server holds each request until both are in, so the two transfers
  // overlap for certain.
  std::thread other([&] { EXPECT_EQ(Get("/barrier", second), 200); });
  EXPECT_EQ(Get("/barrier", first), 200);
  // After the join no other thread touches used, secondBody or the pool, so the checks below read
  // them without the lock.
  other.join();
  EXPECT_EQ(firstBody, "barrier");
  EXPECT_EQ(secondBody, "barrier");
  ASSERT_EQ(used.size(), 2u);
  ASSERT_NE(used[0], nullptr);
  ASSERT_NE(used[1], nullptr);
  EXPECT_NE(used[0], used[1]);
  ASSERT_EQ(http_testing::IdleCount(pool_), 2u);

  // Either transfer may finish last, so the test takes whichever handle is on top and expects the
  // next request to borrow that one and put it back on top.
  const void* top = http_testing::TopHandle(pool_);
  EXPECT_TRUE(top == used[0] || top == used[1]);
  HttpRequest next;
  EXPECT_EQ(Get("/status/200", next), 200);
  ASSERT_EQ(used.size(), 3u);
  EXPECT_EQ(used[2], top);
  EXPECT_EQ(http_testing::IdleCount(pool_), 2u);
  EXPECT_EQ(http_testing::TopHandle(pool_), top);
}

}  // namespace
}  // namespace tsb
