// Runs tsb_https_test_server as a child process and talks to it through its
// folder: the server writes its port and certificate paths there and reads
// the pages to serve from it.
#include "tests/support/https_server_process.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"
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

}  // namespace

HttpsServerProcess::HttpsServerProcess() {
  folder_ = JoinPath(TempFolder(),
                     Wide("tsb-https-" + std::to_string(CurrentProcessId()) + "-" +
                          std::to_string(TickCount64()) + "-" + std::to_string(gServerCounter++)));
  CreateDirectories(JoinPath(folder_, u"pages"));
  const std::u16string program = JoinPath(BinaryFolder(), u"tsb_https_test_server");
  const std::u16string commandLine = u"\"" + program + u"\" --folder \"" + folder_ +
                                     u"\" --parent-pid " + Wide(std::to_string(CurrentProcessId()));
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
  if (!ReadAll(JoinPath(folder_, u"ca_path"), caBundle_) ||
      !ReadAll(JoinPath(folder_, u"other_ca_path"), otherCaBundle_)) {
    problem_ = "the test server wrote no certificates";
    return;
  }
  unsigned long port = 0;
  for (const char c : portText) {
    if (c < '0' || c > '9' || port > 65535) break;
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port == 0 || port > 65535) {
    problem_ = "the test server wrote a bad port";
    return;
  }
  port_ = static_cast<std::uint16_t>(port);
}

HttpsServerProcess::~HttpsServerProcess() {
  if (processId_ != 0) TerminateProcessById(processId_);
  RemoveTree(folder_);
}

std::string HttpsServerProcess::Host() const {
  return "127.0.0.1:" + std::to_string(port_);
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
