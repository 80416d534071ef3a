// Development hosts started as real processes for the benchmarks that play
// a front end over HTTP, and the client side of those benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsb::bench {

/// A development host started with `arguments` (plus a free port, a port
/// file and --quiet), ended with the object.
class HostProcess {
 public:
  /// Starts `program` in `folder` and waits (at most 30 s) until it listens.
  HostProcess(const std::u16string& program, const std::u16string& folder,
              const std::u16string& arguments);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  /// 0 when the host did not start.
  int port() const { return port_; }
  std::uint32_t processId() const { return processId_; }
  /// From the start of the process until its port file named the port.
  double startSeconds() const { return startSeconds_; }
  /// Resident memory now and at its peak, in kB (-1 when unknown).
  long ResidentKb() const;
  long PeakResidentKb() const;

 private:
  std::uint32_t processId_ = 0;
  int port_ = 0;
  double startSeconds_ = 0;
};

/// GETs every path of `paths` over `connections` keep-alive connections at
/// once, as a browser fetches a page's images. Fills `bodies` (in the order
/// of `paths`) when given. False when any request failed or was not 200.
bool FetchAll(int port, const std::vector<std::string>& paths, int connections,
              std::vector<std::string>* bodies = nullptr);

/// One GET on a fresh connection; false when it failed or was not 200.
bool FetchOne(int port, const std::string& path, std::string& body);

/// The "ico" URLs of a "/list" answer, in list order.
std::vector<std::string> IconUrls(const std::string& listAnswer);

/// The wide Windows form of a native path of this machine (Z: is the root).
std::u16string WindowsPath(const std::string& native);

}  // namespace tsb::bench
