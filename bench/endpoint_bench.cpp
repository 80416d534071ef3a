// The game list and hot answers in-process, through OnHttpRequest, each
// against a peer doing the same work in one interleaved loop:
//
// - ListFirstBuild/N: BuildGameListAnswer over N games against a plain
//   writer that puts the very same bytes (checked) into one pre-sized
//   buffer, not filled before it is written, and hands that buffer over:
//   the fields converted to UTF-8 and escaped, and the icon URL written.
// - ListServed/N: a "/list" request once the answer is kept, with the body
//   copied into a new string as the host copies it into its response,
//   against the copy of the same bytes alone.
// - HotCloudKept/N: a "/hot?diskless=cloud" request once the cloud list of N
//   ids is kept (fetched once from the loopback test server), copied as
//   above, against the copy of the same bytes alone.
// - ListServedToHostPart/N, HotCloudKeptToHostPart/N: the same requests
//   against the host's own part of them: its session asked for the query
//   parameter ("diskless" for "/hot") and handed the same bytes, which it
//   copies, so the ratio shows what the plug-in adds to the host's work.
//
// The ratio lines give our time over the peer's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "catalog/game_record.h"
#include "catalog/game_store.h"
#include "core/dispatch.h"
#include "core/endpoints.h"
#include "core/host_api.h"
#include "core/plugin_state.h"
#include "core/responses.h"
#include "icons/icon_url.h"
#include "online/hot_games.h"
#include "tests/support/https_server_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kHotUrl[] = "/TitleShelfBridge/hot?diskless=cloud";
constexpr char kListUrl[] = "/TitleShelfBridge/list";

tsb::test::HttpsServerProcess& Server() {
  // Destroyed at exit, which ends the server and removes its folder.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  static tsb::test::HttpsServerProcess server;
  (void)curlReady;
  return server;
}

/// Answers one query parameter and copies every body it is sent into a new
/// string, as the development host's response takes it.
class CopyingSession final : public tsb::IHttpSession {
 public:
  explicit CopyingSession(const char* diskless = nullptr) : diskless_(diskless) {}

  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void SendResponse(std::int32_t /*status*/, const char* /*contentType*/, const void* body,
                    std::uint64_t length) override {
    body_ = std::string(static_cast<const char*>(body), static_cast<std::size_t>(length));
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  const char* GetQueryValue(const char* name, std::uint64_t* length) override {
    if (diskless_ == nullptr || std::strcmp(name, "diskless") != 0) return nullptr;
    *length = std::strlen(diskless_);
    return diskless_;
  }

  const std::string& body() const { return body_; }
  const char* diskless() const { return diskless_; }

 private:
  const char* diskless_;
  std::string body_;
};

std::string IdOf(std::int64_t i) {
  return std::to_string(100000 + i);
}

/// A store of `count` cloud games with the kind settled, so no detection
/// runs; half the names Chinese, paths with backslashes (escaped in JSON).
void FillCloudStore(tsb::GameStore& store, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string id = IdOf(i);
    tsb::GameRecord record;
    tsb::SetField(record.id, tsb::test::W(id));
    tsb::SetField(record.name, tsb::test::W(i % 2 == 0 ? "英雄联盟 " + id : "Game " + id));
    tsb::SetField(record.startFile, tsb::test::W("game" + id + ".exe"));
    tsb::SetField(record.path, tsb::test::W("D:\\网络游戏\\Game" + id));
    tsb::SetField(record.link, tsb::test::W("cgm://gid=" + id + "&runtype=0"));
    store.AddGame(record);
  }
  store.SetCurrentKind(tsb::DisklessKind::kCloud);
}

/// An answer in a buffer of its own: the bytes written and their count.
struct WrittenAnswer {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

// The peer of the first build: the answer's bytes written straight into one
// buffer sized in advance (three bytes per UTF-16 unit, the most UTF-8 needs;
// a game with escaped control characters could need more and grows it). The
// buffer is not filled before it is written, and it is the answer: no copy.
class PresizedListWriter {
 public:
  WrittenAnswer Write(const tsb::GameStore& store, tsb::DisklessKind kind,
                      const tsb::IconUrlOptions& iconUrls) {
    const tsb::GameCatalog& catalog = store.Catalog();
    std::size_t bound = 64 + std::strlen(tsb::TraitsOf(kind).text);
    for (const auto& entry : catalog) bound += kPerGame + 3 * Units(entry.second);
    WrittenAnswer out{std::unique_ptr<char[]>(new char[bound]), bound};
    cursor_ = out.bytes.get();
    Raw("{\"code\":0,\"msg\":\"OK\",\"data\":{\"diskless\":\"");
    Raw(tsb::TraitsOf(kind).text);
    Raw("\",\"list\":[");
    bool first = true;
    std::string url;
    for (const auto& entry : catalog) {
      const tsb::StoredGame& r = entry.second;
      // Six bytes per unit covers every unit escaped as \u00XX.
      const std::size_t used = static_cast<std::size_t>(cursor_ - out.bytes.get());
      if (out.size - used < kPerGame + 6 * Units(r)) {
        const std::size_t grown = 2 * out.size + kPerGame + 6 * Units(r);
        std::unique_ptr<char[]> larger(new char[grown]);
        std::memcpy(larger.get(), out.bytes.get(), used);
        out = WrittenAnswer{std::move(larger), grown};
        cursor_ = out.bytes.get() + used;
      }
      if (!first) *cursor_++ = ',';
      first = false;
      Field("{\"id\":\"", r.Id());
      Field("\",\"name\":\"", r.Name());
      Field("\",\"file\":\"", r.File());
      Field("\",\"startFile\":\"", r.StartFile());
      Field("\",\"path\":\"", r.Path());
      Field("\",\"path2\":\"", r.Path2());
      Field("\",\"type\":\"", r.Type());
      Field("\",\"link\":\"", r.Link());
      Raw("\",\"ico\":\"");
      IconUrl(r, kind, iconUrls, url);
      Raw("\"}");
    }
    Raw("]}}");
    out.size = static_cast<std::size_t>(cursor_ - out.bytes.get());
    return out;
  }

 private:
  /// Keys, quotes, separators and the icon URL of one game.
  static constexpr std::size_t kPerGame = 300;

  static std::size_t Units(const tsb::StoredGame& r) {
    return r.Id().size() + r.Name().size() + r.File().size() + r.StartFile().size() +
           r.Path().size() + r.Path2().size() + r.Type().size() + r.Link().size();
  }

  void Raw(std::string_view text) {
    std::memcpy(cursor_, text.data(), text.size());
    cursor_ += text.size();
  }

  void Byte(char32_t c) {
    static const char kHex[] = "0123456789ABCDEF";
    switch (c) {
      case '"':
        Raw("\\\"");
        return;
      case '\\':
        Raw("\\\\");
        return;
      case '\b':
        Raw("\\b");
        return;
      case '\f':
        Raw("\\f");
        return;
      case '\n':
        Raw("\\n");
        return;
      case '\r':
        Raw("\\r");
        return;
      case '\t':
        Raw("\\t");
        return;
      default:
        break;
    }
    if (c < 0x20) {
      Raw("\\u00");
      *cursor_++ = kHex[c >> 4];
      *cursor_++ = kHex[c & 15];
      return;
    }
    *cursor_++ = static_cast<char>(c);
  }

  /// The plug-in's own icon URL of a game whose id is ASCII, written
  /// directly; other ids, and the "icafe8" URLs (which may name a vendor's
  /// image service or Steam), take BuildIconUrl.
  void IconUrl(const tsb::StoredGame& record, tsb::DisklessKind kind,
               const tsb::IconUrlOptions& iconUrls, std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::u16string_view id = record.Id();
    bool ascii = kind != tsb::DisklessKind::kIcafe8;
    for (char16_t c : id) ascii = ascii && c < 0x80;
    if (!ascii) {
      url.clear();
      if (tsb::BuildIconUrl(record, kind, iconUrls, url)) Escaped(url);
      return;
    }
    Raw("/TitleShelfBridge/Ico?diskless=");
    Raw(tsb::TraitsOf(kind).text);
    Raw("&id=");
    for (char16_t c : id) {
      const bool plain = c > 0x20 && c < 0x7F && c != '%' && c != '&' && c != '#' && c != '+';
      if (plain) {
        Byte(c);
      } else {
        *cursor_++ = '%';
        *cursor_++ = kHex[c >> 4];
        *cursor_++ = kHex[c & 15];
      }
    }
  }

  void Escaped(std::string_view utf8) {
    for (char c : utf8) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        Byte(byte);
      } else {
        *cursor_++ = c;
      }
    }
  }

  /// `prefix`, then the field as escaped UTF-8; a field with a lone
  /// surrogate is written empty, as the plug-in writes it.
  void Field(std::string_view prefix, std::u16string_view text) {
    Raw(prefix);
    char* const start = cursor_;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c < 0x80) {
        Byte(c);
      } else if (c < 0x800) {
        *cursor_++ = static_cast<char>(0xC0 | (c >> 6));
        *cursor_++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        if (c > 0xDBFF || i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
          cursor_ = start;
          return;
        }
        c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        *cursor_++ = static_cast<char>(0xF0 | (c >> 18));
        *cursor_++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *cursor_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *cursor_++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *cursor_++ = static_cast<char>(0xE0 | (c >> 12));
        *cursor_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *cursor_++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  }

  char* cursor_ = nullptr;
};

/// Keeps the cloud list of `count` ids in `state.online`: the server serves
/// the page once, and the first successful fetch keeps it. Empty on success,
/// otherwise why it failed.
std::string KeepCloudList(tsb::PluginState& state, std::int64_t count) {
  auto& server = Server();
  if (!server.ok()) return server.problem();
  std::string page;
  for (std::int64_t i = 0; i < count; ++i) {
    page += "<a href=\"cgm://gid=" + IdOf(i) + "&runtype=0\"></a>";
  }
  server.SetPage("/yunChoicenessGameNew", page);
  tsb::OnlineOptions options;
  options.cloudServiceHost = server.Host();
  options.caBundle = server.CaBundle();
  state.online = std::make_unique<tsb::OnlineSources>(state.logger, options);
  std::vector<std::string> first;
  if (!state.online->GetHotGames_CLOUD(first) || first.size() != static_cast<std::size_t>(count)) {
    return "the first fetch did not keep the list";
  }
  return {};
}

void Request(tsb::PluginState& state, CopyingSession& session, std::string_view url) {
  tsb::OnHttpRequest(state, &session, tsb::http_verb{}, url.data(), url.size());
}

/// Calls per timed sample: enough for a sample of some tens of microseconds.
int CallsFor(std::int64_t games) {
  return games >= 2000 ? 1 : static_cast<int>(4000 / games);
}

void BM_ListFirstBuild(benchmark::State& state) {
  tsb::PluginState plugin;
  FillCloudStore(plugin.store, state.range(0));
  const tsb::IconUrlOptions& urls = plugin.startup.Get().settings.iconUrls;
  PresizedListWriter writer;
  const auto answer = tsb::BuildGameListAnswer(plugin.store, tsb::DisklessKind::kCloud, urls);
  const std::string_view ours(answer.data(), answer.size());
  const WrittenAnswer written = writer.Write(plugin.store, tsb::DisklessKind::kCloud, urls);
  const std::string_view peer = written.view();
  if (ours != peer) {
    std::size_t at = 0;
    while (at < ours.size() && at < peer.size() && ours[at] == peer[at]) ++at;
    const std::string message = "the peer's bytes differ at offset " + std::to_string(at) + ": " +
                                std::string(ours.substr(at, 40)) + " | " +
                                std::string(peer.substr(at, 40));
    state.SkipWithError(message.c_str());
    return;
  }
  tsb::bench::RunInterleaved(
      state,
      [&] {
        auto built = tsb::BuildGameListAnswer(plugin.store, tsb::DisklessKind::kCloud, urls);
        benchmark::DoNotOptimize(built.data());
      },
      [&] {
        WrittenAnswer peerBuilt = writer.Write(plugin.store, tsb::DisklessKind::kCloud, urls);
        benchmark::DoNotOptimize(peerBuilt.bytes.get());
      },
      CallsFor(state.range(0)));
  state.counters["bytes"] = static_cast<double>(ours.size());
}
BENCHMARK(BM_ListFirstBuild)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

/// What a served answer is compared with: the copy of its bytes alone, as the
/// host copies them, or the host's whole own part of the request (its
/// session asked for the request's parameter and handed the same bytes
/// through the session's interface), which shows what the plug-in adds.
enum class ServedPeer { kCopyAlone, kHostPart };

/// A kept answer served through the handler against `peer`. `parameter` is
/// the query parameter the request carries (nullptr for none).
void RunServedPair(benchmark::State& state, tsb::PluginState& plugin, CopyingSession& session,
                   std::string_view url, const char* parameter, ServedPeer peer, int calls) {
  Request(plugin, session, url);
  const std::string kept = session.body();
  CopyingSession peerSession(session.diskless());
  tsb::IHttpSession& host = peerSession;
  std::string copy;
  tsb::bench::RunInterleaved(
      state,
      [&] {
        Request(plugin, session, url);
        benchmark::DoNotOptimize(session.body().data());
      },
      [&] {
        if (peer == ServedPeer::kCopyAlone) {
          copy = std::string(kept.data(), kept.size());
          benchmark::DoNotOptimize(copy.data());
          return;
        }
        if (parameter != nullptr) {
          std::uint64_t length = 0;
          benchmark::DoNotOptimize(host.GetQueryValue(parameter, &length));
        }
        host.SendResponse(tsb::kStatusOk, tsb::kJsonContentType, kept.data(), kept.size());
        benchmark::DoNotOptimize(peerSession.body().data());
      },
      calls);
  const bool peerAnswered = peer == ServedPeer::kCopyAlone ? copy == kept : peerSession.body() == kept;
  if (session.body() != kept || !peerAnswered) {
    state.SkipWithError("the answer changed between requests");
  }
  state.counters["bytes"] = static_cast<double>(kept.size());
}

void ListServed(benchmark::State& state, ServedPeer peer) {
  tsb::PluginState plugin;
  FillCloudStore(plugin.store, state.range(0));
  CopyingSession list;
  // The first request builds and keeps the answer; the loop serves it.
  Request(plugin, list, kListUrl);
  if (!plugin.gameList.ready.load()) {
    state.SkipWithError("the answer was not kept");
    return;
  }
  RunServedPair(state, plugin, list, kListUrl, nullptr, peer, 16);
}
void BM_ListServed(benchmark::State& state) {
  ListServed(state, ServedPeer::kCopyAlone);
}
void BM_ListServedToHostPart(benchmark::State& state) {
  ListServed(state, ServedPeer::kHostPart);
}
BENCHMARK(BM_ListServed)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListServedToHostPart)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void HotCloudKept(benchmark::State& state, ServedPeer peer) {
  tsb::PluginState plugin;
  FillCloudStore(plugin.store, state.range(0));
  const std::string problem = KeepCloudList(plugin, state.range(0));
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  CopyingSession hot(tsb::TraitsOf(tsb::DisklessKind::kCloud).text);
  Request(plugin, hot, kHotUrl);
  if (hot.body().size() <= tsb::kBodyNotFound.size()) {
    state.SkipWithError("the kept list was not served");
    return;
  }
  RunServedPair(state, plugin, hot, kHotUrl, "diskless", peer, 64);
}
void BM_HotCloudKept(benchmark::State& state) {
  HotCloudKept(state, ServedPeer::kCopyAlone);
}
void BM_HotCloudKeptToHostPart(benchmark::State& state) {
  HotCloudKept(state, ServedPeer::kHostPart);
}
BENCHMARK(BM_HotCloudKept)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HotCloudKeptToHostPart)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(argc, argv);
}
