// Runs tsb_https_test_server as a child process and talks to it through its
// folder: the server writes its port and certificate paths there and reads
// the pages to serve from it.
#include "tests/support/https_server_process.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/utf.h"
#include "tests/support/temp_dir.h"

namespace tsb::test {

namespace {

std::atomic<unsigned> gServerCounter{0};

std::u16string Wide(std::string_view ascii) {
  return Utf8ToUtf16Lenient(ascii);
}

std::u16string PageFile(const std::u16string& folder, std::string_view path) {
  std::string name(path.substr(!path.empty() && path[0] == '/' ? 1 : 0));
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return JoinPath(JoinPath(folder, u"pages"), Wide(name));
}

// The port in `text`, or 0 when it holds none.
std::uint16_t ParsePort(std::string_view text) {
  unsigned long port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || port > 65535) break;
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  return port > 65535 ? 0 : static_cast<std::uint16_t>(port);
}

}  // namespace

HttpsServerProcess::HttpsServerProcess() {
  folder_ = JoinPath(TempFolder(),
                     Wide("tsb-https-" + std::to_string(CurrentProcessId()) + "-" +
                          std::to_string(TickCount64()) + "-" + std::to_string(gServerCounter++)));
  CreateDirectories(JoinPath(folder_, u"pages"));
  // TSB_HTTPS_TEST_SERVER names a server program of another build, such as the
  // native Linux server that the Windows tests start under Wine. Such a program
  // runs outside this process's system, where our process id names nobody, so
  // it is not told the parent: it ends when its folder is removed.
  const std::optional<std::string> external = GetEnvironmentValue("TSB_HTTPS_TEST_SERVER");
  const bool ownBuild = !external.has_value() || external->empty();
  const std::u16string program =
      ownBuild ? JoinPath(BinaryFolder(), u"tsb_https_test_server") : Utf8ToUtf16Lenient(*external);
  std::u16string commandLine = u"\"" + program + u"\" --folder \"" + folder_ + u"\"";
  if (ownBuild) commandLine += u" --parent-pid " + Wide(std::to_string(CurrentProcessId()));
  if (!StartProcess(commandLine, nullptr, &processId_)) {
    problem_ = "cannot start " + Utf16ToUtf8Lenient(program);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string portText;
  while (!ReadAll(JoinPath(folder_, u"port"), portText)) {
    if (std::chrono::steady_clock::now() > deadline) {
      problem_ = "the test server did not start listening";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The file names of the certificates as this process's own libcurl opens
  // them (the server's own ca_path is in the server's system's form).
  std::string unused;
  const std::u16string ca = JoinPath(folder_, u"ca.pem");
  const std::u16string otherCa = JoinPath(folder_, u"other_ca.pem");
  const std::optional<std::string> caName = ToNativeFileName(ca);
  const std::optional<std::string> otherCaName = ToNativeFileName(otherCa);
  if (!ReadAll(ca, unused) || !ReadAll(otherCa, unused) || !caName || !otherCaName) {
    problem_ = "the test server wrote no certificates";
    return;
  }
  caBundle_ = *caName;
  otherCaBundle_ = *otherCaName;
  std::string silentPortText;
  const std::uint16_t silentPort =
      ReadAll(JoinPath(folder_, u"silent_port"), silentPortText) ? ParsePort(silentPortText) : 0;
  const std::uint16_t port = ParsePort(portText);
  if (port == 0 || silentPort == 0) {
    problem_ = "the test server wrote a bad port";
    return;
  }
  silentPort_ = silentPort;
  port_ = port;
}

HttpsServerProcess::~HttpsServerProcess() {
  if (processId_ != 0) TerminateProcessById(processId_);
  RemoveTree(folder_);
}

std::string HttpsServerProcess::Host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string HttpsServerProcess::SilentHost() const {
  return "127.0.0.1:" + std::to_string(silentPort_);
}

std::string HttpsServerProcess::Url(std::string_view path) const {
  return "https://" + Host() + std::string(path);
}

void HttpsServerProcess::SetPage(std::string_view path, std::string_view body) const {
  WriteAllAtomic(PageFile(folder_, path), body.data(), static_cast<std::uint32_t>(body.size()));
}

void HttpsServerProcess::RemovePage(std::string_view path) const {
  RemoveFile(PageFile(folder_, path));
}

}  // namespace tsb::test
