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
#include "catalog/diskless_kind.h"
#include "catalog/read_result.h"
#include "catalog/wz_reader.h"
#include "core/settings.h"
#include "online/hot_games.h"
#include "tools/doctor/log_review.h"
#include "tools/doctor/settings_review.h"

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

/// How the fixed install path of a system was looked at.
enum class FallbackState {
  kPresent,    ///< the file exists; it became the catalogue file
  kAbsent,     ///< the file does not exist
  kNotTried,   ///< it counts only while the system's program runs, and none does
  kNotNeeded,  ///< the catalogue was found beside a running program first
};

/// The fixed install path of a system and how it was looked at.
struct FallbackLook {
  std::u16string file;
  std::u16string program;
  FallbackState state = FallbackState::kNotNeeded;
};

/// What became of a system's catalogue; decided in one place (JudgeMachine).
enum class CatalogueOutcome {
  kNotInstalled,  ///< no catalogue file was found
  kUnreadable,    ///< found, but the plug-in cannot read it (the reason says why)
  kEmpty,         ///< read, and it holds no games: the plug-in serves an empty shelf
  kRead,          ///< read, with games
  kExportNotRun,  ///< "wz": the export tool was not run (not asked for)
};

/// Everything found for one system.
struct SystemReport {
  DisklessKind kind = DisklessKind::kNds;
  std::vector<ProgramSearchLook> searches;
  std::optional<FallbackLook> fallback;  ///< absent: the system has none
  std::u16string catalogPath;            ///< empty: no catalogue file found
  std::int64_t catalogSize = -1;         ///< -1: could not be opened
  std::uint32_t catalogOpenError = 0;    ///< Windows error code when it could not be opened
  bool catalogIsFolder = false;          ///< a folder stands where the file should be
  std::u16string programPath;            ///< what the plug-in would store for the system
  bool readerRan = false;
  bool readerSkipped = false;  ///< the export tool was not run (not asked for)
  bool found = false;          ///< the detection operation succeeded
  std::size_t games = 0;
  std::optional<std::size_t> hotIds;     ///< absent: the system's hot list comes from the web
  std::string firstError;                ///< the first error line of the reader, UTF-8
  std::optional<ReadResult> readResult;  ///< the reader's own account, when it ran
  /// "wz" with --run-export-tool: the export tool's run (not started: it
  /// could not be started, or was not run because the reader stopped first).
  std::optional<WzToolRun> exportRun;
  CatalogueOutcome outcome = CatalogueOutcome::kNotInstalled;
  std::string reason;  ///< kUnreadable and kEmpty: what is wrong, in plain words
};

/// Whether the icon cache folder can be written.
struct CacheFolderReport {
  std::u16string folder;  ///< CacheRoot\$web\appicon
  bool exists = false;
  std::u16string probedFolder;  ///< the folder tried: `folder` or its nearest existing parent
  bool writable = false;
  std::uint32_t error = 0;  ///< Windows error code of the failed probe
};

/// Whether the "wz" export tool can load a Firebird client library, tried in
/// the tool's own order without running the export.
struct ExportClientLook {
  std::vector<std::u16string> candidates;  ///< the places tried, in order
  std::u16string loaded;                   ///< the one that loaded; empty when none did
  std::string error;  ///< why none did (the tool's own words), or why fbe.ini is not usable
};

/// The settings in effect.
struct SettingsReport {
  std::u16string hostDir;
  bool hostDirExists = false;
  std::u16string pluginPath;  ///< the plug-in library in hostDir
  bool pluginExists = false;
  std::u16string logFolder;  ///< where the plug-in writes its daily log
  std::u16string iniPath;
  bool iniExists = false;
  std::u16string configuredCache;  ///< [DiskCache] 1, empty when not set
  std::u16string cacheRoot;
  Settings settings;
  std::vector<SettingLook> looks;  ///< every key: written, taken or ignored
  /// The code page of non-Unicode programs, in which the "icafe8" catalogue's
  /// names are read.
  std::uint32_t ansiCodePage = 0;
  bool caBundleExists = false;
  std::u16string exportToolPath;  ///< hostDir\tools\fbe.exe
  bool exportToolExists = false;
  /// Looked at when the tool is there and a "wz" catalogue was found, and
  /// the export is not run.
  std::optional<ExportClientLook> exportClient;
  CacheFolderReport iconCache;
};

/// One hot-list web service, contacted as the plug-in's first "/hot" for it
/// does.
struct HotServiceLook {
  DisklessKind kind = DisklessKind::kIcafe8;  ///< the system whose "/hot" it serves
  const char* key = nullptr;                  ///< the setting that names its host
  bool contacted = false;                     ///< false: its host is not set, or --offline
  HotFetchOutcome outcome;
  std::string description;  ///< the outcome in plain words
};

/// How much a finding matters.
enum class Severity {
  kFault,    ///< the shelf would be empty, short, or another system's
  kProblem,  ///< another part of the service fails (hot list, icons, a setting)
  kNote,     ///< worth knowing; nothing fails because of it
};

/// One fault found, in the technician's words.
struct Finding {
  Severity severity = Severity::kNote;
  std::string area;  ///< a system's key, or "settings", "hot list", "icons", "log"
  std::string file;  ///< the file or folder concerned, UTF-8; may be empty
  std::string what;  ///< what is wrong
  std::string todo;  ///< what to do about it
};

struct MachineReport {
  std::string version;
  std::vector<SystemReport> systems;  ///< in detection order
  /// The kind the plug-in would settle on, if any.
  std::optional<DisklessKind> settledKind;
  /// True when the settled kind is "wz" only on condition that the export
  /// tool, which was not run, succeeds.
  bool settledNeedsExportTool = false;
  SettingsReport settings;
  std::vector<HotServiceLook> hotServices;  ///< icafe8's, then cloud's
  bool offline = false;                     ///< the services were not contacted
  LogReview log;
  std::vector<Finding> findings;  ///< faults first, then problems, then notes
};

struct DiagnosisOptions {
  std::u16string hostDir;     ///< the host program's folder
  std::u16string pluginName;  ///< the plug-in library's file name
  bool runExportTool = false;
  /// Contacts no web service.
  bool offline = false;
};

/// Runs the five detections on fresh stores and reads the settings.
MachineReport Diagnose(const DiagnosisOptions& options);

}  // namespace tsb::doctor
