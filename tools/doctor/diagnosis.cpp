// Runs the plug-in's detection with an observer and collects the settings.
#include "tools/doctor/diagnosis.h"

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include "catalog/diskless_kind.h"
#include "catalog/eyoo_icon_library.h"
#include "catalog/game_store.h"
#include "core/entry.h"
#include "log/logger.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tools/doctor/findings.h"
#include "tools/fbe/fbe_run.h"
#include "tools/fbe/fbe_settings.h"
#include "tools/fbe/firebird_api.h"

namespace tsb::doctor {

namespace {

std::u16string Decimal(std::uint64_t value) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

/// The readers report failures only as log lines. This log lives in a
/// private folder under the system's temporary folder, is read back after
/// each system, and is removed with the folder at the end; nothing lands
/// beside the host.
class ReaderErrorLog {
 public:
  ReaderErrorLog()
      : folder_(JoinPath(TempFolder(), u"titleshelf-doctor-" + Decimal(CurrentProcessId()) + u"-" +
                                           Decimal(TickCount64()))) {
    logger_ = std::make_unique<Logger>();
    logger_->Start(JoinPath(folder_, u"doctor.exe"));
    // Lines without the time and thread prefix: the tag comes first.
    logger_->SetFlags(kLogToFile);
  }

  ~ReaderErrorLog() {
    logger_.reset();
    // On Windows the writer thread may still hold the file for a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (RemoveTree(folder_) || !PathExists(folder_)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ReaderErrorLog(const ReaderErrorLog&) = delete;
  ReaderErrorLog& operator=(const ReaderErrorLog&) = delete;

  Logger& logger() { return *logger_; }

  /// The first error line logged since the last call, without its tag.
  std::string TakeFirstError() {
    logger_->Flush(5000);
    const std::u16string directory = logger_->LogDirectory();
    std::u16string name;
    if (!FindFirstMatch(JoinPath(directory, u"*.log"), name)) return {};
    if (name != fileName_) {
      fileName_ = name;
      consumed_ = 0;
    }
    std::string text;
    if (!ReadAll(JoinPath(directory, name), text) || text.size() <= consumed_) return {};
    std::string_view fresh = std::string_view(text).substr(consumed_);
    consumed_ = text.size();
    constexpr std::string_view kErrorTag = "[error]";
    while (!fresh.empty()) {
      const std::size_t end = fresh.find("\r\n");
      std::string_view line = fresh.substr(0, end);
      if (line.substr(0, kErrorTag.size()) == kErrorTag) {
        return std::string(line.substr(kErrorTag.size()));
      }
      if (end == std::string_view::npos) break;
      fresh.remove_prefix(end + 2);
    }
    return {};
  }

 private:
  std::u16string folder_;
  std::unique_ptr<Logger> logger_;
  std::u16string fileName_;
  std::size_t consumed_ = 0;
};

/// Records what one detection operation looks at into its report.
class RecordingObserver final : public DetectionObserver {
 public:
  RecordingObserver(SystemReport& report, bool runExportTool)
      : report_(report), runExportTool_(runExportTool) {}

  void OnProgramSearch(DisklessKind, std::u16string_view program, bool substring) override {
    report_.searches.push_back({std::u16string(program), substring, {}});
  }
  void OnProcess(DisklessKind, std::u16string_view programPath, std::u16string_view candidate,
                 bool exists) override {
    if (report_.searches.empty()) return;
    report_.searches.back().processes.push_back(
        {std::u16string(programPath), std::u16string(candidate), exists});
  }
  void OnFallback(DisklessKind, std::u16string_view file, std::u16string_view program,
                  FallbackCheck check) override {
    FallbackState state = FallbackState::kAbsent;
    if (check == FallbackCheck::kPresent) state = FallbackState::kPresent;
    if (check == FallbackCheck::kNotTried) state = FallbackState::kNotTried;
    report_.fallback = FallbackLook{std::u16string(file), std::u16string(program), state};
  }
  bool BeforeReader(DisklessKind kind, std::u16string_view catalogPath) override {
    report_.catalogPath = catalogPath;
    ReadOnlyFile file;
    if (file.Open(catalogPath, &report_.catalogOpenError)) {
      report_.catalogSize = file.Size();
    } else {
      // A folder passes the existence check but cannot be opened as a file.
      // A name inside it is "file not found" (2), while inside a file it is
      // "path not found" (3), on both systems.
      ReadOnlyFile inside;
      std::uint32_t insideError = 0;
      report_.catalogIsFolder =
          inside.Open(JoinPath(catalogPath, u"~titleshelf-doctor"), &insideError) ||
          insideError == kErrorFileNotFound;
    }
    // The "wz" reader copies the vendor's database and starts the export
    // tool, which writes its export: only on request.
    if (kind == DisklessKind::kWz && !runExportTool_) {
      report_.readerSkipped = true;
      return false;
    }
    report_.readerRan = true;
    return true;
  }
  void OnReadResult(DisklessKind, const ReadResult& result) override {
    report_.readResult = result;
  }

 private:
  SystemReport& report_;
  bool runExportTool_;
};

std::optional<std::size_t> HotIdCount(const KindTraits& kind, const GameStore& store) {
  // A web service's list is not fetched here.
  if (kind.hotSource != HotListSource::kCatalogue) return std::nullopt;
  return (store.HotLists().*kind.hotList).size();
}

SystemReport DiagnoseSystem(const KindTraits& kind, const DiagnosisOptions& options,
                            const Settings& settings, ReaderErrorLog& errors) {
  SystemReport report;
  report.kind = kind.kind;
  // Detection looks at the fixed install path only when no running program
  // gave the file; the path is shown either way.
  if (!kind.detection.fallbackFile.empty()) {
    report.fallback =
        FallbackLook{std::u16string(kind.detection.fallbackFile),
                     std::u16string(kind.detection.fallbackProgram), FallbackState::kNotNeeded};
  }
  RecordingObserver observer(report, options.runExportTool);
  GameStore store;
  EyooIconLibrary icons;
  // The export, when it runs, runs as the plug-in runs it; a failure is not
  // kept, so the run is this diagnosis's own.
  WzExportTool exportTool(0);
  DetectionContext context{store,    icons, errors.logger(), options.hostDir, settings.catalog,
                           &observer};
  context.exportTool = &exportTool;
  report.found = Detect(context, kind.kind);
  if (report.readerRan && kind.kind == DisklessKind::kWz) report.exportRun = exportTool.LastRun();
  report.games = store.Catalog().size();
  report.hotIds = HotIdCount(kind, store);
  report.programPath = store.ProgramPath(kind.kind);
  report.firstError = errors.TakeFirstError();
  return report;
}

/// Tries to create and remove a file in `folder`, or, when it does not exist
/// yet, in the nearest parent that does (the plug-in creates the missing
/// folders). No file is left behind.
CacheFolderReport CheckCacheFolder(std::u16string folder) {
  CacheFolderReport report;
  report.folder = folder;
  report.exists = PathExists(folder);
  std::u16string probeFolder = folder;
  while (!PathExists(probeFolder)) {
    std::u16string parent = ParentPath(probeFolder);
    if (parent.empty() || parent == probeFolder) {
      report.error = kErrorPathNotFound;
      return report;
    }
    probeFolder = std::move(parent);
  }
  report.probedFolder = probeFolder;
  const std::u16string probe =
      JoinPath(probeFolder, u"~titleshelf-doctor-" + Decimal(CurrentProcessId()) + u"-" +
                                Decimal(TickCount64()) + u".tmp");
  std::uint32_t error = 0;
  if (!WriteAll(probe, "", 0, &error)) {
    report.error = error;
    return report;
  }
  report.writable = RemoveFile(probe);
  if (!report.writable) report.error = kErrorAccessDenied;
  return report;
}

SettingsReport ReadSettingsInEffect(const DiagnosisOptions& options) {
  SettingsReport report;
  // The same computation as the plug-in's start-up, for a host program in
  // the given folder.
  const std::u16string hostProgram = JoinPath(options.hostDir, u"Hearthlift.exe");
  const std::u16string iniPath = AppendPathPart(options.hostDir, u"Hearthlift.ini");
  report.configuredCache = ReadProfileString(iniPath, u"DiskCache", u"1");
  const Paths paths = ComputePaths(hostProgram, report.configuredCache);
  report.hostDir = paths.hostDir;
  report.iniPath = paths.iniPath;
  report.hostDirExists = PathExists(paths.hostDir);
  report.pluginPath = JoinPath(paths.hostDir, options.pluginName);
  report.pluginExists = PathExists(report.pluginPath);
  report.logFolder = JoinPath(paths.hostDir, u"log\\TitleShelfBridge");
  report.iniExists = PathExists(paths.iniPath);
  report.cacheRoot = paths.cacheRoot;
  report.settings = ReadSettings(paths.iniPath);
  report.looks = ReviewSettings(paths.iniPath, report.settings, paths.cacheRoot);
  report.ansiCodePage = AnsiCodePage();
  if (!report.settings.online.caBundle.empty()) {
    // The setting is kept in the code page of narrow file names.
    auto wide = ToWide(FileSystemCodePage(), report.settings.online.caBundle);
    report.caBundleExists = wide && PathExists(*wide);
  }
  report.exportToolPath = WzExportToolPath(paths.hostDir);
  report.exportToolExists = PathExists(report.exportToolPath);
  report.iconCache = CheckCacheFolder(JoinPath(paths.cacheRoot, u"$web\\appicon"));
  return report;
}

/// Loads the Firebird client library as the export tool in `toolPath`'s
/// folder would (fbe.ini's ClientLibrary, the tools folder, the system's
/// folders), and lets it go again.
ExportClientLook CheckExportClient(std::u16string_view toolPath) {
  ExportClientLook look;
  const std::u16string toolFolder = ParentPath(toolPath);
  std::string error;
  const std::optional<fbe::FbeSettings> settings =
      fbe::ReadFbeSettings(JoinPath(toolFolder, u"fbe.ini"), &error);
  if (!settings) {
    look.error = "fbe.ini: " + error;
    return look;
  }
  look.candidates = fbe::ClientLibraryCandidates(*settings, toolFolder);
  if (auto api = fbe::FirebirdApi::Load(look.candidates, &error)) {
    look.loaded = api->source();
  } else {
    look.error = error;
  }
  return look;
}

/// `text` as valid UTF-8: a service's words may quote bytes of its page.
std::string Utf8Shown(const std::string& text) {
  return IsValidUtf8(text) ? text : Utf16ToUtf8Lenient(Utf8ToUtf16Lenient(text));
}

/// Contacts each configured hot-list service as the plug-in would.
std::vector<HotServiceLook> CheckHotServices(const OnlineOptions& options, bool offline) {
  struct Service {
    HotService service;
    DisklessKind kind;
    const char* key;
    const std::string& host;
  };
  const Service services[] = {
      {HotService::kIcafe8, DisklessKind::kIcafe8, "Icafe8ServiceHost", options.icafe8ServiceHost},
      {HotService::kCloud, DisklessKind::kCloud, "CloudServiceHost", options.cloudServiceHost},
  };
  std::vector<HotServiceLook> looks;
  for (const Service& service : services) {
    HotServiceLook look;
    look.kind = service.kind;
    look.key = service.key;
    if (!offline && !service.host.empty()) {
      look.contacted = true;
      look.outcome = ProbeHotService(options, service.service);
      look.description = Utf8Shown(DescribeHotFetch(look.outcome));
      // The bundle's name is in the code page of file names, for libcurl.
      if (auto wide = ToWide(FileSystemCodePage(), look.outcome.caBundle)) {
        look.outcome.caBundle = Utf16ToUtf8Lenient(*wide);
      }
    }
    looks.push_back(std::move(look));
  }
  return looks;
}

}  // namespace

MachineReport Diagnose(const DiagnosisOptions& options) {
  MachineReport machine;
  machine.version = GetOwnVersion();
  machine.settings = ReadSettingsInEffect(options);
  DiagnosisOptions used = options;
  used.hostDir = machine.settings.hostDir;
  ReaderErrorLog errors;
  for (const KindTraits& kind : AllKinds()) {
    machine.systems.push_back(DiagnoseSystem(kind, used, machine.settings.settings, errors));
  }
  const SystemReport& wz = machine.systems.back();
  if (wz.readerSkipped && machine.settings.exportToolExists) {
    machine.settings.exportClient = CheckExportClient(machine.settings.exportToolPath);
  }
  machine.offline = options.offline;
  machine.hotServices = CheckHotServices(machine.settings.settings.online, options.offline);
  machine.log = ReviewLog(machine.settings.logFolder, CurrentUnixTime());
  JudgeMachine(machine);
  return machine;
}

}  // namespace tsb::doctor
