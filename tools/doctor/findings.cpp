// The judgement of a diagnosed machine.
#include "tools/doctor/findings.h"

#include <algorithm>
#include <string_view>

#include "catalog/diskless_kind.h"
#include "catalog/read_result.h"
#include "platform/error_codes.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace tsb::doctor {

namespace {

// The report keeps paths in UTF-16 and findings are UTF-8, so a path is converted here on its way
// into a finding's text.
std::string U8(std::u16string_view text) {
  return Utf16ToUtf8Lenient(text);
}

bool IsWz(const SystemReport& system) {
  return system.kind == DisklessKind::kWz;
}

/// How the "wz" export tool's run failed, in plain words with its own lines;
/// empty when it did not run or succeeded.
std::string ExportToolFailure(const SystemReport& system) {
  // An empty result also covers a tool that was asked for but did not start. WhyUnreadable has to
  // ask about that case itself, which it does right after calling this.
  if (!system.exportRun || !system.exportRun->started) return {};
  const WzToolRun& run = *system.exportRun;
  if (run.exitCode == 0) return {};
  // A process that has not ended yields the still-active value in place of a real exit status, so
  // it is told apart here and not printed as if the tool had returned that number.
  std::string text = run.exitCode == kStillActive ? "the export tool still ran after its 5 s wait"
                                                  : "the export tool failed with exit status " +
                                                        std::to_string(run.exitCode);
  // The lines are joined into one: a colon before the first and a slash between the rest, as in
  // "failed with exit status 2: first line / second line". The trip through UTF-16 and back
  // replaces bytes that are not valid UTF-8.
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    text += (i == 0 ? ": " : " / ") + U8(Utf8ToUtf16Lenient(run.lines[i]));
  }
  return text;
}

/// What is wrong with a catalogue that was found but not read: the first of
/// the causes that applies.
std::string WhyUnreadable(const SystemReport& system, const SettingsReport& settings) {
  if (system.catalogIsFolder) return "a folder stands where the catalogue file should be";
  if (system.catalogSize < 0) return "it cannot be opened: " + ErrorWords(system.catalogOpenError);
  if (IsWz(system) && !settings.exportToolExists) {
    return "the export tool " + U8(settings.exportToolPath) +
           " is missing, so the games cannot be exported from the database";
  }
  // An absent exportClient means the client library was not looked at, not that none was found.
  // Only a look that loaded nothing counts as a cause.
  if (IsWz(system) && settings.exportClient && settings.exportClient->loaded.empty()) {
    return "the export tool would fail: " + settings.exportClient->error;
  }
  if (const std::string tool = ExportToolFailure(system); !tool.empty()) return tool;
  if (system.exportRun && !system.exportRun->started) {
    return "the export tool " + U8(settings.exportToolPath) + " could not be started";
  }
  // This is reached only when no cause outside the reader applied. A truncated file may still hold
  // some complete games, so the reason adds that none of them is served.
  if (system.readResult && !system.readResult->ok()) {
    std::string why = DescribeReadFailure(*system.readResult);
    if (system.readResult->failure == ReadFailure::kTruncated) {
      why += "; the plug-in serves none of its games";
    }
    return why;
  }
  return system.firstError.empty() ? "the reader could not read it"
                                   : "the reader says: " + system.firstError;
}

CatalogueOutcome OutcomeOf(const SystemReport& system, const SettingsReport& settings) {
  // The order of the tests matters: without a path the other fields describe nothing, and `found`
  // is the reader's result, so it is consulted only once a skipped reader has been ruled out.
  if (system.catalogPath.empty()) return CatalogueOutcome::kNotInstalled;
  if (system.readerSkipped) {
    // Without the tool, or without a client library it can load, the
    // plug-in's reader fails before it reads anything.
    const bool clientMissing = settings.exportClient && settings.exportClient->loaded.empty();
    // A skipped export is given the benefit of the doubt only when the tool exists and no client
    // look failed. With the tool missing, the outcome is kUnreadable at once. The difference
    // matters in JudgeSystems, where kExportNotRun settles the plug-in on "wz" and kUnreadable
    // lets it go on to the next system.
    return settings.exportToolExists && !clientMissing ? CatalogueOutcome::kExportNotRun
                                                       : CatalogueOutcome::kUnreadable;
  }
  if (!system.found) return CatalogueOutcome::kUnreadable;
  return system.games == 0 ? CatalogueOutcome::kEmpty : CatalogueOutcome::kRead;
}

std::string WhyEmpty(const SystemReport& system) {
  // For "wz" the catalogue file is the vendor's database, whose size says nothing about how many
  // games were exported, so it is answered before the sizes are looked at.
  if (IsWz(system)) return "the export tool's wzgames.json holds no games";
  if (system.catalogSize == 0) return "the catalogue file is empty (0 bytes)";
  return "the catalogue holds no games (" + std::to_string(system.catalogSize) + " bytes)";
}

std::string ClientName(const SystemReport& system) {
  return std::string("the ") + TraitsOf(system.kind).text + " client";
}

/// When a mended catalogue is served: while no system is settled the plug-in
/// looks again on every "/list"; once another one is, only a restart of the
/// host gives it up.
std::string ThenServed(std::optional<DisklessKind> settledKind) {
  // The text brings its own leading "; ", so callers append it straight to a clause without a full
  // stop. A settled kind passed here belongs to a different system than the broken one, since an
  // unreadable catalogue never settles.
  return !settledKind ? "; the plug-in reads it on the next \"/list\""
                      : std::string("; then restart the host, which serves the ") +
                            TraitsOf(*settledKind).text + " games until then";
}

/// What to do about a catalogue that cannot be read.
std::string TodoUnreadable(const SystemReport& system, const SettingsReport& settings,
                           std::optional<DisklessKind> settledKind) {
  // Each branch answers the cause that WhyUnreadable names for the same state, tested in the same
  // order. Every remedy ends with `then`, which tells when the mended catalogue takes effect.
  const std::string then = ThenServed(settledKind);
  if (system.catalogIsFolder) {
    return "remove the folder " + U8(system.catalogPath) + " and let " + ClientName(system) +
           " write its catalogue again (update the menu or restart the client)" + then;
  }
  if (system.catalogSize < 0) {
    return "make the file readable for the user the host runs as (check its permissions and "
           "whether another program locks it)" +
           then;
  }
  if (IsWz(system) && !settings.exportToolExists) {
    return "copy tools\\fbe.exe (and tools\\fbe.ini) from the package to " +
           U8(settings.exportToolPath) +
           ", with the Firebird client library beside it (see the guide)" + then;
  }
  if (IsWz(system) && settings.exportClient && settings.exportClient->loaded.empty()) {
    return "put the Firebird 3 client library (fbclient.dll with the rest of its zip kit) in " +
           U8(ParentPath(settings.exportToolPath)) +
           ", or name it with ClientLibrary in fbe.ini (see the guide)" + then;
  }
  // The remaining "wz" causes share this remedy: the tool failed, did not start, or left something
  // the reader could not use.
  if (IsWz(system)) {
    return "mend what the export tool names (titleshelf_doctor --run-export-tool shows its own "
           "message)" +
           then;
  }
  return "let " + ClientName(system) +
         " write its catalogue again (update the menu in the vendor's console, or restart the "
         "client)" +
         then + "; if the fault stays, send the file to the vendor";
}

void Add(MachineReport& report, Severity severity, std::string area, std::string file,
         std::string what, std::string todo) {
  // Findings are appended in the order they are judged. JudgeMachine sorts them by severity
  // afterwards and keeps this order among equals.
  report.findings.push_back(
      {severity, std::move(area), std::move(file), std::move(what), std::move(todo)});
}

// Works in two passes. The first decides every outcome and the settled system; the second writes
// the findings, whose texts name the settled kind even for systems that come before it. For
// example, with system 0 unreadable and 1 and 2 both read, 1 settles: 0 gets a fault saying that 1
// is served instead, 1 gets none, and 2 gets a note.
void JudgeSystems(MachineReport& report) {
  const SettingsReport& settings = report.settings;
  // The list's size stands for "none settled". With that value the test `i > settled` in the
  // second pass is never true, so every catalogue found is judged in full.
  std::size_t settled = report.systems.size();
  for (std::size_t i = 0; i < report.systems.size(); ++i) {
    SystemReport& system = report.systems[i];
    system.outcome = OutcomeOf(system, settings);
    if (system.outcome == CatalogueOutcome::kUnreadable) {
      system.reason = WhyUnreadable(system, settings);
    } else if (system.outcome == CatalogueOutcome::kEmpty) {
      system.reason = WhyEmpty(system);
    }
    // An empty catalogue settles the plug-in just as a full one does, so the systems after it are
    // not tried. An export that was not run settles provisionally, which settledNeedsExportTool
    // records below.
    const bool settles = system.outcome == CatalogueOutcome::kRead ||
                         system.outcome == CatalogueOutcome::kEmpty ||
                         system.outcome == CatalogueOutcome::kExportNotRun;
    // Only the first settling system, in detection order, is kept. The loop still runs on, because
    // the later systems need their outcome and reason too.
    if (settles && settled == report.systems.size()) settled = i;
  }
  if (settled < report.systems.size()) {
    report.settledKind = report.systems[settled].kind;
    report.settledNeedsExportTool =
        report.systems[settled].outcome == CatalogueOutcome::kExportNotRun;
  }

  bool anyCatalogue = false;
  for (std::size_t i = 0; i < report.systems.size(); ++i) {
    const SystemReport& system = report.systems[i];
    if (system.outcome == CatalogueOutcome::kNotInstalled) continue;
    // An unreadable catalogue counts here as well. The "no diskless system" fault at the end is
    // thus added only when no catalogue file was found at all; otherwise the unreadable file has
    // its own fault.
    anyCatalogue = true;
    const std::string file = U8(system.catalogPath);
    const std::string kind = TraitsOf(system.kind).text;
    // This can hold only when some system settled, so settledKind has a value here. Later systems
    // get a note whatever their outcome, even an unreadable one, because their catalogue does not
    // affect what is served.
    if (i > settled) {
      Add(report, Severity::kNote, kind, file,
          "a " + kind +
              " catalogue is here as well; the plug-in never reads "
              "it while it finds " +
              TraitsOf(*report.settledKind).text + " first",
          "nothing, unless the cafe uses " + kind +
              ": then remove the other system's client and restart the host");
      continue;
    }
    // What gets this far is either the settled system or one before it, and one before it can only
    // be unreadable.
    switch (system.outcome) {
      case CatalogueOutcome::kUnreadable: {
        std::string what = "the catalogue cannot be read: " + system.reason;
        what += report.settledKind ? std::string("; the plug-in goes on and serves the ") +
                                         TraitsOf(*report.settledKind).text + " games instead"
                                   : "; the shelf stays empty";
        Add(report, Severity::kFault, kind, file, std::move(what),
            TodoUnreadable(system, settings, report.settledKind));
        break;
      }
      case CatalogueOutcome::kEmpty:
        Add(report, Severity::kFault, kind, file,
            system.reason + ": the plug-in settles on " + kind +
                " and serves an empty shelf until the file changes",
            "let " + ClientName(system) +
                " fetch its menu again (update it in the vendor's console, or restart the "
                "client); the plug-in reads the file again on the next \"/list\" once it "
                "changed");
        break;
      case CatalogueOutcome::kRead:
        // Games were read although the export failed, so they come from an earlier run's file.
        // That is a fault even with a full shelf, because the games may no longer match the
        // database.
        if (const std::string tool = ExportToolFailure(system); !tool.empty()) {
          Add(report, Severity::kFault, kind, file,
              tool + "; the plug-in serves the games of the export an earlier run left in " +
                  "tools\\wzgames.json, which may be old",
              "mend what the export tool names (see the guide on the export tool); the "
              "plug-in runs the export again on the next \"/list\" once the vendor's database "
              "changed, or when the host restarts");
        }
        break;
      // Nothing is known to be wrong, only unchecked, so this is a note and does not change the
      // exit status.
      case CatalogueOutcome::kExportNotRun:
        Add(report, Severity::kNote, kind, file,
            "the export tool was not run, so the wz games were not counted",
            "run titleshelf_doctor --run-export-tool: it exports the games as the plug-in does "
            "and shows the tool's own message when it fails");
        break;
      // Skipped at the top of the loop; the case is here so that the switch names every outcome.
      case CatalogueOutcome::kNotInstalled:
        break;
    }
  }
  if (!anyCatalogue) {
    Add(report, Severity::kFault, "list", "",
        "no diskless system was found: \"/list\" answers its failure body, and the front end "
        "shows no games",
        "start the cafe's diskless client under its usual program name (see how each system is "
        "found, above), or put its catalogue at the fixed install path; the plug-in looks again "
        "on the next request");
  }
}

void JudgeSettings(MachineReport& report) {
  const SettingsReport& settings = report.settings;
  if (!settings.pluginExists) {
    // The host may load its plug-ins from another folder.
    Add(report, Severity::kNote, "install", U8(settings.pluginPath),
        "the plug-in is not in the host folder",
        "copy TitleShelfBridge.dll beside the host program (unless the host loads its plug-ins "
        "from another folder), or give the host's folder with --host-dir");
  }
  // Only ignored keys become findings, one for each, and the text gives both the value written and
  // the one in effect.
  for (const SettingLook& look : settings.looks) {
    if (look.state != SettingState::kIgnored) continue;
    Add(report, Severity::kProblem, "settings", U8(settings.iniPath),
        "[" + look.section + "] " + look.key + "=" + look.written + " is ignored: " + look.why +
            "; in effect: " + look.effect,
        "correct the value in Hearthlift.ini, then restart the host");
  }
  const std::string& caBundle = settings.settings.online.caBundle;
  // An empty CaBundle is a valid setting: the system's certificate store is used then. Only a name
  // that is set and leads nowhere is reported.
  if (!caBundle.empty() && !settings.caBundleExists) {
    Add(report, Severity::kProblem, "settings", U8(settings.iniPath),
        "CaBundle names a file that does not exist, so no certificate is trusted and every "
        "request to the hot-list services fails",
        "put the PEM file of the services' certificate authorities there, or correct the path");
  }
  const CacheFolderReport& cache = settings.iconCache;
  // When the cache folder does not exist yet, the probe was made in its nearest existing parent.
  // The finding names that folder, since it is where rights are lacking, and falls back to the
  // configured one when no folder was probed.
  if (!cache.writable) {
    Add(report, Severity::kProblem, "icons",
        U8(cache.probedFolder.empty() ? cache.folder : cache.probedFolder),
        "the icon cache folder cannot be written (" + ErrorWords(cache.error) +
            "): icons taken from the games' programs cannot be kept",
        "give the host's user the right to write there, or point [DiskCache] 1 at a folder it "
        "may write, then restart the host");
  }
}

/// What to do about a hot-list service that gives no list.
std::string TodoHotService(const HotServiceLook& look) {
  const HotFetchOutcome& outcome = look.outcome;
  // `key` must be set by now, because it is null by default and appending a null pointer to a
  // string is undefined.
  const std::string key = std::string("[TitleShelfBridge] ") + look.key;
  switch (outcome.status) {
    // Every branch of the inner switch returns, its default included, so control cannot fall
    // through into the HTTP status case.
    case HotFetchStatus::kTransferFailed:
      switch (outcome.transfer.failure) {
        case HttpFailure::kNameNotResolved:
          return "check the host name in " + key + " and that this machine's name servers know it";
        case HttpFailure::kConnectionRefused:
          return "check the host and port in " + key +
                 "; the service does not run there, or a firewall refuses the connection";
        case HttpFailure::kNoAnswer:
          return "check that a firewall or proxy lets this machine reach " + outcome.host +
                 "; every first \"/hot\" waits this long for it";
        // The remedy depends on what the certificate was checked against: the system's store when
        // no bundle is set, otherwise the named bundle, which then lacks the right authority.
        case HttpFailure::kCertificateNotTrusted:
          return outcome.caBundle.empty()
                     ? "the service's certificate is not trusted by the system's certificate "
                       "store: set [TitleShelfBridge] CaBundle to a PEM file of the service's "
                       "certificate authority"
                     : "the service's certificate is not trusted by " + outcome.caBundle +
                           ": set [TitleShelfBridge] CaBundle to a PEM file that holds the "
                           "service's certificate authority";
        case HttpFailure::kCaBundleUnreadable:
          return "the CA bundle " + outcome.caBundle +
                 " cannot be read: correct [TitleShelfBridge] CaBundle";
        default:
          return "check the network path from this machine to " + outcome.host;
      }
    case HotFetchStatus::kHttpStatus:
      return "the host answers, but not with the hot list: check that " + key +
             " names the vendor's service";
    // JudgeHotServices drops kFound before calling, so what arrives here is a service that was
    // reached but gave no usable list.
    default:
      return "the service gives no hot game the plug-in can read: ask the vendor whether the "
             "service is the right one for this cafe";
  }
}

void JudgeHotServices(MachineReport& report) {
  for (const HotServiceLook& look : report.hotServices) {
    // A service that was not contacted, because its host is not set or the run is offline, has
    // proved nothing, so its outcome is not looked at.
    if (!look.contacted || look.outcome.status == HotFetchStatus::kFound) continue;
    const std::string kind = TraitsOf(look.kind).text;
    Add(report, Severity::kProblem, "hot list", look.outcome.url,
        "the " + kind + " hot-list service gives no list: " + look.description +
            "; \"/hot?diskless=" + kind + "\" answers Not Found",
        TodoHotService(look));
  }
}

/// The code page the "icafe8" vendor writes its names in: Chinese (GBK).
constexpr std::uint32_t kIcafe8CodePage = 936;

void JudgeNames(MachineReport& report) {
  // An empty optional compares unequal to any kind, so this also returns when no system settled.
  // With icafe8 settled, code page 1252 gives the finding and 936 gives none.
  if (report.settledKind != DisklessKind::kIcafe8 ||
      report.settings.ansiCodePage == kIcafe8CodePage) {
    return;
  }
  Add(report, Severity::kProblem, "names", "",
      "the icafe8 catalogue's names are Chinese (GBK, code page 936), but this machine reads "
      "non-Unicode text in code page " +
          std::to_string(report.settings.ansiCodePage) + ", so the game names come out garbled",
      "set Windows' language for non-Unicode programs to Chinese (Simplified, PRC) in the "
      "region settings, as on the vendor's machines, and restart");
}

void JudgeLog(MachineReport& report) {
  const LogReview& log = report.log;
  // The count includes the repeats the logger folded together: a line ending in " [repeated 4 more
  // times]" adds 4. The finding stays a note, since errors logged earlier do not prove that
  // something fails now.
  if (log.errorLines == 0) return;
  Add(report, Severity::kNote, "log", U8(log.folder),
      "the plug-in logged " + std::to_string(log.errorLines) +
          " error lines yesterday and today; they are listed under \"The plug-in's log\"",
      "read them with the findings above: each names the part of the plug-in that failed");
}

}  // namespace

std::string ErrorWords(std::uint32_t code) {
  // Stays null for a code without words here; the result is then the bare number, such as "error
  // 1234".
  const char* words = nullptr;
  switch (code) {
    case kErrorFileNotFound:
      words = "file not found";
      break;
    case kErrorPathNotFound:
      words = "path not found";
      break;
    case kErrorAccessDenied:
      words = "access denied";
      break;
    case kErrorSharingViolation:
      words = "the file is in use by another program";
      break;
    case kErrorBadNetPath:
      words = "the network path is not found";
      break;
    case kErrorDiskFull:
      words = "the disk is full";
      break;
    case kErrorInvalidName:
      words = "the name is not valid";
      break;
    case kErrorFileTooLarge:
      words = "the file is too large";
      break;
    case kErrorIoDevice:
      words = "a device error";
      break;
    default:
      break;
  }
  const std::string number = "error " + std::to_string(code);
  return words != nullptr ? std::string(words) + " (" + number + ")" : number;
}

void JudgeMachine(MachineReport& report) {
  // Starting from cleared results lets the function run again on the same report without doubling
  // its findings or keeping an earlier settled kind.
  report.findings.clear();
  report.settledKind.reset();
  report.settledNeedsExportTool = false;
  // This must come before JudgeNames, which reads the settled kind that is set here.
  JudgeSystems(report);
  JudgeSettings(report);
  JudgeHotServices(report);
  JudgeNames(report);
  JudgeLog(report);
  // The sort relies on the order in which Severity declares its values: fault, problem, note.
  // Being stable, it keeps the order of the calls above within one severity, so an ignored setting
  // still comes before a failing hot list.
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
}

int ExitStatus(const MachineReport& report) {
  // The statuses are not ranked by their numbers: a shelf fault is 1 and outweighs a problem,
  // which is 3. A fault therefore returns at once, while a problem is only remembered in case a
  // fault follows. Notes alone leave the status healthy, and the result does not depend on the
  // findings being sorted.
  int status = kExitHealthy;
  for (const Finding& finding : report.findings) {
    if (finding.severity == Severity::kFault) return kExitShelfFault;
    if (finding.severity == Severity::kProblem) status = kExitProblem;
  }
  return status;
}

}  // namespace tsb::doctor
