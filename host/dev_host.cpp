// The development host's HostApi, its HTTP sessions and its server.
#include "host/dev_host.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "host/fixed_files.h"
#include "host/host_server.h"
#include "host/request_log.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/listen_socket.h"

namespace tsb::devhost {

namespace {

http_verb VerbOf(const std::string& method) {
  struct Entry {
    std::string_view name;
    http_verb verb;
  };
  static constexpr Entry kVerbs[] = {
      {"GET", http_get},       {"POST", http_post}, {"PUT", http_put},
      {"DELETE", http_delete}, {"HEAD", http_head}, {"OPTIONS", http_options},
      {"PATCH", http_patch},
  };
  for (const Entry& entry : kVerbs) {
    if (entry.name == method) return entry.verb;
  }
  return http_other;
}

/// One request as the plug-in sees it. The query values are the server's
/// decoded copies, which live as long as the request, so they stay readable
/// until the handler returns.
class DevSession final : public IHttpSession {
 public:
  DevSession(const httplib::Request& request, httplib::Response& response)
      : request_(request), response_(response) {}

  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void SendResponse(std::int32_t status, const char* contentType, const void* body,
                    std::uint64_t length) override {
    response_.status = status;
    const char* type = contentType != nullptr ? contentType : "application/octet-stream";
    if (body == nullptr || length == 0) {
      response_.set_content(std::string(), type);
    } else {
      response_.set_content(static_cast<const char*>(body), static_cast<std::size_t>(length), type);
    }
    sent_ = true;
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  const char* GetQueryValue(const char* name, std::uint64_t* length) override {
    if (name == nullptr) return nullptr;
    auto found = request_.params.find(name);
    if (found == request_.params.end()) return nullptr;
    if (length != nullptr) *length = found->second.size();
    return found->second.data();
  }

  bool sent() const { return sent_; }

 private:
  const httplib::Request& request_;
  httplib::Response& response_;
  bool sent_ = false;
};

/// Whether requests of this method reach the route and come without a body
/// (cpp-httplib reads the body of the others before their handler).
bool RoutedWithoutBody(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

void SendNotFound(httplib::Response& response) {
  response.status = 404;
  response.set_content("Not Found", "text/plain");
}

constexpr char kJsonType[] = "application/json; charset=utf-8";

/// When the request that this server thread works on reached routing; the
/// request log measures from there. Requests refused before routing (a
/// target too long, a malformed request line) are logged with 0 ms.
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local bool requestTimed = false;

void LogRequest(const httplib::Request& request, const httplib::Response& response) {
  double milliseconds = 0.0;
  if (requestTimed) {
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             requestStart)
                       .count();
    requestTimed = false;
  }
  const std::string& target = request.target.empty() ? request.path : request.target;
  const std::string line = RequestLogLine(request.method, target, response.status,
                                          response.body.size(), milliseconds) +
                           "\n";
  // One write per line, so that lines of concurrent requests do not mix.
  // Microsoft's C library buffers standard error when it is a pipe or a
  // file; the flush puts each line out at once, so a log reader sees it
  // while the host runs and none is lost when the host is ended.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

/// How many connections are served at once: each has a server thread of its
/// own while it is open, waiting for its next request between requests. A
/// page that loads every icon of a list opens many at once; connections
/// beyond these wait until a thread is free.
constexpr std::size_t kServerThreads = 64;
/// How many requests one kept-alive connection carries before the server
/// closes it. The library's own limit, 5, made clients open a new
/// connection every few requests.
constexpr std::size_t kRequestsPerConnection = 10000;

/// Whether some program accepts connections on address:port.
bool SomethingListens(const std::string& address, int port) {
  const std::string probed = address == "0.0.0.0" ? "127.0.0.1" : address == "::" ? "::1" : address;
  httplib::Client probe(probed, port);
  probe.set_connection_timeout(1);
  probe.set_read_timeout(1);
  httplib::Result result = probe.Get("/");
  return result || result.error() != httplib::Error::Connection;
}

}  // namespace

void DevHostApi::QueryVolume(VolumeInfo* volume) {
  if (volume == nullptr) return;
  CopyToField(volume->root, std::size(volume->root), steamVolume_);
}

std::int32_t DevHostApi::RegisterRoute(const char* name, const RouteHandler& handler,
                                       std::int32_t /*flags*/) {
  if (name == nullptr || !handler) return 0;
  std::unique_lock<SharedMutex> lock(mutex_);
  routePrefix_ = std::string("/") + name;
  handler_ = handler;
  return 1;
}

std::string DevHostApi::RoutePrefix() const {
  std::shared_lock<SharedMutex> lock(mutex_);
  return routePrefix_;
}

bool DevHostApi::Dispatch(IHttpSession* session, http_verb verb, const char* url,
                          std::uint64_t length) {
  std::shared_lock<SharedMutex> lock(mutex_);
  if (!handler_) return false;
  return handler_(session, verb, url, length);
}

struct DevServer::Impl {
  DevHostApi& api;
  ServerOptions options;
  HostServer server;
  std::string routePrefix;

  Impl(DevHostApi& hostApi, ServerOptions serverOptions)
      : api(hostApi), options(std::move(serverOptions)) {}

  void HandleRoute(const httplib::Request& request, httplib::Response& response) {
    // The handler gets the URL as it arrived: path and query, not decoded.
    const std::string& url = request.target.empty() ? request.path : request.target;
    if (url.compare(0, routePrefix.size(), routePrefix) != 0) {
      SendNotFound(response);
      return;
    }
    if (options.fixedBody) {
      response.status = 200;
      response.set_content(*options.fixedBody, kJsonType);
      return;
    }
    if (!options.fixedDir.empty()) {
      AnswerFromFixedDir(request, response);
      return;
    }
    DevSession session(request, response);
    api.Dispatch(&session, VerbOf(request.method), url.data(), url.size());
    if (!session.sent()) SendNotFound(response);
  }

  void AnswerFromFixedDir(const httplib::Request& request, httplib::Response& response) {
    const std::string_view path = std::string_view(request.path).substr(routePrefix.size());
    std::optional<std::u16string> file = FixedFileFor(options.fixedDir, path);
    std::string body;
    if (!file || !ReadAll(*file, body)) {
      SendNotFound(response);
      return;
    }
    response.status = 200;
    response.set_content(body, kJsonType);
  }

  void SetUp() {
    const bool fixedAnswers = options.fixedBody || !options.fixedDir.empty();
    routePrefix = fixedAnswers ? std::string("/TitleShelfBridge") : api.RoutePrefix();
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server.set_keep_alive_max_count(kRequestsPerConnection);
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          if (options.logRequests) {
            requestStart = std::chrono::steady_clock::now();
            requestTimed = true;
          }
          // A request without a body reaches the route here, without the
          // library's match of every registered pattern; one with a body
          // goes on to the library, which reads the body first.
          if (!routePrefix.empty() && RoutedWithoutBody(request.method) &&
              request.path.starts_with(routePrefix)) {
            HandleRoute(request, response);
            return httplib::Server::HandlerResponse::Handled;
          }
          return httplib::Server::HandlerResponse::Unhandled;
        });
    if (options.logRequests) server.set_logger(LogRequest);
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kIndexHtml, "text/html; charset=utf-8");
    });
    if (routePrefix.empty()) return;
    // Every method reaches the route; the decoded path only picks the
    // handler, the raw target is what the plug-in sees.
    std::string pattern = routePrefix + R"([\s\S]*)";
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      HandleRoute(request, response);
    };
    server.Get(pattern, handler);
    server.Post(pattern, handler);
    server.Put(pattern, handler);
    server.Patch(pattern, handler);
    server.Delete(pattern, handler);
    server.Options(pattern, handler);
  }
};

DevServer::DevServer(DevHostApi& api, ServerOptions options)
    : impl_(std::make_unique<Impl>(api, std::move(options))) {
  impl_->SetUp();
}

DevServer::~DevServer() = default;

int DevServer::Bind(std::string* problem) {
  const std::string& address = impl_->options.listenAddress;
  const int port = impl_->options.port;
  // The platform layer makes the socket: exclusive, with TCP_NODELAY (small
  // answers go out at once instead of waiting some 40 ms for the client's
  // delayed acknowledgement) and a long queue of waiting connections.
  std::uintptr_t socket = 0;
  int bound = -1;
  if (OpenListeningSocket(address, port, socket, bound)) {
    impl_->server.Adopt(socket);
    return bound;
  }
  if (problem != nullptr) {
    *problem = port != 0 && SomethingListens(address, port)
                   ? "port " + std::to_string(port) + " on " + address +
                         " is in use by another program; stop it or choose another port with --port"
                   : "cannot listen on " + address + ":" + std::to_string(port) +
                         " (is the address one of this machine's?)";
  }
  return -1;
}

bool DevServer::Serve() {
  return impl_->server.listen_after_bind();
}

void DevServer::Stop() {
  impl_->server.StopServing();
}

}  // namespace tsb::devhost
