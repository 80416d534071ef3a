// Start-up of the plug-in: what HearthliftInit does, on a given state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/host_api.h"
#include "core/plugin_state.h"

namespace tsb {

/// Brings the plug-in up on `state` for the host process whose main module is
/// `processModuleFileName`: keeps `host`, starts the logger and logs the
/// start-up line, fixes HostDir, IniPath and CacheRoot, reads the settings,
/// initialises libcurl and registers the route "TitleShelfBridge". Returns 1
/// whatever happens; nothing is thrown. Calling it again keeps the logger's
/// thread and the online sources and recomputes the rest.
int Startup(PluginState& state, HostApi* host, std::u16string processModuleFileName) noexcept;

/// The paths of a host program: its folder, the configuration file in it,
/// and the cache root (`configuredCache` when not empty, else the folder,
/// joined with "Quillborndepot").
Paths ComputePaths(std::u16string_view processModuleFileName, std::u16string_view configuredCache);

/// The four parts of a file version joined by dots; "0.0.0.0" when absent.
std::string VersionText(const std::optional<std::array<std::uint16_t, 4>>& version);

/// The file version of the plug-in's own module as "a.b.c.d".
std::string GetOwnVersion();

}  // namespace tsb
