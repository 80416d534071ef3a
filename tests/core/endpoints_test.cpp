// The four endpoints: answers byte for byte, failure bodies, settling.
#include "core/endpoints.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/plugin_state.h"
#include "core/responses.h"
#include "platform/files.h"
#include "tests/core/fake_host.h"
#include "tests/core/fake_machine.h"

namespace tsb {
namespace {

using test::FakeHost;
using test::FakeMachine;
using test::FakeSession;
using test::SentResponse;
using test::WireGame;

// Calls the four endpoint handlers directly with a PluginState and a FakeSession, then compares
// the recorded response with the expected status, content type and bytes. What a request settles
// stays in the state's GameStore, so requests that share a state also check what earlier ones left
// there. Tests that need files build a FakeMachine before the first request, because detection
// looks at drives that it maps to temporary folders. Some /hot tests fill the store by hand
// instead, and two tests call BuildGameListAnswer without any request.
constexpr char kJson[] = "application/json; charset=utf-8";

void ExpectResponse(const SentResponse& sent, std::int32_t status, std::string_view body,
                    const char* contentType = kJson) {
  EXPECT_EQ(sent.status, status);
  EXPECT_EQ(sent.contentType, contentType);
  EXPECT_EQ(sent.body, body);
}

// The fixed answers letter for letter (their byte counts follow); the
// end-to-end tests reach most of them over HTTP as well.
TEST(FixedBodiesTest, HaveTheirTexts) {
  EXPECT_EQ(kBodyGameListFailed, R"({"code":1,"msg":"获取游戏列表失败"})");
  EXPECT_EQ(kBodyBadParameter, R"({"code":1,"msg":"参数错误"})");
  EXPECT_EQ(kBodyNotFound, R"({"code":1,"msg":"Not Found"})");
  EXPECT_EQ(kBodyNoVolume, R"({"code":1,"msg":"Not Found volume"})");
}

// ---- /list ----

const std::vector<WireGame> kCloudGames = {
    {9, "Nine", "nine.exe", "D:\\Games\\Nine", ""},
    {10, "英雄联盟", "lol.exe", "D:\\网络游戏\\LOL", ""},
    {100, "", "", "", ""},
};

// The games go in as 9, 10, 100 and come out as 10, 100, 9, because ids are ordered as text. In
// these raw literals two backslashes are two characters, the JSON escape of the one in the path.
constexpr std::string_view kCloudAnswer =
    R"({"code":0,"msg":"OK","data":{"diskless":"cloud","list":[)"
    R"({"id":"10","name":"英雄联盟","file":"","startFile":"lol.exe","path":"D:\\网络游戏\\LOL",)"
    R"("path2":"","type":"","link":"cgm://gid=10&runtype=0",)"
    R"("ico":"/TitleShelfBridge/Ico?diskless=cloud&id=10"},)"
    R"({"id":"100","name":"","file":"","startFile":"","path":"","path2":"","type":"",)"
    R"("link":"cgm://gid=100&runtype=0","ico":"/TitleShelfBridge/Ico?diskless=cloud&id=100"},)"
    R"({"id":"9","name":"Nine","file":"","startFile":"nine.exe","path":"D:\\Games\\Nine",)"
    R"("path2":"","type":"","link":"cgm://gid=9&runtype=0",)"
    R"("ico":"/TitleShelfBridge/Ico?diskless=cloud&id=9"}]}})";

// Uses a new session for each request, so Only() sees a single response, while the caller's state
// carries the catalogue from one request to the next.
SentResponse GetList(PluginState& state) {
  FakeSession session;
  EXPECT_TRUE(OnGameList(state, session));
  return session.Only();
}

TEST(GameListTest, ServesTheCloudCatalogueInKeyOrderAndKeepsIt) {
  FakeMachine machine;
  machine.WriteCloudCatalog(kCloudGames);
  PluginState state;
  ExpectResponse(GetList(state), 200, kCloudAnswer);
  EXPECT_STREQ(state.store.CurrentKind(), "cloud");

  // Nothing is read again: the same answer without the file.
  ASSERT_TRUE(RemoveFile(machine.dir().Sub(u"B\\lwclient64\\config\\kgame.dat")));
  ExpectResponse(GetList(state), 200, kCloudAnswer);
}

TEST(GameListTest, NoSystemFailsUntilOneAppears) {
  FakeMachine machine;
  PluginState state;
  // Asked twice: a failed detection must leave no kind settled, so that the request after the
  // catalogue appears detects again and succeeds.
  for (int i = 0; i < 2; ++i) ExpectResponse(GetList(state), 200, kBodyGameListFailed);
  EXPECT_EQ(state.store.CurrentKind(), nullptr);

  machine.WriteCloudCatalog(kCloudGames);
  ExpectResponse(GetList(state), 200, kCloudAnswer);
}

TEST(GameListTest, EmptyCatalogueGivesAnEmptyList) {
  FakeMachine machine;
  machine.WriteCloudCatalog({});
  PluginState state;
  // A catalogue without games still settles the kind as cloud and answers code 0; a missing system
  // gives the failure body instead.
  ExpectResponse(GetList(state), 200,
                 R"({"code":0,"msg":"OK","data":{"diskless":"cloud","list":[]}})");
}

TEST(GameListTest, ConcurrentFirstRequestsShareOneDetection) {
  FakeMachine machine;
  machine.WriteCloudCatalog(kCloudGames);
  PluginState state;
  constexpr int kThreads = 8;
  // Sized before the threads start, so the references they hold stay valid; each thread writes to
  // its own session and shares just the state.
  std::vector<FakeSession> sessions(kThreads);
  std::vector<std::thread> threads;
  for (FakeSession& session : sessions) {
    threads.emplace_back([&state, &session] { OnGameList(state, session); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const FakeSession& session : sessions) {
    SentResponse sent = session.Only();
    ExpectResponse(sent, 200, kCloudAnswer);
    // Every request sent the one answer built after the single detection.
    EXPECT_EQ(sent.bodyAddress, sessions.front().responses.front().bodyAddress);
  }
  EXPECT_EQ(state.store.Catalog().size(), kCloudGames.size());
}

TEST(GameListAnswerTest, AFieldWithoutUtf8FormIsSentEmpty) {
  GameStore store;
  GameRecord record;
  SetField(record.id, u"1");
  // An unpaired surrogate between two letters has no UTF-8 form. The whole name is then sent as
  // "", not as the two letters, and the path is kept.
  const char16_t badName[] = {u'a', 0xD800, u'b', 0};
  SetField(record.name, badName);
  SetField(record.path, u"C:\\游戏");
  store.AddGame(record);
  IconUrlOptions options;
  EXPECT_EQ(BuildGameListAnswer(store, kKindNds, options),
            R"({"code":0,"msg":"OK","data":{"diskless":"nds","list":[{"id":"1","name":"",)"
            R"("file":"","startFile":"","path":"C:\\游戏","path2":"","type":"","link":"",)"
            R"("ico":"/TitleShelfBridge/Ico?diskless=nds&id=1"}]}})");
}

TEST(GameListAnswerTest, AnIconUrlInAnotherCodePageDoesNotEmptyTheAnswer) {
  // The id goes into the URL in the narrow file-name code page (GBK here),
  // which is not UTF-8; that game's "ico" is left empty, the rest is sent.
  GameStore store;
  GameRecord record;
  SetField(record.id, u"游戏");
  store.AddGame(record);
  // A URL that is not UTF-8, written as it stands, would make the writer's whole text empty, so
  // finding the id and name shows that the rest was still sent.
  std::string answer = BuildGameListAnswer(store, kKindNds, IconUrlOptions{});
  EXPECT_NE(answer.find(R"({"id":"游戏","name":"")"), std::string::npos) << answer;
}

// ---- /hot ----

struct HotCase {
  const char* diskless;  ///< nullptr: parameter absent
  std::int32_t status;
  std::string_view body;
};

void RunHotCases(PluginState& state, const std::vector<HotCase>& cases) {
  for (const HotCase& c : cases) {
    std::map<std::string, std::string> query;
    // Null leaves the parameter out of the query, while "" sends it with no value; the handler has
    // to reject both.
    if (c.diskless != nullptr) query["diskless"] = c.diskless;
    FakeSession session(query);
    EXPECT_TRUE(OnHotGames(state, session));
    SentResponse sent = session.Only();
    EXPECT_EQ(sent.status, c.status) << (c.diskless ? c.diskless : "(absent)");
    EXPECT_EQ(sent.body, c.body) << (c.diskless ? c.diskless : "(absent)");
    EXPECT_EQ(sent.contentType, kJson);
  }
}

TEST(HotGamesTest, BeforeAnyKindIsSettled) {
  PluginState state;
  state.online = std::make_unique<OnlineSources>(state.logger, OnlineOptions{});
  // The name must match as a whole, in either letter case: WZ works, nd and ndsx do not. With no
  // kind settled the data has no "diskless" member, and an empty wz list is a success where nds
  // and eyoo answer 404.
  RunHotCases(state, {
                         {nullptr, 404, kBodyBadParameter},
                         {"", 404, kBodyBadParameter},
                         {"nds", 404, kBodyNotFound},
                         {"eyoo", 404, kBodyNotFound},
                         {"wz", 200, R"({"code":0,"msg":"OK","data":{"list":[]}})"},
                         {"WZ", 200, R"({"code":0,"msg":"OK","data":{"list":[]}})"},
                         // No service host configured: nothing is fetched.
                         {"icafe8", 404, kBodyNotFound},
                         {"cloud", 404, kBodyNotFound},
                         {"ndsx", 404, kBodyNotFound},
                         {"nd", 404, kBodyNotFound},
                     });
}

TEST(HotGamesTest, AfterSettlingServesTheReadersListsWithTheSettledKind) {
  PluginState state;
  HotGameLists& lists = state.store.HotLists();
  lists.nds = {"12", "7"};
  lists.eyoo = {"英雄联盟", "bad\xFF", "CS"};
  // The lists are filled before the first request after settling, because from then on an answer
  // may be kept and a later change to a list would not be sent. The settled kind, nds, is named
  // even when eyoo or wz is asked for.
  state.store.SetCurrentKind(kKindNds);
  RunHotCases(
      state,
      {
          {"NDS", 200, R"({"code":0,"msg":"OK","data":{"diskless":"nds","list":["12","7"]}})"},
          // A text that is not UTF-8 is left out, the rest is served.
          {"eyoo", 200,
           R"({"code":0,"msg":"OK","data":{"diskless":"nds","list":["英雄联盟","CS"]}})"},
          {"wz", 200, R"({"code":0,"msg":"OK","data":{"diskless":"nds","list":[]}})"},
          // No online sources at all.
          {"cloud", 404, kBodyNotFound},
      });
}

// ---- /ico ----

TEST(GameIconTest, ChecksItsParameters) {
  PluginState state;
  struct IconCase {
    std::map<std::string, std::string> query;
    std::string_view body;
  };
  const std::string kLong(200000, '7');
  // A missing or empty parameter gives the bad-parameter body; a filled pair that leads to no icon
  // gives not found. Explicit lengths keep the zero bytes inside the strings, which the
  // constructor would otherwise stop at.
  const IconCase kCases[] = {
      {{{"id", "123"}}, kBodyBadParameter},
      {{{"diskless", "nds"}}, kBodyBadParameter},
      {{{"id", ""}, {"diskless", "nds"}}, kBodyBadParameter},
      {{{"id", "5"}, {"diskless", ""}}, kBodyBadParameter},
      {{}, kBodyBadParameter},
      {{{"id", "5"}, {"diskless", "nosuchkind"}}, kBodyNotFound},
      {{{"id", "5"}, {"diskless", "cloud"}}, kBodyNotFound},
      {{{"id", std::string("5\0x", 3)}, {"diskless", std::string("nds\0", 4)}}, kBodyNotFound},
      {{{"id", kLong}, {"diskless", "nds"}}, kBodyNotFound},
      {{{"id", "5"}, {"diskless", kLong}}, kBodyNotFound},
  };
  for (const IconCase& c : kCases) {
    FakeSession session(c.query);
    EXPECT_TRUE(OnGameIcon(state, session));
    ExpectResponse(session.Only(), 404, c.body);
  }
}

// ---- /steamtq_list ----

TEST(SteamAppListTest, SendsTheFileOrTheReadError) {
  FakeMachine machine;
  FakeHost host;
  PluginState state;
  state.host = &host;

  host.steamVolume = u"";
  FakeSession noVolume;
  EXPECT_TRUE(OnSteamAppList(state, noVolume));
  ExpectResponse(noVolume.Only(), 200, kBodyNoVolume);

  host.steamVolume = u"E:\\";
  FakeSession noFolder;
  EXPECT_TRUE(OnSteamAppList(state, noFolder));
  ExpectResponse(noFolder.Only(), 200, R"({"code":3,"msg":"read applist error"})");

  // With the folder present and the file absent the code changes from 3, path not found, to 2,
  // file not found: it is the Windows error of the read.
  machine.dir().MakeDir(u"E\\steam\\config");
  FakeSession noFile;
  EXPECT_TRUE(OnSteamAppList(state, noFile));
  ExpectResponse(noFile.Only(), 200, R"({"code":2,"msg":"read applist error"})");

  // The length 15 keeps the zero byte in the string: nine characters of quoted name, a line break,
  // a brace, three raw bytes and a brace. The file's bytes are sent as they are, even where they
  // are not JSON or UTF-8.
  const std::string kBytes("\"applist\"\n{\0\xFF\xFE}", 15);
  machine.dir().WriteFile(u"E\\steam\\config\\applist.vdf", kBytes);
  FakeSession file;
  EXPECT_TRUE(OnSteamAppList(state, file));
  ExpectResponse(file.Only(), 200, kBytes);

  // An empty file is a successful read, so the body is empty rather than an error.
  machine.dir().WriteFile(u"E\\steam\\config\\applist.vdf", "");
  FakeSession empty;
  EXPECT_TRUE(OnSteamAppList(state, empty));
  ExpectResponse(empty.Only(), 200, "");

  // A file past the bound is not read: the read error "file too large".
  machine.dir().WriteFile(u"E\\steam\\config\\applist.vdf",
                          std::string(kMaxSteamAppListBytes + 1, 'x'));
  FakeSession tooLarge;
  EXPECT_TRUE(OnSteamAppList(state, tooLarge));
  ExpectResponse(tooLarge.Only(), 200, R"({"code":223,"msg":"read applist error"})");
  // Six requests made six queries: the volume is asked for each time and not remembered, which is
  // why changing steamVolume between requests takes effect.
  EXPECT_EQ(host.volumeQueries, 6);
}

}  // namespace
}  // namespace tsb
