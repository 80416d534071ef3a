// What the diagnosis tool finds on a machine: for each diskless system what
// detection looked at and read, and the plug-in's settings in effect.
//
// The detection code is the plug-in's own, run on fresh stores with an
// observer; nothing of the machine is changed. The "wz" export tool (which
// copies the vendor's database and writes its export) runs only when asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/detection.h"
#include "core/settings.h"

namespace tsb::doctor {

/// One process that matched a program search.
struct ProcessLook {
  std::u16string programPath;
  std::u16string candidate;  ///< the catalogue file beside it
  bool candidateExists = false;
};

/// One walk of the running processes.
struct ProgramSearchLook {
  std::u16string program;
  bool substring = false;
  std::vector<ProcessLook> processes;
};

/// The fixed install path of a system and how it was looked at.
struct FallbackLook {
  std::u16string file;
  std::u16string program;
  FallbackCheck check = FallbackCheck::kAbsent;
};

/// Everything found for one system.
struct SystemReport {
  const char* kind = nullptr;
  std::vector<ProgramSearchLook> searches;
  std::optional<FallbackLook> fallback;  ///< absent: the system has none
  std::u16string catalogPath;            ///< empty: no catalogue file found
  std::int64_t catalogSize = -1;         ///< -1: could not be read
  std::u16string programPath;            ///< what the plug-in would store for the system
  bool readerRan = false;
  bool readerSkipped = false;  ///< the export tool was not run (not asked for)
  bool found = false;          ///< the detection operation succeeded
  std::size_t games = 0;
  std::optional<std::size_t> hotIds;  ///< absent: the system's hot list comes from the web
  std::string firstError;             ///< the first error line of the reader, UTF-8
};

/// Whether the icon cache folder can be written.
struct CacheFolderReport {
  std::u16string folder;         ///< CacheRoot\$web\appicon
  bool exists = false;
  std::u16string probedFolder;   ///< the folder tried: `folder` or its nearest existing parent
  bool writable = false;
  std::uint32_t error = 0;       ///< Windows error code of the failed probe
};

/// The settings in effect.
struct SettingsReport {
  std::u16string hostDir;
  bool hostDirExists = false;
  std::u16string pluginPath;  ///< the plug-in library in hostDir
  bool pluginExists = false;
  std::u16string logFolder;   ///< where the plug-in writes its daily log
  std::u16string iniPath;
  bool iniExists = false;
  std::u16string configuredCache;  ///< [DiskCache] 1, empty when not set
  std::u16string cacheRoot;
  Settings settings;
  bool caBundleExists = false;
  std::u16string exportToolPath;  ///< hostDir\tools\fbe.exe
  bool exportToolExists = false;
  CacheFolderReport iconCache;
};

struct MachineReport {
  std::string version;
  std::vector<SystemReport> systems;  ///< in detection order
  /// The kind the plug-in would settle on, or nullptr.
  const char* settledKind = nullptr;
  /// True when the settled kind is "wz" only on condition that the export
  /// tool, which was not run, succeeds.
  bool settledNeedsExportTool = false;
  SettingsReport settings;
};

struct DiagnosisOptions {
  std::u16string hostDir;     ///< the host program's folder
  std::u16string pluginName;  ///< the plug-in library's file name
  bool runExportTool = false;
};

/// Runs the five detections on fresh stores and reads the settings.
MachineReport Diagnose(const DiagnosisOptions& options);

}  // namespace tsb::doctor
