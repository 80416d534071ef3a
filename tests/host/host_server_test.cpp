// The development host's server in the test's own process, answering every
// route request with fixed bytes: how it keeps connections and how many it
// serves at once.
#include "host/host_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/dev_host.h"

namespace tsb::devhost {
namespace {

constexpr char kBody[] = R"({"code":0,"msg":"OK"})";

/// A DevServer with a fixed answer on a free loopback port, serving on a
/// thread of its own until the object goes.
class ServingHost {
 public:
  ServingHost() : server_(api_, Options()) {
    std::string problem;
    port_ = server_.Bind(&problem);
    EXPECT_GT(port_, 0) << problem;
    if (port_ > 0) serving_ = std::thread([this] { served_ = server_.Serve(); });
  }
  ~ServingHost() { Stop(); }
  ServingHost(const ServingHost&) = delete;
  ServingHost& operator=(const ServingHost&) = delete;

  int port() const { return port_; }
  /// Stops the server and waits until it returned from serving.
  bool Stop() {
    if (!serving_.joinable()) return served_;
    server_.Stop();
    serving_.join();
    return served_;
  }

 private:
  static ServerOptions Options() {
    ServerOptions options;
    options.port = 0;
    options.fixedBody = kBody;
    options.logRequests = false;
    return options;
  }

  DevHostApi api_{u"E:\\"};
  DevServer server_;
  int port_ = -1;
  std::thread serving_;
  bool served_ = false;
};

/// A keep-alive client that counts the connections it opened.
class CountingClient {
 public:
  explicit CountingClient(int port) : client_("127.0.0.1", port) {
    client_.set_keep_alive(true);
    client_.set_read_timeout(30);
    // The client sends a request's headers and body apart; without this the
    // body would wait for the server's delayed acknowledgement.
    client_.set_tcp_nodelay(true);
    client_.set_socket_options([this](socket_t) { ++connections_; });
  }
  httplib::Client& operator*() { return client_; }
  httplib::Client* operator->() { return &client_; }
  int connections() const { return connections_; }

 private:
  httplib::Client client_;
  std::atomic<int> connections_{0};
};

// One kept-alive connection carries request after request, with and without
// a body, each read whole before the next: the host neither closes it after
// a few nor loses bytes between requests.
TEST(HostServerTest, OneConnectionCarriesManyRequestsOfEveryKind) {
  ServingHost host;
  ASSERT_GT(host.port(), 0);
  CountingClient client(host.port());
  for (int round = 0; round < 100; ++round) {
    struct Case {
      const char* method;
      httplib::Result result;
      int status;
      std::string_view body;
    };
    Case cases[] = {
        {"GET", client->Get("/TitleShelfBridge/ico?id=7&diskless=cloud"), 200, kBody},
        {"POST", client->Post("/TitleShelfBridge/list", std::string(3000, 'x'), "text/plain"), 200,
         kBody},
        {"HEAD", client->Head("/TitleShelfBridge/list"), 200, ""},
        {"OPTIONS", client->Options("/TitleShelfBridge/hot"), 200, kBody},
        {"DELETE", client->Delete("/TitleShelfBridge/hot", "gone", "text/plain"), 200, kBody},
        {"GET", client->Get("/elsewhere"), 404, ""},
    };
    for (Case& c : cases) {
      ASSERT_TRUE(c.result) << c.method << " in round " << round;
      EXPECT_EQ(c.result->status, c.status) << c.method << " in round " << round;
      EXPECT_EQ(c.result->body, c.body) << c.method << " in round " << round;
      EXPECT_NE(c.result->get_header_value("Connection"), "close") << c.method;
    }
  }
  EXPECT_EQ(client.connections(), 1);
}

// A connection still ends after its share of requests: the last is answered
// with "Connection: close", and the client's next request opens another.
TEST(HostServerTest, AConnectionEndsAfterItsShareOfRequests) {
  ServingHost host;
  ASSERT_GT(host.port(), 0);
  CountingClient client(host.port());
  constexpr int kShare = 10000;
  for (int i = 1; i <= kShare; ++i) {
    httplib::Result result = client->Get("/TitleShelfBridge/list");
    ASSERT_TRUE(result) << i;
    ASSERT_EQ(result->body, kBody) << i;
    ASSERT_EQ(result->get_header_value("Connection") == "close", i == kShare) << i;
  }
  EXPECT_EQ(client.connections(), 1);
  ASSERT_TRUE(client->Get("/TitleShelfBridge/list"));
  EXPECT_EQ(client.connections(), 2);
}

/// 64 clients that have each been answered once and keep their connection
/// open, so that every server thread waits for one of them.
std::vector<std::unique_ptr<CountingClient>> HoldEveryThread(int port) {
  std::vector<std::unique_ptr<CountingClient>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<CountingClient>(port));
    httplib::Result result = (*held.back())->Get("/TitleShelfBridge/list");
    EXPECT_TRUE(result && result->body == kBody) << "client " << i;
  }
  return held;
}

std::future<bool> AskInTheBackground(int port) {
  return std::async(std::launch::async, [port] {
    CountingClient client(port);
    httplib::Result result = client->Get("/TitleShelfBridge/list");
    return result && result->body == kBody;
  });
}

// 64 connections are served at once, one thread each: a 65th waits until
// one of them closes, then it is answered. (The wait below only gives a host
// without that bound the chance to answer early.)
TEST(HostServerTest, AConnectionBeyondSixtyFourWaitsForOneToClose) {
  ServingHost host;
  ASSERT_GT(host.port(), 0);
  std::vector<std::unique_ptr<CountingClient>> held = HoldEveryThread(host.port());
  std::future<bool> waiting = AskInTheBackground(host.port());
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "answered while 64 connections held every thread";
  held.pop_back();  // closes one connection
  EXPECT_TRUE(waiting.get());
  // Stopping ends the connections that still wait for their next request.
  EXPECT_TRUE(host.Stop());
}

// A connection that sends nothing more is closed after the read timeout, so
// idle clients cannot keep the threads: the 65th is answered while all 64
// keep their connections.
TEST(HostServerTest, IdleConnectionsAreClosedAndFreeTheirThreads) {
  ServingHost host;
  ASSERT_GT(host.port(), 0);
  std::vector<std::unique_ptr<CountingClient>> held = HoldEveryThread(host.port());
  EXPECT_TRUE(AskInTheBackground(host.port()).get());
}

}  // namespace
}  // namespace tsb::devhost
