// The demo's hot-list service: a small HTTPS server on loopback that plays
// the web services of the "cloud" and "icafe8" vendors for the demo cafe.
//
//   tsb_demo_hot_service --pages DIR --cert FILE --key FILE [--port N]
//                        [--port-file FILE] [--quiet]
//
// GET /<path> answers with the file DIR/<path> (plain names: no "." or
// "..") with status 200, as JSON when it begins with "{" or "[", else as
// HTML; any other request gets 404. The certificate (PEM, for 127.0.0.1) and
// its key come from files, so the demo can make its own certificate
// authority and name it in Hearthlift.ini. It serves until Ctrl-C or a
// termination request.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: tsb_demo_hot_service --pages DIR --cert FILE --key FILE [options]\n"
    "\n"
    "Serves the files of DIR over HTTPS on 127.0.0.1: GET /PATH answers with DIR/PATH.\n"
    "\n"
    "  --pages DIR       the folder of pages\n"
    "  --cert FILE       the server certificate (PEM)\n"
    "  --key FILE        its private key (PEM)\n"
    "  --port N          port to listen on (default 0: a free port)\n"
    "  --port-file FILE  write the port in use to FILE once listening\n"
    "  --quiet           no log line per request on standard error\n"
    "  --version         the version\n"
    "  --help            this text\n";

struct Options {
  fs::path pages;
  std::string cert;
  std::string key;
  int port = 0;
  fs::path portFile;
  bool quiet = false;
};

std::atomic<bool> stopRequested{false};

// Only sets the flag, because very little is allowed inside a signal handler; the watcher thread
// in main does the actual stop.
extern "C" void OnStopSignal(int) {
  stopRequested = true;
}

/// Reads the flags; prints what is wrong and gives nullopt on a bad one.
/// Exits for --help and --version.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (flag == "--version") {
      std::printf("tsb_demo_hot_service %s\n", TSB_VERSION_TEXT);
      std::exit(0);
    }
    if (flag == "--quiet") {
      options.quiet = true;
      continue;
    }
    const bool takesValue = flag == "--pages" || flag == "--cert" || flag == "--key" ||
                            flag == "--port" || flag == "--port-file";
    if (!takesValue) {
      std::fprintf(stderr, "tsb_demo_hot_service: unknown flag: %s\n", flag.c_str());
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tsb_demo_hot_service: %s needs a value\n", flag.c_str());
      return std::nullopt;
    }
    // Consumes the value here, so the loop's own increment lands on the next flag. A value that
    // itself looks like a flag is taken as it stands.
    const std::string value = argv[++i];
    if (flag == "--pages") {
      options.pages = value;
    } else if (flag == "--cert") {
      options.cert = value;
    } else if (flag == "--key") {
      options.key = value;
    } else if (flag == "--port-file") {
      options.portFile = value;
    } else {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "80x" leaves end at "x" and is
      // refused. An empty value needs its own test, since end then already points at the
      // terminator.
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "tsb_demo_hot_service: bad port: %s\n", value.c_str());
        return std::nullopt;
      }
      options.port = static_cast<int>(port);
    }
  }
  if (options.pages.empty() || options.cert.empty() || options.key.empty()) {
    std::fprintf(stderr, "tsb_demo_hot_service: --pages, --cert and --key are required\n");
    return std::nullopt;
  }
  return options;
}

/// The page file for a request path: plain names under the folder, one per
/// path element ("/api/v2/indexPage" is DIR/api/v2/indexPage); no empty
/// element, "." or "..".
std::optional<fs::path> PageFile(const fs::path& pages, const std::string& path) {
  if (path.size() < 2 || path[0] != '/') return std::nullopt;
  fs::path file = pages;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    for (char c : name) {
      if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    file /= name;
    start = end + 1;
  }
  return file;
}

std::optional<std::string> ReadFileText(const fs::path& file) {
  std::error_code error;
  // Folders and missing files both end here; the error_code overload reports trouble without
  // throwing.
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // For an empty file this sets failbit on `text`, but str() still gives an empty string, so the
  // page is served empty instead of as a 404.
  text << in.rdbuf();
  return text.str();
}

// Writes under a temporary name in the same folder and then renames it, so a script waiting for
// the file never reads a half-written number.
bool WritePortFile(const fs::path& file, int port) {
  const fs::path temporary = file.string() + ".tmp";
  {
    // The enclosing block closes the stream before the rename, which Windows would refuse while
    // the file is open.
    std::ofstream out(temporary, std::ios::binary);
    out << port;
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code error;
  if (!fs::is_directory(options->pages, error)) {
    std::fprintf(stderr, "tsb_demo_hot_service: the pages folder %s does not exist\n",
                 options->pages.string().c_str());
    return 1;
  }
  httplib::SSLServer server(options->cert.c_str(), options->key.c_str());
  if (!server.is_valid()) {
    std::fprintf(stderr, "tsb_demo_hot_service: cannot use the certificate %s with the key %s\n",
                 options->cert.c_str(), options->key.c_str());
    return 1;
  }
  server.set_tcp_nodelay(true);
  const fs::path pages = options->pages;
  server.Get(R"(/.*)", [pages](const httplib::Request& request, httplib::Response& response) {
    std::optional<fs::path> file = PageFile(pages, request.path);
    std::optional<std::string> body = file ? ReadFileText(*file) : std::nullopt;
    if (!body) {
      response.status = 404;
      response.set_content("no such page", "text/plain");
      return;
    }
    // Leading white space is skipped, so a body of "\n [1]" counts as JSON; a blank or empty one
    // gives npos and goes out as HTML.
    const std::size_t first = body->find_first_not_of(" \t\r\n");
    const bool json = first != std::string::npos && ((*body)[first] == '{' || (*body)[first] == '[');
    response.set_content(*body, json ? "application/json; charset=utf-8" : "text/html; charset=utf-8");
  });
  if (!options->quiet) {
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
      std::fprintf(stderr, "hot service: %s %s %d %zu bytes\n", request.method.c_str(),
                   request.path.c_str(), response.status, response.body.size());
    });
  }

  // bind_to_any_port returns the port it got, while bind_to_port returns only success, so that
  // result is mapped to the requested port or -1. Binding apart from listening makes the port
  // known before the server starts to serve.
  const int port = options->port == 0 ? server.bind_to_any_port("127.0.0.1")
                   : server.bind_to_port("127.0.0.1", options->port) ? options->port
                                                                     : -1;
  if (port <= 0) {
    std::fprintf(stderr, "tsb_demo_hot_service: cannot listen on 127.0.0.1:%d\n", options->port);
    return 1;
  }
  if (!options->portFile.empty() && !WritePortFile(options->portFile, port)) {
    std::fprintf(stderr, "tsb_demo_hot_service: cannot write %s\n",
                 options->portFile.string().c_str());
    return 1;
  }

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // Runs on its own thread because main is blocked in listen_after_bind. The polling adds up to
  // about 100 ms before a stop takes effect.
  std::thread watcher([&server] {
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
  });
  std::printf("hot-list service on https://127.0.0.1:%d/\n", port);
  // Output to a pipe or file is buffered, so without the flush a script would not see this line
  // while the server runs.
  std::fflush(stdout);
  const bool served = server.listen_after_bind();
  // Releases the watcher when listening ended without a signal; otherwise join would wait forever.
  stopRequested = true;
  watcher.join();
  return served ? 0 : 1;
}
