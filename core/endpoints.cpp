// The endpoints "/list", "/ico", "/hot" and "/steamtq_list".
#include "core/endpoints.h"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/detection.h"
#include "catalog/diskless_kind.h"
#include "core/json.h"
#include "core/responses.h"
#include "icons/icon_resolver.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"

namespace tsb {

namespace {

/// No game id or kind comes near this; a longer value cannot name an icon,
/// so it is answered as "not found" without being copied.
constexpr std::uint64_t kMaxIconParameterLength = 64 * 1024;

/// The value of query parameter `name` when it is present and not empty.
std::optional<std::string_view> ReadParameter(IHttpSession& session, const char* name) {
  std::uint64_t length = 0;
  const char* value = session.GetQueryValue(name, &length);
  if (value == nullptr || length == 0) return std::nullopt;
  return std::string_view(value, static_cast<std::size_t>(length));
}

/// The catalogue served once the kind is settled, held for one request: the
/// one first read, or the newest read again after its file changed, which
/// `hold` keeps alive while the request uses it.
struct ServedCatalogue {
  const GameStore* store;
  const EyooIconLibrary* eyooIcons;
  const JsonText* answer;
  std::shared_ptr<const RereadCatalogue> hold;
};

/// Valid only once `state.gameList.ready` is set.
ServedCatalogue Served(PluginState& state) {
  GameListAnswer& list = state.gameList;
  if (list.replaced.load(std::memory_order_acquire)) {
    std::shared_ptr<const RereadCatalogue> latest;
    {
      std::shared_lock<SharedMutex> lock(list.latestGuard);
      latest = list.latest;
    }
    return {&latest->store, &latest->eyooIcons, &latest->answer, latest};
  }
  return {&state.store, &state.eyooIcons, &list.bytes, nullptr};
}

/// Runs `read` over the store and the eyoo icon library. Before the first
/// catalogue is served a detection may be filling them on another thread,
/// so the read waits for it; afterwards the served catalogue never changes
/// (a newer one replaces it whole) and is read without a lock.
template <typename Read>
auto ReadStore(PluginState& state, Read&& read) {
  if (state.gameList.ready.load(std::memory_order_acquire)) {
    const ServedCatalogue served = Served(state);
    return read(*served.store, *served.eyooIcons);
  }
  std::shared_lock<SharedMutex> lock(state.detectionGate);
  return read(std::as_const(state.store), std::as_const(state.eyooIcons));
}

/// True once a catalogue read again has replaced the first one.
bool CatalogueReplaced(const PluginState& state) {
  return state.gameList.replaced.load(std::memory_order_acquire);
}

DetectionContext MakeDetectionContext(PluginState& state, GameStore& store,
                                      EyooIconLibrary& eyooIcons) {
  const StartupValues& startup = state.startup.Get();
  DetectionContext context{store, eyooIcons, state.logger, startup.paths.hostDir,
                           startup.settings.catalog};
  context.exportTool = &state.exportTool;
  context.source = &state.gameList.source;
  return context;
}

/// Runs the detection chain unless a kind is settled; true once one is.
bool SettleKind(PluginState& state) {
  if (state.store.CurrentKind()) return true;
  DetectionContext context = MakeDetectionContext(state, state.store, state.eyooIcons);
  const std::optional<DisklessKind> kind = RunDetectionChain(context);
  if (!kind) return false;
  state.store.SetCurrentKind(*kind);
  return true;
}

/// Once the first catalogue is served: when the file it came from has
/// changed since it was last read (one stat), reads it again into a new
/// catalogue and publishes that. A read that fails keeps the catalogue
/// served; the file is tried again once it changes again. One request at a
/// time checks; the others serve what is published meanwhile.
void RereadIfChanged(PluginState& state) {
  GameListAnswer& list = state.gameList;
  std::unique_lock<SharedMutex> lock(list.reread, std::try_to_lock);
  if (!lock.owns_lock()) return;
  FileStamp now;
  // A file that is gone, or whose stamp cannot be read, leaves the
  // catalogue as it is.
  if (!GetFileStamp(list.source.path, now)) return;
  if (list.source.stamped && !FileChanged(list.source.stamp, now)) return;

  const std::optional<DisklessKind> kind = state.store.CurrentKind();
  if (!kind) return;
  auto fresh = std::make_shared<RereadCatalogue>();
  // The links are built from the program paths found by the detection.
  fresh->store.CopyProgramPaths(state.store);
  DetectionContext context = MakeDetectionContext(state, fresh->store, fresh->eyooIcons);
  const std::u16string path = list.source.path;
  if (!ReadCatalogue(context, *kind, path)) return;
  fresh->store.SetCurrentKind(*kind);
  fresh->answer = BuildGameListAnswer(fresh->store, kind, state.startup.Get().settings.iconUrls);
  std::shared_ptr<const RereadCatalogue> published = std::move(fresh);
  {
    std::unique_lock<SharedMutex> swap(list.latestGuard);
    list.latest.swap(published);
  }
  list.replaced.store(true, std::memory_order_release);
  // `published` now holds the catalogue replaced, freed here unless a
  // request still reads it.
}

std::vector<std::string> CopyHotList(PluginState& state,
                                     std::vector<std::string> HotGameLists::*list) {
  return ReadStore(state, [&](const GameStore& store, const EyooIconLibrary&) {
    return store.HotLists().*list;
  });
}

/// Room for the envelope around the list.
constexpr std::size_t kEnvelopeBytes = 96;
/// What a game of the list takes besides its texts and its URL: the keys,
/// their quotes, colons and commas, the braces and the comma after it.
constexpr std::size_t kGameFrameBytes =
    sizeof(R"({"id":"","name":"","file":"","startFile":"","path":"","path2":"","type":"",)"
           R"("link":"","ico":""},)") -
    1;
/// The longest "ico" URL (BuildIconUrl's bound).
constexpr std::size_t kMaxUrlBytes = 127;
/// The most UTF-8 bytes a UTF-16 unit of a field becomes in the answer: a
/// unit below 0x800 two at most, any other three (a surrogate pair, two
/// units, four), an escaped quotation mark or backslash two. Only control
/// characters, written as \u00XX, and escaped characters of a URL take
/// more; the buffer grows for those.
constexpr std::size_t kMaxBytesPerUnit = 3;

/// The room the "/list" answer of `catalog` takes up front: an upper bound
/// from the units of text the catalogue holds, so that the buffer is never
/// grown (and copied) while the answer is written, but for control
/// characters. Room not written is never touched and is given back when the
/// answer is finished.
std::size_t GameListAnswerBound(const GameCatalog& catalog) {
  // A game's block is its eight texts' ends and the texts, so its size
  // tells its units without reading the texts.
  std::size_t textBytes = 0;
  for (const auto& entry : catalog) textBytes += entry.second.HeapBytes();
  return kEnvelopeBytes + catalog.size() * (kGameFrameBytes + kMaxUrlBytes) +
         textBytes / sizeof(char16_t) * kMaxBytesPerUnit;
}

/// The success envelope up to the opening of "list": "code" 0, "msg" "OK",
/// "data" with "diskless" when a kind is settled.
void BeginSuccessAnswer(JsonWriter& json, std::optional<DisklessKind> settled) {
  json.BeginObject();
  json.Key("code");
  json.Int(0);
  json.Key("msg");
  json.Text(kMessageOk);
  json.Key("data");
  json.BeginObject();
  if (settled) {
    json.Key("diskless");
    json.Text(TraitsOf(*settled).text);
  }
  json.Key("list");
  json.BeginArray();
}

JsonText EndSuccessAnswer(JsonWriter& json) {
  json.EndArray();
  json.EndObject();
  json.EndObject();
  return json.Finish();
}

}  // namespace

JsonText BuildGameListAnswer(const GameStore& store, std::optional<DisklessKind> kind,
                             const IconUrlOptions& iconUrls) {
  const GameCatalog& catalog = store.Catalog();
  JsonWriter json(GameListAnswerBound(catalog));
  BeginSuccessAnswer(json, kind);
  IconUrlBuilder urls(catalog, kind, iconUrls);
  std::string url;
  for (const auto& entry : catalog) {
    const StoredGame& record = entry.second;
    json.BeginObject();
    // A field without a UTF-8 form (an unpaired surrogate) is written "".
    json.Key("id");
    json.WideText(record.Id());
    json.Key("name");
    json.WideText(record.Name());
    json.Key("file");
    json.WideText(record.File());
    json.Key("startFile");
    json.WideText(record.StartFile());
    json.Key("path");
    json.WideText(record.Path());
    json.Key("path2");
    json.WideText(record.Path2());
    json.Key("type");
    json.WideText(record.Type());
    json.Key("link");
    json.WideText(record.Link());
    // A URL carrying an id in a narrow code page other than UTF-8 could not
    // be sent in the answer; that game gets "".
    json.Key("ico");
    if (!urls.Build(record, url) || !json.TextIfValid(url)) {
      json.Text("");
    }
    json.EndObject();
  }
  return EndSuccessAnswer(json);
}

bool OnGameList(PluginState& state, IHttpSession& session) {
  GameListAnswer& answer = state.gameList;
  if (!answer.ready.load(std::memory_order_acquire)) {
    // One request runs the detection; requests that arrive meanwhile wait
    // here and then find the answer ready, or run the next attempt.
    std::unique_lock<SharedMutex> lock(state.detectionGate);
    if (!answer.ready.load(std::memory_order_relaxed)) {
      if (!SettleKind(state)) {
        lock.unlock();
        SendJson(session, kStatusOk, kBodyGameListFailed);
        return true;
      }
      answer.bytes = BuildGameListAnswer(state.store, state.store.CurrentKind(),
                                         state.startup.Get().settings.iconUrls);
      answer.ready.store(true, std::memory_order_release);
    }
  } else {
    RereadIfChanged(state);
  }
  const ServedCatalogue served = Served(state);
  SendJson(session, kStatusOk, *served.answer);
  return true;
}

bool OnGameIcon(PluginState& state, IHttpSession& session) {
  std::optional<std::string_view> id = ReadParameter(session, "id");
  std::optional<std::string_view> kind = ReadParameter(session, "diskless");
  if (!id || !kind) {
    SendJson(session, kStatusNotFound, kBodyBadParameter);
    return true;
  }
  if (id->size() > kMaxIconParameterLength || kind->size() > kMaxIconParameterLength) {
    SendJson(session, kStatusNotFound, kBodyNotFound);
    return true;
  }
  std::string idText(*id);
  std::string kindText(*kind);
  std::vector<std::uint8_t> bytes;
  bool found = ReadStore(state, [&](const GameStore& store, const EyooIconLibrary& eyooIcons) {
    IconContext context{store, eyooIcons, state.logger, state.startup.Get().paths.cacheRoot,
                        &state.iconFolders};
    return GetGameIconPath(context, idText, kindText, bytes);
  });
  if (found) {
    session.SendResponse(kStatusOk, kPngContentType, bytes.data(), bytes.size());
  } else {
    SendJson(session, kStatusNotFound, kBodyNotFound);
  }
  return true;
}

bool OnHotGames(PluginState& state, IHttpSession& session) {
  std::optional<std::string_view> kind = ReadParameter(session, "diskless");
  if (!kind) {
    SendJson(session, kStatusNotFound, kBodyBadParameter);
    return true;
  }
  const std::optional<DisklessKind> hotKind = ParseKind(*kind);
  if (!hotKind) {
    SendJson(session, kStatusNotFound, kBodyNotFound);
    return true;
  }
  const std::optional<DisklessKind> settled = state.store.CurrentKind();
  const KindTraits& traits = TraitsOf(*hotKind);
  // A catalogue's list changes when the catalogue is read again, so the
  // answer kept for the catalogue first read is not served after that.
  const bool keepable = traits.hotSource != HotListSource::kCatalogue || !CatalogueReplaced(state);
  HotAnswers& answers = state.hotAnswers;
  if (const KeptHotAnswer* kept = keepable ? answers.Find(*hotKind, settled) : nullptr) {
    SendJson(session, kStatusOk, kept->bytes);
    return true;
  }

  std::vector<std::string> games;
  bool found = false;
  // Whether the list can no longer change, so that its answer may be kept:
  // a web list once fetched, a catalogue list once the kind is settled.
  bool final = false;
  switch (traits.hotSource) {
    case HotListSource::kIcafe8Web:
      found = state.online != nullptr && state.online->GetHotGames_ICAFE8(games);
      final = found;
      break;
    case HotListSource::kCloudWeb:
      found = state.online != nullptr && state.online->GetHotGames_CLOUD(games);
      final = found;
      break;
    case HotListSource::kCatalogue:
      games = CopyHotList(state, traits.hotList);
      found = traits.hotServedEmpty || !games.empty();
      final = settled.has_value() && keepable;
      break;
  }
  if (!found) {
    SendJson(session, kStatusNotFound, kBodyNotFound);
    return true;
  }

  std::size_t expected = kEnvelopeBytes;
  for (const std::string& game : games) expected += game.size() + 3;
  JsonWriter json(expected);
  BeginSuccessAnswer(json, settled);
  for (const std::string& game : games) {
    // One entry that is not UTF-8 would make the whole answer empty.
    json.TextIfValid(game);
  }
  const JsonText bytes = EndSuccessAnswer(json);
  if (final) {
    // A hot list is short; its kept answer is a string of its own.
    SendJson(session, kStatusOk, answers.Keep(*hotKind, settled, std::string(bytes.view())).bytes);
  } else {
    SendJson(session, kStatusOk, bytes);
  }
  return true;
}

bool OnSteamAppList(PluginState& state, IHttpSession& session) {
  VolumeInfo volume;
  if (HostApi* host = state.host.load(std::memory_order_acquire)) host->QueryVolume(&volume);
  std::u16string_view root = FieldText(volume.root);
  if (root.empty()) {
    SendJson(session, kStatusOk, kBodyNoVolume);
    return true;
  }
  std::u16string fileName(root);
  fileName += u"steam\\config\\applist.vdf";
  std::string bytes;
  std::uint32_t error = 0;
  if (ReadAll(fileName, bytes, &error, kMaxSteamAppListBytes)) {
    SendJson(session, kStatusOk, bytes);
    return true;
  }
  char body[kReadErrorBodyCapacity];
  int length = FormatBounded(body, sizeof body, "{\"code\":%d,\"msg\":\"read applist error\"}",
                             static_cast<int>(error));
  SendJson(session, kStatusOk,
           std::string_view(body, length > 0 ? static_cast<std::size_t>(length) : 0));
  return true;
}

}  // namespace tsb
