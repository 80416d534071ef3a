// The four endpoints: answers byte for byte, failure bodies, settling.
#include "core/endpoints.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog/game_record.h"
#include "catalog/game_store.h"
#include "core/plugin_state.h"
#include "core/responses.h"
#include "icons/icon_url.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/core/fake_host.h"
#include "tests/core/fake_machine.h"
#include "tests/support/log_text.h"
#include "tests/support/running_program.h"
#include "tests/support/sqlite_writer.h"
#include "tools/fixtures/iconslib_writer.h"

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
  EXPECT_EQ(state.store.CurrentKind(), DisklessKind::kCloud);

  // Nothing is read again: the same answer without the file.
  ASSERT_TRUE(RemoveFile(machine.dir().Sub(u"B\\lwclient64\\config\\kgame.dat")));
  ExpectResponse(GetList(state), 200, kCloudAnswer);
}

TEST(GameListTest, NoSystemFailsUntilOneAppears) {
  FakeMachine machine;
  PluginState state;
  for (int i = 0; i < 2; ++i) ExpectResponse(GetList(state), 200, kBodyGameListFailed);
  EXPECT_EQ(state.store.CurrentKind(), std::nullopt);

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

// ---- /list: a catalogue read again once its file changes ----

// The masked bytes of the cloud catalogue of `games`.
std::string CloudFile(const std::vector<WireGame>& games) {
  return test::MaskBytes(test::CloudCatalog(games), 0x5A);
}

constexpr char16_t kCloudFile[] = u"B\\lwclient64\\config\\kgame.dat";

// A file as the vendor may leave it for a moment, and the list it gives.
struct PartialCase {
  const char* what;
  std::string bytes;
  std::string_view answer;  ///< the answer the first request gets
};

TEST(GameListTest, APartialCatalogueIsReplacedOnceTheFileIsWhole) {
  const std::string whole = CloudFile(kCloudGames);
  const std::string cut = whole.substr(0, whole.size() - 3);
  constexpr std::string_view kEmptyAnswer =
      R"({"code":0,"msg":"OK","data":{"diskless":"cloud","list":[]}})";
  const PartialCase cases[] = {
      // Emptied by the vendor: a catalogue of no game, until it is written.
      {"empty", "", kEmptyAnswer},
      // Cut inside an entry: no catalogue at all until the file is whole.
      {"cut inside an entry", cut, kBodyGameListFailed},
  };
  for (const PartialCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine machine;
    machine.dir().WriteFile(kCloudFile, c.bytes);
    PluginState state;
    ExpectResponse(GetList(state), 200, c.answer);
    machine.dir().WriteFile(kCloudFile, whole);
    ExpectResponse(GetList(state), 200, kCloudAnswer);
    EXPECT_EQ(state.store.CurrentKind(), DisklessKind::kCloud);
  }
}

TEST(GameListTest, AChangedFileIsReadAgainAndAFailedReadKeepsTheList) {
  FakeMachine machine;
  PluginState state;
  state.logger.Start(machine.dir().Sub(u"host\\Hearthlift.exe"));
  // The vendor wrote two games, then starts writing the third.
  machine.WriteCloudCatalog({kCloudGames[0], kCloudGames[1]});
  const SentResponse two = GetList(state);
  EXPECT_EQ(two.body.find(R"("id":"100")"), std::string::npos) << two.body;
  const std::string whole = CloudFile(kCloudGames);
  machine.dir().WriteFile(kCloudFile, whole.substr(0, whole.size() - 3));
  // The cut file is read once and logged once: the list stays as it was
  // until the file changes again.
  for (int i = 0; i < 2; ++i) ExpectResponse(GetList(state), 200, two.body);
  const std::string log = test::LogText(state.logger);
  const std::string failed =
      "[error][GetGameList_CLOUD]read failed, file:B:\\lwclient64\\config\\kgame.dat, "
      "the file ends inside an entry";
  EXPECT_NE(log.find(failed), std::string::npos) << log;
  EXPECT_EQ(log.find(failed), log.rfind(failed)) << log;

  machine.dir().WriteFile(kCloudFile, whole);
  ExpectResponse(GetList(state), 200, kCloudAnswer);
  // Unchanged since: the same answer, the same bytes, nothing read.
  const SentResponse first = GetList(state);
  EXPECT_EQ(GetList(state).bodyAddress, first.bodyAddress);
}

// An "eyoo" client whose database and icon library the vendor replaces.
class EyooClient {
 public:
  explicit EyooClient(const FakeMachine& machine) : machine_(machine) {
    Write("First", 1);
    program_ = std::make_unique<test::RunningProgram>(machine.dir().Sub(u"B\\eyoo\\eyoocore.exe"));
    EXPECT_TRUE(program_->running());
  }

  /// One game named `name` whose icon is the byte `icon`.
  void Write(const std::string& name, std::uint8_t icon) const {
    // Written beside, then copied over the served file in one write.
    const std::u16string scratch = machine_.dir().Sub(u"scratch.db");
    RemoveFile(scratch);
    ASSERT_TRUE(test::WriteSqliteDatabase(
        ToNativeFileName(scratch).value(),
        {test::GameTable({{name, {}, {}, {}, {}, "1", test::U8(kGameId)}})}));
    std::string bytes;
    ASSERT_TRUE(ReadAll(scratch, bytes));
    test::IconsLibEntry entry;
    entry.key = test::FilledKey(0x11);
    entry.image = {icon, icon};
    machine_.dir().WriteFile(u"B\\eyoo\\appdata\\iconslib.dat", test::IconsLibBytes({entry}));
    machine_.dir().WriteFile(u"B\\eyoo\\STdataEx.dat", bytes);
  }

  static constexpr char16_t kGameId[] = u"{11111111-1111-1111-1111-111111111111}";

 private:
  const FakeMachine& machine_;
  std::unique_ptr<test::RunningProgram> program_;
};

TEST(GameListTest, HotNamesAndIconsComeWithTheCatalogueReadAgain) {
  FakeMachine machine;
  EyooClient eyoo(machine);
  PluginState state;
  const auto hotAnswer = [](const std::string& name) {
    return R"({"code":0,"msg":"OK","data":{"diskless":"eyoo","list":[")" + name + R"("]}})";
  };
  const auto icon = [&state] {
    FakeSession session({{"id", test::U8(EyooClient::kGameId)}, {"diskless", "eyoo"}});
    EXPECT_TRUE(OnGameIcon(state, session));
    return session.Only().body;
  };
  const auto hot = [&state] {
    FakeSession session(std::map<std::string, std::string>{{"diskless", "eyoo"}});
    EXPECT_TRUE(OnHotGames(state, session));
    return session.Only().body;
  };

  EXPECT_NE(GetList(state).body.find(R"("name":"First")"), std::string::npos);
  // Asked twice, so that the answer is kept.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(hot(), hotAnswer("First"));
  EXPECT_EQ(icon(), std::string(2, '\x01'));

  eyoo.Write("Second", 2);
  EXPECT_NE(GetList(state).body.find(R"("name":"Second")"), std::string::npos);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(hot(), hotAnswer("Second"));
  EXPECT_EQ(icon(), std::string(2, '\x02'));
}

// The number of games of a "/list" answer that lists the games 1 to n, or
// -1 for any other answer.
int WholeListOfGames(const std::string& body) {
  const auto games = static_cast<int>(std::count(body.begin(), body.end(), '{') - 2);
  if (body.rfind(R"({"code":0,"msg":"OK","data":{"diskless":"cloud","list":[)", 0) != 0) return -1;
  for (int id = 1; id <= games; ++id) {
    if (body.find(R"({"id":")" + std::to_string(id) + R"(","name":"Game )" + std::to_string(id) +
                  "\"") == std::string::npos) {
      return -1;
    }
  }
  return games;
}

TEST(GameListTest, RequestsReadWhileTheCatalogueIsReadAgain) {
  // Readers of "/list", "/ico" and "/hot" run while the vendor rewrites the
  // catalogue again and again: every answer is one whole catalogue, and the
  // last one written is served in the end.
  FakeMachine machine;
  constexpr int kVersions = 12;
  std::vector<WireGame> games;
  machine.WriteCloudCatalog(games);
  PluginState state;
  EXPECT_EQ(WholeListOfGames(GetList(state).body), 0);

  std::atomic<bool> done{false};
  std::atomic<int> badAnswers{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&state, &done, &badAnswers, t] {
      while (!done.load()) {
        FakeSession list;
        OnGameList(state, list);
        const int listed = WholeListOfGames(list.Only().body);
        if (listed < 0 || listed > kVersions) ++badAnswers;
        if (t % 2 == 0) {
          FakeSession hot(std::map<std::string, std::string>{{"diskless", "wz"}});
          OnHotGames(state, hot);
        } else {
          FakeSession icon({{"id", "1"}, {"diskless", "cloud"}});
          OnGameIcon(state, icon);
        }
      }
    });
  }
  for (int version = 1; version <= kVersions; ++version) {
    games.push_back({static_cast<std::uint64_t>(version), "Game " + std::to_string(version)});
    machine.WriteCloudCatalog(games);
    const int listed = WholeListOfGames(GetList(state).body);
    EXPECT_GE(listed, 0);
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(badAnswers.load(), 0);
  EXPECT_EQ(WholeListOfGames(GetList(state).body), kVersions);
}

TEST(GameListAnswerTest, AFieldWithoutUtf8FormIsSentEmpty) {
  GameStore store;
  GameRecord record;
  SetField(record.id, u"1");
  const char16_t badName[] = {u'a', 0xD800, u'b', 0};
  SetField(record.name, badName);
  SetField(record.path, u"C:\\游戏");
  store.AddGame(record);
  IconUrlOptions options;
  EXPECT_EQ(BuildGameListAnswer(store, DisklessKind::kNds, options),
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
  const JsonText answer = BuildGameListAnswer(store, DisklessKind::kNds, IconUrlOptions{});
  EXPECT_NE(answer.view().find(R"({"id":"游戏","name":"")"), std::string::npos) << answer;
}

// ---- the "/list" answer against a RapidJSON document ----

// The streaming writer's answer against the answer of a RapidJSON document
// built field by field (how the answer was built before), for catalogues of
// every kind of text: Chinese, emoji, quotes, backslashes, control
// characters, unpaired surrogates, long fields, ids that sort before others,
// and each kind's icon URLs.
std::string ReferenceAnswer(const GameStore& store, DisklessKind kind,
                            const IconUrlOptions& iconUrls) {
  rapidjson::Document document;
  document.SetObject();
  auto& a = document.GetAllocator();
  document.AddMember("code", 0, a);
  document.AddMember("msg", rapidjson::StringRef("OK"), a);
  rapidjson::Value data(rapidjson::kObjectType);
  data.AddMember("diskless", rapidjson::StringRef(TraitsOf(kind).text), a);
  rapidjson::Value list(rapidjson::kArrayType);
  auto text = [&](std::string_view s) {
    return rapidjson::Value(s.data() != nullptr ? s.data() : "",
                            static_cast<rapidjson::SizeType>(s.size()), a);
  };
  auto field = [&](std::u16string_view wide) {
    const std::optional<std::string> narrow = ToNarrow(kCpUtf8, wide);
    return text(narrow ? *narrow : std::string());
  };
  for (const auto& entry : store.Catalog()) {
    const StoredGame& r = entry.second;
    rapidjson::Value game(rapidjson::kObjectType);
    game.AddMember("id", field(r.Id()), a);
    game.AddMember("name", field(r.Name()), a);
    game.AddMember("file", field(r.File()), a);
    game.AddMember("startFile", field(r.StartFile()), a);
    game.AddMember("path", field(r.Path()), a);
    game.AddMember("path2", field(r.Path2()), a);
    game.AddMember("type", field(r.Type()), a);
    game.AddMember("link", field(r.Link()), a);
    std::string url;
    const bool haveUrl = BuildIconUrl(r, kind, iconUrls, url) && IsValidUtf8(url);
    game.AddMember("ico", text(haveUrl ? url : std::string()), a);
    list.PushBack(game, a);
  }
  data.AddMember("list", list, a);
  document.AddMember("data", data, a);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
      writer(buffer);
  if (!document.Accept(writer)) return {};
  return std::string(buffer.GetString(), buffer.GetSize());
}

/// A field text of up to `limit` units from pieces of every kind.
std::u16string RandomText(std::mt19937& random, std::size_t limit) {
  static const std::u16string kPieces[] = {
      u"D:\\Games\\", u"英雄联盟",         u"\U0001F3AE",   u"\"quoted\"",  u"a/b",    u"\u0001",
      u"\t\n",        u"Counter-Strike 2", u"\u00E9\u00E8", u"{GUID-1234}", u"\u007F", u"%&#+ ",
      u"游"};
  std::u16string text;
  const std::size_t pieces = random() % 8;
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
  if (random() % 25 == 0) text.push_back(static_cast<char16_t>(0xD800 + random() % 0x800));
  if (random() % 40 == 0) text = std::u16string(limit, u'长');
  return text.substr(0, limit);
}

void FillRandomCatalogue(GameStore& store, std::mt19937& random, int games, bool numericIds) {
  for (int i = 0; i < games; ++i) {
    GameRecord record;
    std::u16string id;
    if (numericIds) {
      const auto n =
          static_cast<unsigned>(random() % 3 == 0 ? random() % 10000 : 10000 + random() % 90000);
      for (const char c : std::to_string(n)) id.push_back(static_cast<char16_t>(c));
    } else {
      id = RandomText(random, 63);
      if (id.empty()) id = u"9";
    }
    SetField(record.id, id);
    SetField(record.name, RandomText(random, 259));
    SetField(record.path, random() % 4 == 0 ? std::u16string(u"D:\\Steam\\steamapps\\common\\x")
                                            : RandomText(random, 259));
    SetField(record.path2, RandomText(random, 259));
    SetField(record.type, RandomText(random, 63));
    SetField(record.startFile, RandomText(random, 259));
    SetField(record.file, RandomText(random, 259));
    SetField(record.link, RandomText(random, 259));
    store.AddGame(record);
  }
}

TEST(GameListAnswerTest, SameBytesAsTheDocumentBuiltFieldByField) {
  IconUrlOptions urls;
  urls.icafe8ImageHost = "img.example.test";
  std::mt19937 random(21);
  for (const KindTraits& traits : AllKinds()) {
    const DisklessKind kind = traits.kind;
    for (const int games : {0, 1, 37, 400}) {
      GameStore store;
      FillRandomCatalogue(store, random, games, kind == DisklessKind::kIcafe8);
      const std::string expected = ReferenceAnswer(store, kind, urls);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(BuildGameListAnswer(store, kind, urls), expected) << traits.text << " " << games;
    }
  }
}

TEST(GameListAnswerTest, TextsBeyondTheRoomTakenUpFrontAreWrittenWhole) {
  // The room is taken from the units of the catalogue's texts; control
  // characters, six bytes each as \u00XX, and ids whose URL is longer
  // than their texts, need more, and the answer grows for them.
  struct Case {
    const char* what;
    char16_t unit;
    std::size_t units;
    int games;
  };
  const Case cases[] = {
      {"control characters", u'\x01', 259, 300},
      {"quotation marks", u'"', 259, 300},
      {"three-byte characters", u'\x6E38', 259, 300},
      {"empty texts", u'a', 0, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameStore store;
    for (int i = 0; i < c.games; ++i) {
      GameRecord record;
      SetField(record.id, test::W(std::to_string(i)));
      const std::u16string text(c.units, c.unit);
      for (auto* field : {&record.name, &record.path, &record.path2, &record.startFile,
                          &record.file, &record.link}) {
        SetField(*field, text);
      }
      SetField(record.type, text.substr(0, 63));
      store.AddGame(record);
    }
    const std::string expected = ReferenceAnswer(store, DisklessKind::kCloud, IconUrlOptions{});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(BuildGameListAnswer(store, DisklessKind::kCloud, IconUrlOptions{}), expected);
  }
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
  state.store.SetCurrentKind(DisklessKind::kNds);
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
