// HttpGet on a pooled handle, which keeps its TLS connection to the loopback
// test server, against a fresh handle (new connection and handshake) per
// request. Both report requests per second.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "online/http_client.h"
#include "tests/support/https_server_process.h"

namespace {

tsb::test::HttpsServerProcess& Server() {
  // Destroyed at exit, which ends the server and removes its folder.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  static tsb::test::HttpsServerProcess server;
  (void)curlReady;
  return server;
}

bool Fetch(tsb::CurlHandlePool& pool, const std::string& url, std::string& body) {
  tsb::HttpRequest request;
  request.body = &body;
  return tsb::HttpGet(pool, url.c_str(), request) == 200;
}

void BM_HttpGetPooledHandle(benchmark::State& state) {
  auto& server = Server();
  if (!server.ok()) {
    state.SkipWithError(server.problem().c_str());
    return;
  }
  const std::string url = server.Url("/status/200");
  tsb::CurlHandlePool pool;
  pool.SetCaBundle(server.CaBundle());
  std::string body;
  Fetch(pool, url, body);  // opens the connection that the loop reuses
  for (auto _ : state) {
    if (!Fetch(pool, url, body)) state.SkipWithError("request failed");
  }
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HttpGetPooledHandle)->UseRealTime();

void BM_HttpGetFreshHandle(benchmark::State& state) {
  auto& server = Server();
  if (!server.ok()) {
    state.SkipWithError(server.problem().c_str());
    return;
  }
  const std::string url = server.Url("/status/200");
  std::string body;
  for (auto _ : state) {
    tsb::CurlHandlePool pool;
    pool.SetCaBundle(server.CaBundle());
    if (!Fetch(pool, url, body)) state.SkipWithError("request failed");
  }
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HttpGetFreshHandle)->UseRealTime();

}  // namespace
