// titleshelf_devhost: loads the plug-in by path, calls HearthliftInit with a
// host object of the host's layout, and serves its route over HTTP until
// Ctrl-C or a termination request.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/dev_host.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/utf.h"

namespace {

using tsb::devhost::DevHostApi;
using tsb::devhost::DevServer;
using tsb::devhost::ServerOptions;

// Turns the command line into Arguments, then serves one of three sources of answers: a fixed body
// read once, a folder of fixed files, or a plug-in that must register its route while
// HearthliftInit runs. The server works on a second thread while the main thread waits for a stop
// request, which may also come from the serving thread when it ends by itself. The exit code is 0
// after a normal stop, help or version, 1 when setting up or serving fails, and 2 for bad flags.
constexpr char kUsage[] =
    "usage: titleshelf_devhost [options]\n"
    "\n"
    "Loads the TitleShelfBridge plug-in and serves its route on a loopback address.\n"
    "\n"
    "  --plugin PATH        the plug-in library (default: the one beside this program)\n"
    "  --listen ADDRESS     address to listen on (default 127.0.0.1)\n"
    "  --port N             port to listen on (default 8080; 0 picks a free port)\n"
    "  --port-file PATH     write the port in use to PATH once listening\n"
    "  --steam-volume ROOT  the volume holding the Steam folder, e.g. E:\\\n"
    "  --fixed-body PATH    answer every route request with the bytes of PATH instead\n"
    "                       of loading the plug-in (a peer for benchmarks)\n"
    "  --fixed-dir DIR      answer every route request with the bytes of the file in DIR\n"
    "                       that the path after /TitleShelfBridge names (/list: DIR/list),\n"
    "                       404 when there is none, instead of loading the plug-in\n"
    "  --quiet              no log line per request on standard error\n"
    "  --version            the version\n"
    "  --help               this text\n"
    "\n"
    "Paths may be given in Windows form (Z:\\opt\\x) or, on Linux, as native paths.\n";

// An empty path means that its flag was not given; ParseArguments then fills in only the
// plug-in's. Here fixedBody is a file path, while the field of that name in ServerOptions holds
// the bytes themselves.
struct Arguments {
  std::u16string plugin;
  std::u16string steamVolume;
  std::u16string portFile;
  std::u16string fixedBody;
  ServerOptions server;
  bool help = false;
  bool version = false;
};

std::u16string Wide(std::string_view utf8) {
  return tsb::Utf8ToUtf16Lenient(utf8);
}

// Five digits give at most 99999, so the int cannot overflow before the range check. "08080" gives
// 8080; "65536" and "+80" are refused and leave the port as it was.
bool ParsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  port = value;
  return true;
}

/// Reads the flags; prints what is wrong and gives nullopt on a bad one.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& argv) {
  Arguments arguments;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& flag = argv[i];
    // Parsing goes on after this flag, so a bad flag later on the line still ends in the usage
    // error.
    if (flag == "--help" || flag == "-h") {
      arguments.help = true;
      continue;
    }
    if (flag == "--version") {
      arguments.version = true;
      continue;
    }
    if (flag == "--quiet") {
      arguments.server.logRequests = false;
      continue;
    }
    static const char* const kValueFlags[] = {"--plugin",       "--listen",     "--port",
                                              "--port-file",    "--steam-volume", "--fixed-body",
                                              "--fixed-dir"};
    // Looked up before the value is fetched, so a misspelled last flag is reported as unknown, not
    // as lacking a value.
    bool known = false;
    for (const char* name : kValueFlags) known = known || flag == name;
    if (!known) {
      std::fprintf(stderr, "titleshelf_devhost: unknown flag: %s\n", flag.c_str());
      return std::nullopt;
    }
    if (i + 1 >= argv.size()) {
      std::fprintf(stderr, "titleshelf_devhost: %s needs a value\n", flag.c_str());
      return std::nullopt;
    }
    const std::string& value = argv[++i];
    if (flag == "--plugin") {
      arguments.plugin = Wide(value);
    } else if (flag == "--listen") {
      arguments.server.listenAddress = value;
    } else if (flag == "--port") {
      if (!ParsePort(value, arguments.server.port)) {
        std::fprintf(stderr, "titleshelf_devhost: bad port: %s\n", value.c_str());
        return std::nullopt;
      }
    } else if (flag == "--port-file") {
      arguments.portFile = Wide(value);
    } else if (flag == "--steam-volume") {
      arguments.steamVolume = Wide(value);
    } else if (flag == "--fixed-body") {
      arguments.fixedBody = Wide(value);
    } else {
      // Only --fixed-dir is left here; a flag added to kValueFlags needs its own branch above or
      // its value would land in this field.
      arguments.server.fixedDir = Wide(value);
    }
  }
  // Checked after the loop, so the order of the two flags does not matter.
  if (!arguments.fixedBody.empty() && !arguments.server.fixedDir.empty()) {
    std::fprintf(stderr, "titleshelf_devhost: --fixed-body and --fixed-dir exclude each other\n");
    return std::nullopt;
  }
  if (arguments.plugin.empty()) {
    arguments.plugin =
        tsb::JoinPath(tsb::ParentPath(tsb::ProcessModuleFileName()), Wide(TSB_PLUGIN_FILE_NAME));
  }
  return arguments;
}

using InitFunction = int (*)(tsb::HostApi*);

int Run(const Arguments& arguments) {
  // Declared first, destroyed last: the host object holds the plug-in's
  // handler, whose code lives in the library.
  std::unique_ptr<tsb::LoadedLibrary> plugin;
  DevHostApi api(arguments.steamVolume);
  ServerOptions serverOptions = arguments.server;

  if (!arguments.fixedBody.empty()) {
    std::string body;
    std::uint32_t error = 0;
    if (!tsb::ReadAll(arguments.fixedBody, body, &error)) {
      std::fprintf(stderr, "titleshelf_devhost: cannot read the fixed body (error %u)\n",
                   static_cast<unsigned>(error));
      return 1;
    }
    // An empty file still sets the optional, so requests then get an empty body and not the
    // plug-in's answer.
    serverOptions.fixedBody = std::move(body);
  } else if (!serverOptions.fixedDir.empty()) {
    if (!tsb::PathExists(serverOptions.fixedDir)) {
      std::fprintf(stderr, "titleshelf_devhost: the fixed-answer folder %s does not exist\n",
                   tsb::Utf16ToUtf8Lenient(serverOptions.fixedDir).c_str());
      return 1;
    }
  } else {
    std::string error;
    plugin = tsb::LoadedLibrary::Open(arguments.plugin, &error);
    if (plugin == nullptr) {
      std::fprintf(stderr, "titleshelf_devhost: cannot load %s: %s\n",
                   tsb::Utf16ToUtf8Lenient(arguments.plugin).c_str(), error.c_str());
      return 1;
    }
    void* symbol = plugin->Symbol("HearthliftInit");
    if (symbol == nullptr) {
      std::fprintf(stderr, "titleshelf_devhost: the plug-in has no HearthliftInit\n");
      return 1;
    }
    auto init = reinterpret_cast<InitFunction>(symbol);
    init(&api);
    // The registered route, not the return value of init, decides whether the plug-in is usable.
    // It must exist by now because the DevServer constructor reads the prefix once to set up its
    // handlers.
    if (api.RoutePrefix().empty()) {
      std::fprintf(stderr, "titleshelf_devhost: the plug-in registered no route\n");
      return 1;
    }
  }

  {
    DevServer server(api, serverOptions);
    std::string problem;
    int port = server.Bind(&problem);
    if (port < 0) {
      std::fprintf(stderr, "titleshelf_devhost: %s\n", problem.c_str());
      return 1;
    }
    // The thread writes this plain bool and the main thread reads it only after join, which orders
    // the two accesses.
    bool served = true;
    std::thread serving([&server, &served] {
      served = server.Serve();
      // Wakes the main thread when serving ends by itself; without it a failed start would leave
      // the wait below hanging.
      tsb::RequestStop();
    });
    // The port comes from Bind, so with --port 0 the file names the port really chosen, and the
    // socket is already bound when it appears.
    if (!arguments.portFile.empty()) {
      std::string text = std::to_string(port);
      tsb::WriteAllAtomic(arguments.portFile, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    std::printf("listening on http://%s:%d\n", serverOptions.listenAddress.c_str(), port);
    std::fflush(stdout);
    tsb::WaitForStopSignal();
    server.Stop();
    // Stop makes Serve return, and the join must come before the block ends: the thread uses
    // server and served by reference, and destroying a joinable std::thread terminates the
    // process.
    serving.join();
    if (!served) {
      std::fprintf(stderr, "titleshelf_devhost: serving failed\n");
      return 1;
    }
  }
  std::printf("stopped\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tsb::PrepareStopSignal();
  std::optional<Arguments> arguments = ParseArguments(tsb::CommandLineArguments(argc, argv));
  if (!arguments) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Help wins when both flags are given, and neither needs a plug-in to load.
  if (arguments->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments->version) {
    std::printf("titleshelf_devhost %s\n", TSB_VERSION_TEXT);
    return 0;
  }
  return Run(*arguments);
}
