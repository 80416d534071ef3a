// "/hot" answers kept once their lists can no longer change: the same bytes
// sent again, replaced once when the kind is settled, published safely to
// concurrent requests.
#include "core/hot_answers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/endpoints.h"
#include "core/plugin_state.h"
#include "tests/core/fake_host.h"

namespace tsb {
namespace {

using test::FakeSession;
using test::SentResponse;

SentResponse Hot(PluginState& state, const char* diskless) {
  FakeSession session(std::map<std::string, std::string>{{"diskless", diskless}});
  EXPECT_TRUE(OnHotGames(state, session));
  return session.Only();
}

TEST(HotAnswersTest, KeepsOneAnswerPerSourceAndReplacesItOnceTheKindIsSettled) {
  HotAnswers answers;
  EXPECT_EQ(answers.Find(DisklessKind::kCloud, std::nullopt), nullptr);
  const KeptHotAnswer& before = answers.Keep(DisklessKind::kCloud, std::nullopt, "without kind");
  EXPECT_EQ(answers.Find(DisklessKind::kCloud, std::nullopt), &before);
  EXPECT_EQ(answers.Find(DisklessKind::kIcafe8, std::nullopt), nullptr);
  // An answer that names no kind is not the answer once a kind is settled.
  EXPECT_EQ(answers.Find(DisklessKind::kCloud, DisklessKind::kNds), nullptr);
  const KeptHotAnswer& after = answers.Keep(DisklessKind::kCloud, DisklessKind::kNds, "with kind");
  EXPECT_EQ(answers.Find(DisklessKind::kCloud, DisklessKind::kNds), &after);
  EXPECT_EQ(after.bytes, "with kind");
  // The replaced answer is still alive for a request that was sending it.
  EXPECT_EQ(before.bytes, "without kind");
  // A second keeper of the same answer gets the first one.
  EXPECT_EQ(&answers.Keep(DisklessKind::kCloud, DisklessKind::kNds, "late"), &after);
  EXPECT_EQ(after.bytes, "with kind");
}

TEST(HotAnswersTest, ACatalogueListIsKeptOnlyOnceTheKindIsSettled) {
  PluginState state;
  // Before settling, a detection may still fill the lists: nothing kept.
  const SentResponse early = Hot(state, "wz");
  EXPECT_EQ(early.body, R"({"code":0,"msg":"OK","data":{"list":[]}})");
  state.store.HotLists().wz = {"1", "2"};
  EXPECT_EQ(Hot(state, "wz").body, R"({"code":0,"msg":"OK","data":{"list":["1","2"]}})");

  state.store.SetCurrentKind(DisklessKind::kWz);
  const SentResponse first = Hot(state, "WZ");
  EXPECT_EQ(first.body, R"({"code":0,"msg":"OK","data":{"diskless":"wz","list":["1","2"]}})");
  const SentResponse second = Hot(state, "wz");
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(second.bodyAddress, first.bodyAddress);
  // Other sources keep their own answers.
  EXPECT_EQ(Hot(state, "nds").status, 404);
}

TEST(HotAnswersTest, ConcurrentRequestsAllGetTheOneKeptAnswer) {
  PluginState state;
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(std::to_string(100000 + i));
  state.store.HotLists().nds = ids;
  state.store.SetCurrentKind(DisklessKind::kNds);
  std::string expected = R"({"code":0,"msg":"OK","data":{"diskless":"nds","list":[)";
  for (std::size_t i = 0; i < ids.size(); ++i) expected += (i ? ",\"" : "\"") + ids[i] + "\"";
  expected += "]}}";

  constexpr int kThreads = 8;
  std::vector<std::vector<SentResponse>> sent(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&state, &sent, t] {
      for (int i = 0; i < 50; ++i) sent[static_cast<std::size_t>(t)].push_back(Hot(state, "nds"));
    });
  }
  for (std::thread& thread : threads) thread.join();
  const void* kept = Hot(state, "nds").bodyAddress;
  for (const auto& responses : sent) {
    for (const SentResponse& response : responses) {
      ASSERT_EQ(response.status, 200);
      ASSERT_EQ(response.body, expected);
    }
    // Every request after the first ones sent the kept bytes.
    EXPECT_EQ(responses.back().bodyAddress, kept);
  }
}

}  // namespace
}  // namespace tsb
