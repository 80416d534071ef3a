// Development hosts as real processes, and the HTTP client side.
#include "bench/bench_hosts.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/bench_memory.h"
#include "bench/ratio_reporter.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"

namespace tsb::bench {

// Starts a host program as a separate process, learns its port from a file the host writes, and
// acts as its HTTP client on the loopback address. A caller constructs the process object, checks
// that the port is not 0, then passes the port to the fetch functions. The icon URLs cut out of
// one fetched list can serve as the paths of the parallel fetch. The process id set at the start
// also serves the memory readings and the termination.
HostProcess::HostProcess(const std::u16string& program, const std::u16string& folder,
                         const std::u16string& arguments) {
  static std::atomic<int> counter{0};
  // The digits pass through the path converter only to be widened: "7" has no leading slash, so it
  // gains no drive.
  const std::u16string portFile =
      JoinPath(folder, u"port-" + WindowsPath(std::to_string(counter++)) + u".txt");
  // A file left under this name would otherwise be read as the new host's port.
  RemoveFile(portFile);
  const std::u16string command =
      u"\"" + program + u"\" --quiet --port 0 --port-file \"" + portFile + u"\" " + arguments;
  const Clock::time_point start = Clock::now();
  if (!StartProcess(command, folder.c_str(), &processId_)) return;
  const Clock::time_point deadline = start + std::chrono::seconds(30);
  // On timeout the port stays 0, but the process id is set, so the destructor still ends the
  // process.
  while (port_ == 0 && Clock::now() < deadline) {
    std::string text;
    if (ReadAll(portFile, text) && !text.empty()) {
      port_ = std::stoi(text);
      startSeconds_ = SecondsSince(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  RemoveFile(portFile);
}

HostProcess::~HostProcess() {
  if (processId_ != 0) TerminateProcessById(processId_);
}

long HostProcess::ResidentKb() const {
  return ProcessStatusKb(processId_, "VmRSS");
}

long HostProcess::PeakResidentKb() const {
  return ProcessStatusKb(processId_, "VmHWM");
}

bool FetchAll(int port, const std::vector<std::string>& paths, int connections,
              std::vector<std::string>* bodies) {
  if (bodies != nullptr) bodies->assign(paths.size(), std::string());
  std::atomic<std::size_t> next{0};
  std::atomic<int> opened{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> workers;
  for (int c = 0; c < connections; ++c) {
    workers.emplace_back([&, c] {
      // Each connection opens once the one before has had its first answer:
      // the development host's server (cpp-httplib) listens with a backlog
      // of 5, and a burst of 8 connects loses some, each then waiting 1 s
      // for the retried handshake, which would swamp every figure.
      while (opened.load() < c) std::this_thread::yield();
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      bool first = true;
      // The shared counter hands each index to one worker, so the writes into the bodies need no
      // lock.
      for (std::size_t i = next++; i < paths.size(); i = next++) {
        httplib::Result result = client.Get(paths[i]);
        // Counted even when the request failed, since the next worker waits for it.
        if (first) {
          first = false;
          ++opened;
        }
        if (!result || result->status != 200) {
          ok = false;
          continue;
        }
        if (bodies != nullptr) (*bodies)[i] = std::move(result->body);
      }
      // A worker that found no path left must count too, or later ones would spin forever and the
      // joins would never return.
      if (first) ++opened;
    });
  }
  for (std::thread& worker : workers) worker.join();
  return ok;
}

bool FetchOne(int port, const std::string& path, std::string& body) {
  httplib::Client client("127.0.0.1", port);
  httplib::Result result = client.Get(path);
  if (!result || result->status != 200) return false;
  body = std::move(result->body);
  return true;
}

std::vector<std::string> IconUrls(const std::string& listAnswer) {
  static constexpr std::string_view kKey = "\"ico\":\"";
  std::vector<std::string> urls;
  for (std::size_t at = listAnswer.find(kKey); at != std::string::npos;
       at = listAnswer.find(kKey, at)) {
    // In {"ico":"/a"} the key is found at 1, the URL starts at 8 and its closing quote is at 10,
    // giving "/a".
    at += kKey.size();
    const std::size_t end = listAnswer.find('"', at);
    if (end == std::string::npos) break;
    urls.push_back(listAnswer.substr(at, end - at));
    at = end;
  }
  return urls;
}

std::u16string WindowsPath(const std::string& native) {
  // "/tmp/a" becomes "Z:\tmp\a"; a relative path only has its slashes turned.
  std::u16string wide = native.empty() || native[0] != '/' ? u"" : u"Z:";
  for (char c : native) wide.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  return wide;
}

}  // namespace tsb::bench
