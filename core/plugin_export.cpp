// The plug-in library's only export.
//
// The library owns the one PluginState of the process. It is built while the
// library is loaded (so the Logger's start tick is the load time) and torn
// down in reverse member order when the library is unloaded.
#include "core/entry.h"
#include "core/plugin_state.h"
#include "platform/module_info.h"

namespace {

tsb::PluginState thePlugin;

}  // namespace

// TSB_PLUGIN_EXPORT is the build's export marking of the target system.
extern "C" TSB_PLUGIN_EXPORT int HearthliftInit(tsb::HostApi* host) noexcept {
  try {
    return tsb::Startup(thePlugin, host, tsb::ProcessModuleFileName());
  } catch (...) {
    return 1;
  }
}
