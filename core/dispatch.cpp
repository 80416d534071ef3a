// Request dispatch: the route handler that picks one endpoint per request.
#include "core/dispatch.h"

#include <exception>
#include <string_view>

#include "core/endpoints.h"
#include "core/responses.h"
#include "log/logger.h"
#include "platform/text.h"

namespace tsb {

namespace {

/// "/" and the 16 characters of the route name.
constexpr std::uint64_t kRoutePrefixLength = 17;

/// Passes every call on to the host's session and remembers whether an
/// answer went out, so that at most one is sent even when an endpoint fails
/// half-way.
class AnswerOnceSession final : public IHttpSession {
 public:
  explicit AnswerOnceSession(IHttpSession& inner) : inner_(inner) {}

  void Reserved0() override { inner_.Reserved0(); }
  void Reserved1() override { inner_.Reserved1(); }
  void Reserved2() override { inner_.Reserved2(); }
  void Reserved3() override { inner_.Reserved3(); }
  void SendResponse(std::int32_t status, const char* contentType, const void* body,
                    std::uint64_t length) override {
    if (sent_) return;
    sent_ = true;
    inner_.SendResponse(status, contentType, body, length);
  }
  void Reserved5() override { inner_.Reserved5(); }
  void Reserved6() override { inner_.Reserved6(); }
  void Reserved7() override { inner_.Reserved7(); }
  const char* GetQueryValue(const char* name, std::uint64_t* length) override {
    return inner_.GetQueryValue(name, length);
  }

  bool sent() const { return sent_; }

 private:
  IHttpSession& inner_;
  bool sent_ = false;
};

struct Route {
  std::string_view prefix;
  bool (*endpoint)(PluginState&, IHttpSession&);
  const char* name;
  /// What the client gets when the endpoint fails before answering.
  std::int32_t failureStatus;
  std::string_view failureBody;
};

constexpr Route kRoutes[] = {
    {"/list", OnGameList, "OnGameList", kStatusOk, kBodyGameListFailed},
    {"/ico", OnGameIcon, "OnGameIcon", kStatusNotFound, kBodyNotFound},
    {"/hot", OnHotGames, "OnHotGames", kStatusNotFound, kBodyNotFound},
    {"/steamtq_list", OnSteamAppList, "OnSteamAppList", kStatusNotFound, kBodyNotFound},
};

void LogFailure(Logger& logger, const char* endpoint, const char* what) noexcept {
  try {
    LogError(logger, "[%s]%s failed: %s", "OnHttpRequest", endpoint, what);
  } catch (...) {
    // Logging is best effort here; the answer still goes out.
  }
}

bool RunEndpoint(PluginState& state, IHttpSession& session, const Route& route) noexcept {
  AnswerOnceSession guarded(session);
  try {
    return route.endpoint(state, guarded);
  } catch (const std::exception& e) {
    LogFailure(state.logger, route.name, e.what());
  } catch (...) {
    LogFailure(state.logger, route.name, "unknown exception");
  }
  if (!guarded.sent()) {
    try {
      SendJson(guarded, route.failureStatus, route.failureBody);
    } catch (...) {
      // The host's own send failed; there is nothing left to answer with.
    }
  }
  return true;
}

}  // namespace

bool OnHttpRequest(PluginState& state, IHttpSession* session, http_verb /*verb*/, const char* url,
                   std::uint64_t length) noexcept {
  if (session == nullptr || url == nullptr || length < kRoutePrefixLength) return true;
  std::string_view rest(url + kRoutePrefixLength,
                        static_cast<std::size_t>(length - kRoutePrefixLength));
  if (rest.size() < 2) return true;
  // The route names are lower case; only the routes with the same letter
  // after the slash are compared in full.
  const char letter = static_cast<char>(rest[1] | 0x20);
  for (const Route& route : kRoutes) {
    if (route.prefix[1] == letter && StartsWithIgnoreAsciiCase(rest, route.prefix)) {
      return RunEndpoint(state, *session, route);
    }
  }
  return true;
}

}  // namespace tsb
