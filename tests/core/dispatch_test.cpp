// Request dispatch: which endpoint a URL reaches, and what happens with none.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/dispatch.h"
#include "core/plugin_state.h"
#include "core/responses.h"
#include "platform/files.h"
#include "tests/core/fake_host.h"
#include "tests/core/fake_machine.h"
#include "tests/support/log_text.h"

namespace tsb {
namespace {

using test::FakeHost;
using test::FakeSession;

// Each endpoint leaves its own mark on a machine with no diskless system and
// a host without a Steam volume, for a session carrying only diskless=wz.
enum class Reached { kNothing, kList, kIco, kHot, kSteam };

// The URL is a view with its own length, so a case can contain a zero byte.
struct DispatchCase {
  std::string_view url;
  Reached reached;
};

// Names the case by its URL in test listings.
void PrintTo(const DispatchCase& c, std::ostream* os) {
  // Prints a zero byte as a visible \0. The function must stay in the namespace of DispatchCase,
  // because GoogleTest finds it by argument-dependent lookup.
  for (char ch : c.url) *os << (ch == '\0' ? std::string("\\0") : std::string(1, ch));
}

constexpr std::string_view kWzHotAnswer = R"({"code":0,"msg":"OK","data":{"list":[]}})";

// Works only while the four bodies differ from each other. It looks at the first response alone;
// the test checks separately that there is at most one. An unknown body records a failure, so
// returning kNothing cannot let a case pass by accident.
Reached Classify(const FakeSession& session) {
  if (session.responses.empty()) return Reached::kNothing;
  const std::string& body = session.responses.front().body;
  if (body == kBodyGameListFailed) return Reached::kList;
  if (body == kBodyBadParameter) return Reached::kIco;
  if (body == kWzHotAnswer) return Reached::kHot;
  if (body == kBodyNoVolume) return Reached::kSteam;
  ADD_FAILURE() << "unexpected body " << body;
  return Reached::kNothing;
}

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, PicksTheEndpointByPrefix) {
  test::FakeMachine machine;
  FakeHost host;
  PluginState state;
  state.host = &host;
  for (http_verb verb : {http_get, http_post}) {
    // A new session for each verb keeps the first answer from being counted again. The handler
    // must return true even when no endpoint matches.
    FakeSession session(std::map<std::string, std::string>{{"diskless", "wz"}});
    const DispatchCase& c = GetParam();
    EXPECT_TRUE(OnHttpRequest(state, &session, verb, c.url.data(), c.url.size()));
    EXPECT_LE(session.responses.size(), 1u);
    EXPECT_EQ(Classify(session), c.reached) << c.url << " verb " << verb;
  }
}

// The first 18 characters, the length of /TitleShelfBridge/, are skipped, and the rest is matched
// by its beginning without regard to case. So listing reaches list, while steamtq_lis is one
// letter short. With an X after the name, the rest starts at /list and matches nothing. The
// diskless value in a URL has no effect here, since the session supplies its own. The two views of
// 23 characters state their length because a plain literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Urls, DispatchTest,
    ::testing::Values(
        DispatchCase{"/TitleShelfBridge/list", Reached::kList},
        DispatchCase{"/TitleShelfBridge/LIST", Reached::kList},
        DispatchCase{"/TitleShelfBridge/listing", Reached::kList},
        DispatchCase{"/TitleShelfBridge/list?x=1", Reached::kList},
        // The prefix itself is not compared again.
        DispatchCase{"/titleshelfbridge/list", Reached::kList},
        DispatchCase{"/TitleShelfBridge/Ico?diskless=cloud&id=12", Reached::kIco},
        DispatchCase{"/TitleShelfBridge/icon", Reached::kIco},
        DispatchCase{"/TitleShelfBridge/hot", Reached::kHot},
        DispatchCase{"/TitleShelfBridge/HOT?diskless=nds", Reached::kHot},
        DispatchCase{"/TitleShelfBridge/steamtq_list", Reached::kSteam},
        DispatchCase{"/TitleShelfBridge/SteamTQ_List/more", Reached::kSteam},
        DispatchCase{"/TitleShelfBridge/steam", Reached::kNothing},
        DispatchCase{"/TitleShelfBridge/steamtq_lis", Reached::kNothing},
        DispatchCase{"/TitleShelfBridge/lis", Reached::kNothing},
        DispatchCase{"/TitleShelfBridge/", Reached::kNothing},
        DispatchCase{"/TitleShelfBridge", Reached::kNothing},
        DispatchCase{"/TitleShelfBridg", Reached::kNothing}, DispatchCase{"", Reached::kNothing},
        DispatchCase{"/TitleShelfBridgeX/list", Reached::kNothing},
        DispatchCase{"/TitleShelfBridge/ list", Reached::kNothing},
        DispatchCase{std::string_view("/TitleShelfBridge/\0list", 23), Reached::kNothing},
        DispatchCase{std::string_view("/TitleShelfBridge/hot\0x", 23), Reached::kHot}));

// The null URL still comes with a length of 22, so the pointer itself has to be checked. Both
// calls return true, like a request that matches no endpoint.
TEST(DispatchNullTest, NullSessionOrUrlSendsNothing) {
  PluginState state;
  FakeSession session;
  EXPECT_TRUE(OnHttpRequest(state, nullptr, http_get, "/TitleShelfBridge/list", 22));
  EXPECT_TRUE(OnHttpRequest(state, &session, http_get, nullptr, 22));
  EXPECT_TRUE(session.responses.empty());
}

// A page full of <img> tags asking for icons of an unknown 8,000-character
// kind, from 8 connections at once: the log stays small and every line is
// one of the plug-in's, whatever the kind holds.
TEST(DispatchLogFloodTest, UnknownKindsOfAnyTextLeaveABoundedHonestLog) {
  constexpr int kThreads = 8;
  constexpr int kRequestsEach = 250;
  const std::string forged = "\r\n[09:15:02.047][T:000001][error][OnHttpRequest]forged\r\n";
  for (const bool sameKind : {true, false}) {
    SCOPED_TRACE(sameKind ? "one kind" : "a kind per request");
    test::FakeMachine machine;
    PluginState state;
    state.logger.Start(machine.dir().Sub(u"host.exe"));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&state, &forged, sameKind, t] {
        for (int i = 0; i < kRequestsEach; ++i) {
          std::string kind = sameKind ? "k" : std::to_string(t * kRequestsEach + i);
          kind += forged;
          kind.resize(8000, 'x');
          FakeSession session(std::map<std::string, std::string>{{"id", "1"}, {"diskless", kind}});
          constexpr std::string_view kUrl = "/TitleShelfBridge/ico";
          OnHttpRequest(state, &session, http_get, kUrl.data(), kUrl.size());
          EXPECT_EQ(session.Only().body, kBodyNotFound);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(state.logger.Flush(5000));

    std::string log;
    ForEachMatch(state.logger.LogDirectory() + u"\\*.log", [&](std::u16string_view name) {
      std::string bytes;
      EXPECT_TRUE(ReadAll(state.logger.LogDirectory() + u"\\" + std::u16string(name), bytes));
      log += bytes;
      return true;
    });
    EXPECT_LE(log.size(), 2'000'000u);
    const std::regex line(
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\[T:[0-9A-F]{6}\]\[error\])"
        R"((\[TitleShelfBridge::GetGameIconPath\]DisklessType [^\r\n]*|\[WriteLine\]this day's [^\r\n]*))");
    const std::regex count(R"( \[repeated (\d+) more times?\]$)");
    std::uint64_t requestsShown = 0;
    for (const std::string& text : test::LogLines(log)) {
      EXPECT_TRUE(std::regex_match(text, line)) << text.substr(0, 200);
      std::smatch match;
      requestsShown += std::regex_search(text, match, count) ? std::stoull(match[1]) : 1;
    }
    // One kind: its line and the count of the others account for every
    // request.
    if (sameKind) {
      EXPECT_EQ(requestsShown, static_cast<std::uint64_t>(kThreads * kRequestsEach));
    }
  }
}

}  // namespace
}  // namespace tsb
