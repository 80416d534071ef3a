// The endpoints "/list", "/ico", "/hot" and "/steamtq_list".
#include "core/endpoints.h"

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/detection.h"
#include "core/json.h"
#include "core/responses.h"
#include "icons/icon_resolver.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/utf.h"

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

/// Runs `read` over the store. Before the kind is settled a detection may be
/// filling the store on another thread, so the read waits for it; afterwards
/// the store no longer changes and is read without a lock.
template <typename Read>
auto ReadStore(PluginState& state, Read&& read) {
  if (state.store.CurrentKind() != nullptr) return read();
  std::shared_lock<SharedMutex> lock(state.detectionGate);
  return read();
}

std::string Utf8Field(std::u16string_view text) {
  std::optional<std::string> narrow = ToNarrow(kCpUtf8, text);
  return narrow ? std::move(*narrow) : std::string();
}

/// Runs the detection chain unless a kind is settled; true once one is.
bool SettleKind(PluginState& state) {
  if (state.store.CurrentKind() != nullptr) return true;
  DetectionContext context{state.store, state.eyooIcons, state.logger, state.paths.hostDir,
                           state.settings.catalog};
  const char* kind = RunDetectionChain(context);
  if (kind == nullptr) return false;
  state.store.SetCurrentKind(kind);
  return true;
}

std::vector<std::string> CopyHotList(PluginState& state,
                                     std::vector<std::string> HotGameLists::*list) {
  return ReadStore(state, [&] { return state.store.HotLists().*list; });
}

}  // namespace

std::string BuildGameListAnswer(const GameStore& store, const char* kind,
                                const IconUrlOptions& iconUrls) {
  JsonDocument document;
  document.AddCode(0);
  document.AddMessage(kMessageOk);
  JsonNode data = document.AddData();
  data.AddStaticText("diskless", kind);
  JsonNode list = data.AddList();
  const GameCatalog& catalog = store.Catalog();
  list.ReserveElements(catalog.size());

  std::string url;
  for (const auto& entry : catalog) {
    const GameRecord& record = entry.second;
    JsonNode game = list.AppendObject();
    game.AddText("id", Utf8Field(FieldText(record.id)));
    game.AddText("name", Utf8Field(FieldText(record.name)));
    game.AddText("file", Utf8Field(FieldText(record.file)));
    game.AddText("startFile", Utf8Field(FieldText(record.startFile)));
    game.AddText("path", Utf8Field(FieldText(record.path)));
    game.AddText("path2", Utf8Field(FieldText(record.path2)));
    game.AddText("type", Utf8Field(FieldText(record.type)));
    game.AddText("link", Utf8Field(FieldText(record.link)));
    url.clear();
    // A URL carrying an id in a narrow code page other than UTF-8 could not
    // be serialised and would empty the whole answer; that game gets "".
    bool haveUrl = BuildIconUrl(record, kind, iconUrls, url) && IsValidUtf8(url);
    game.AddText("ico", haveUrl ? std::string_view(url) : std::string_view());
  }
  return document.Serialize();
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
      answer.bytes =
          BuildGameListAnswer(state.store, state.store.CurrentKind(), state.settings.iconUrls);
      answer.ready.store(true, std::memory_order_release);
    }
  }
  SendJson(session, kStatusOk, answer.bytes);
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
  std::string contentType = kPngContentType;
  std::vector<std::uint8_t> bytes;
  IconContext context{state.store, state.eyooIcons, state.logger, state.paths.cacheRoot};
  bool found = ReadStore(
      state, [&] { return GetGameIconPath(context, idText, kindText, bytes, contentType); });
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
  std::vector<std::string> games;
  bool found = false;
  if (EqualsIgnoreAsciiCase(*kind, kKindIcafe8)) {
    found = state.online != nullptr && state.online->GetHotGames_ICAFE8(games);
  } else if (EqualsIgnoreAsciiCase(*kind, kKindCloud)) {
    found = state.online != nullptr && state.online->GetHotGames_CLOUD(games);
  } else if (EqualsIgnoreAsciiCase(*kind, kKindEyoo)) {
    games = CopyHotList(state, &HotGameLists::eyoo);
    found = !games.empty();
  } else if (EqualsIgnoreAsciiCase(*kind, kKindNds)) {
    games = CopyHotList(state, &HotGameLists::nds);
    found = !games.empty();
  } else if (EqualsIgnoreAsciiCase(*kind, kKindWz)) {
    // The "wz" list is served even when empty.
    games = CopyHotList(state, &HotGameLists::wz);
    found = true;
  }
  if (!found) {
    SendJson(session, kStatusNotFound, kBodyNotFound);
    return true;
  }

  JsonDocument document;
  document.AddCode(0);
  document.AddMessage(kMessageOk);
  JsonNode data = document.AddData();
  if (const char* settled = state.store.CurrentKind()) data.AddStaticText("diskless", settled);
  JsonNode list = data.AddList();
  list.ReserveElements(games.size());
  for (const std::string& game : games) {
    // One entry that is not UTF-8 would make the whole answer empty.
    if (IsValidUtf8(game)) list.AppendText(game);
  }
  SendJson(session, kStatusOk, document.Serialize());
  return true;
}

bool OnSteamAppList(PluginState& state, IHttpSession& session) {
  VolumeInfo volume;
  if (state.host != nullptr) state.host->QueryVolume(&volume);
  std::u16string_view root = FieldText(volume.root);
  if (root.empty()) {
    SendJson(session, kStatusOk, kBodyNoVolume);
    return true;
  }
  std::u16string fileName(root);
  fileName += u"steam\\config\\applist.vdf";
  std::string bytes;
  std::uint32_t error = 0;
  if (ReadAll(fileName, bytes, &error)) {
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
