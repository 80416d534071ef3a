// Start-up of the plug-in.
#include "core/entry.h"

#include <curl/curl.h>

#include <exception>
#include <utility>

#include "core/dispatch.h"
#include "log/logger.h"
#include "platform/clock.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace tsb {

namespace {

constexpr char kRouteName[] = "TitleShelfBridge";

/// Logs "[p:%x][%s]程序启动,版本号:%s 开机时间:%llu". The text is stored in
/// GBK, since the logger's narrow entry points take the ANSI code page, which
/// is GBK on the cafe machines.
void LogStartupLine(Logger& logger) {
  std::uint64_t uptime = TickCount64();
  std::string version = GetOwnVersion();
  std::uint32_t processId = CurrentProcessId();
  LogInfo(logger,
          "[p:%x][%s]\xB3\xCC\xD0\xF2\xC6\xF4\xB6\xAF,\xB0\xE6\xB1\xBE\xBA\xC5:%s "
          "\xBF\xAA\xBB\xFA\xCA\xB1\xBC\xE4:%llu",
          static_cast<unsigned>(processId), "HearthliftInit", version.c_str(),
          static_cast<unsigned long long>(uptime));
}

}  // namespace

std::string VersionText(const std::optional<std::array<std::uint16_t, 4>>& version) {
  if (!version) return "0.0.0.0";
  std::string text;
  for (std::size_t i = 0; i < version->size(); ++i) {
    if (i != 0) text.push_back('.');
    text += std::to_string((*version)[i]);
  }
  return text;
}

std::string GetOwnVersion() {
  return VersionText(FileVersionOf(OwnModuleFileName()));
}

Paths ComputePaths(std::u16string_view processModuleFileName, std::u16string_view configuredCache) {
  Paths paths;
  paths.hostDir = RemoveFileSpec(processModuleFileName);
  paths.iniPath = AppendPathPart(paths.hostDir, u"Hearthlift.ini");
  // An empty setting falls back to the host folder: for C:\Host\app.exe the cache root is
  // C:\Host\Quillborndepot, while a setting of D:\Cache gives D:\Cache\Quillborndepot.
  std::u16string_view base = configuredCache.empty() ? paths.hostDir : configuredCache;
  paths.cacheRoot = AppendPathPart(base, u"Quillborndepot");
  return paths;
}

int Startup(PluginState& state, HostApi* host, std::u16string processModuleFileName) noexcept {
  try {
    state.host.store(host, std::memory_order_release);
    state.logger.Start(processModuleFileName);
    LogStartupLine(state.logger);

    std::u16string hostDir = RemoveFileSpec(processModuleFileName);
    std::u16string iniPath = AppendPathPart(hostDir, u"Hearthlift.ini");
    std::u16string cacheFolder = ReadProfileString(iniPath, u"DiskCache", u"1");
    // The values are published whole: requests running meanwhile keep
    // reading the set they took.
    StartupValues values;
    values.paths = ComputePaths(processModuleFileName, cacheFolder);
    values.settings = ReadSettings(values.paths.iniPath);
    state.logger.SetKeepDays(values.settings.logKeepDays);
    if (state.online == nullptr) {
      state.online = std::make_unique<OnlineSources>(state.logger, values.settings.online);
    }
    state.startup.Publish(std::move(values));

    curl_global_init(CURL_GLOBAL_ALL);

    if (host != nullptr) {
      RouteHandler handler = [&state](IHttpSession* session, http_verb verb, const char* url,
                                      std::uint64_t length) {
        return OnHttpRequest(state, session, verb, url, length);
      };
      host->RegisterRoute(kRouteName, handler, 0);
    }
  } catch (const std::exception& e) {
    try {
      LogError(state.logger, "[%s]start-up failed: %s", "HearthliftInit", e.what());
    } catch (...) {
      // Nothing more can be reported.
    }
  } catch (...) {
    // Nothing may reach the host as an exception.
  }
  return 1;
}

}  // namespace tsb
