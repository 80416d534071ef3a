// Formats a MachineReport.
#include "tools/doctor/report_format.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <string_view>

#include "platform/process.h"
#include "platform/utf.h"
#include "tools/doctor/findings.h"

namespace tsb::doctor {

namespace {

// Renders a finished MachineReport either as text for a person or as JSON for a program. Both
// forms walk the same parts in the same order: the systems, the settled system, the settings, the
// hot-list services, the log and the findings. The text functions append to one string that is
// passed along, while the JSON functions write through one JsonOut whose begin and end calls must
// pair up. Paths and program names are held as UTF-16 and become UTF-8 on the way out. Nothing
// here probes the machine; absent optionals and empty strings in the report decide which lines or
// nulls appear.
std::string U8(std::u16string_view text) {
  return Utf16ToUtf8Lenient(text);
}

/// "1 game", "2 games".
std::string Count(std::size_t count, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so 0 gives "0 games".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The returned words are values of the JSON report, so changing one changes what its readers have
// to match. The switch has no default, which lets a compiler warn when an enumerator is added
// without a name.
const char* StateName(FallbackState state) {
  switch (state) {
    case FallbackState::kPresent:
      return "present";
    case FallbackState::kAbsent:
      return "absent";
    case FallbackState::kNotTried:
      return "not-tried";
    case FallbackState::kNotNeeded:
      return "not-needed";
  }
  // Reached only for a value outside the enumerators; it keeps the function from ending without a
  // return.
  return "absent";
}

// Gives the JSON word for how the look at a catalogue ended. TextSystem words the same outcomes on
// its own, so a new outcome needs a case in both places.
const char* OutcomeName(CatalogueOutcome outcome) {
  switch (outcome) {
    case CatalogueOutcome::kNotInstalled:
      return "not-installed";
    case CatalogueOutcome::kUnreadable:
      return "unreadable";
    case CatalogueOutcome::kEmpty:
      return "empty";
    case CatalogueOutcome::kRead:
      return "read";
    case CatalogueOutcome::kExportNotRun:
      return "export-not-run";
  }
  return "not-installed";
}

// Used for the JSON only; TextFindings takes its capitalised labels from an array of its own.
const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kFault:
      return "fault";
    case Severity::kProblem:
      return "problem";
    case Severity::kNote:
      return "note";
  }
  return "note";
}

// Tells a key that is missing from one that was written but not taken; the JSON carries this word
// beside the written text and the reason.
const char* SettingStateName(SettingState state) {
  switch (state) {
    case SettingState::kNotSet:
      return "not-set";
    case SettingState::kUsed:
      return "used";
    case SettingState::kIgnored:
      return "ignored";
  }
  return "not-set";
}

/// The names of the programs searched, joined with " or ".
std::string ProgramNames(const SystemReport& system) {
  // Two searches for a.exe and b.exe give "a.exe or b.exe"; the separator is added only once
  // something stands before it. With no searches the result is empty.
  std::string names;
  for (const ProgramSearchLook& search : system.searches) {
    if (!names.empty()) names += " or ";
    names += U8(search.program);
  }
  return names;
}

// Writes one numbered block: the searches, the fixed path, the catalogue, the export tool and its
// run, the counts, then the result. The settings are needed only for the path and presence of the
// export tool.
void TextSystem(std::string& out, std::size_t number, const SystemReport& system,
                const SettingsReport& settings) {
  out += std::to_string(number) + ". " + TraitsOf(system.kind).text + "\n";
  for (const ProgramSearchLook& search : system.searches) {
    out += "   Looked for running programs ";
    // A substring search is worded differently from an exact one so that the reader knows which
    // running programs could have matched.
    out += search.substring ? "whose name contains \"" + U8(search.program) + "\" (any case)"
                            : "named " + U8(search.program);
    if (search.processes.empty()) {
      out += ": none running\n";
      continue;
    }
    out += ":\n";
    for (const ProcessLook& process : search.processes) {
      out += "     running " + U8(process.programPath) + "\n";
      out += "       catalogue beside it: " + U8(process.candidate) +
             (process.candidateExists ? " (present)\n" : " (absent)\n");
    }
  }
  // The fallback is optional, and it is dereferenced only in the other branch. A system without
  // one still gets a line, so the reader sees that no path was left out.
  if (!system.fallback) {
    out += "   Fixed install path: none for this system\n";
  } else {
    out += "   Fixed install path: " + U8(system.fallback->file);
    switch (system.fallback->state) {
      case FallbackState::kPresent:
        out += " (present)\n";
        break;
      case FallbackState::kAbsent:
        out += " (absent)\n";
        break;
      case FallbackState::kNotTried:
        out += " not looked at: it counts only while " + ProgramNames(system) + " runs\n";
        break;
      case FallbackState::kNotNeeded:
        out += " not looked at: the catalogue was found beside a running program\n";
        break;
    }
  }

  // An empty path is the mark of no catalogue; the size, the open error and the client program are
  // printed only when there is a path.
  if (system.catalogPath.empty()) {
    out += "   Catalogue: not found\n";
  } else {
    out += "   Catalogue: " + U8(system.catalogPath);
    // A negative size means that no size could be taken. Zero is a real size and prints as "0
    // bytes".
    if (system.catalogSize >= 0) {
      out += ", " + std::to_string(system.catalogSize) + " bytes\n";
    } else {
      // The folder test goes first, so a folder is named as such instead of being explained by an
      // error code.
      out += system.catalogIsFolder
                 ? " (a folder, not a file)\n"
                 : " (cannot be opened: " + ErrorWords(system.catalogOpenError) + ")\n";
    }
    out += "   Client program: " + U8(system.programPath) + "\n";
  }
  // Only the wz system depends on the export tool, and its presence matters here only once there
  // is a catalogue to export.
  if (system.kind == DisklessKind::kWz && !system.catalogPath.empty()) {
    out += "   Export tool: " + U8(settings.exportToolPath) +
           (settings.exportToolExists ? " (present)\n" : " (absent)\n");
  }
  if (system.exportRun) {
    const WzToolRun& run = *system.exportRun;
    out += "   Export tool run: ";
    // The order matters: the exit code says something only about a tool that started, and the
    // still-active value has to be caught before the code is printed as a real exit status.
    if (!run.started) {
      out += "not started\n";
    } else if (run.exitCode == kStillActive) {
      out += "still running after its 5 s wait\n";
    } else {
      out += "exit status " + std::to_string(run.exitCode) + "\n";
    }
    for (const std::string& line : run.lines) {
      // The tool's output may hold bytes that are not valid UTF-8. Going through UTF-16 and back
      // replaces those, so the report stays valid text.
      out += "      " + U8(Utf8ToUtf16Lenient(line)) + "\n";
    }
  }
  // Only these two outcomes come from a catalogue that was read; for the others a count of games
  // would suggest a reading that did not take place.
  if (system.outcome == CatalogueOutcome::kRead || system.outcome == CatalogueOutcome::kEmpty) {
    out += "   Read: " + Count(system.games, "game", "games");
    // An empty optional differs from a count of zero: zero prints ", 0 hot ids", while no value
    // means that this system's hot ids are not in the catalogue.
    if (system.hotIds) {
      out += ", " + Count(*system.hotIds, "hot id", "hot ids") + "\n";
    } else {
      out += "; hot ids come from the web service (see the hot-list services)\n";
    }
  }
  out += "   Result: ";
  // The reason is printed only for an empty or unreadable catalogue. There is no default, so a new
  // outcome without a case would leave "Result: " with no words and no line end.
  switch (system.outcome) {
    case CatalogueOutcome::kRead:
      out += "found, " + Count(system.games, "game", "games") + "\n";
      break;
    case CatalogueOutcome::kEmpty:
      out += "found but empty: " + system.reason + "\n";
      break;
    case CatalogueOutcome::kUnreadable:
      out += "found but unreadable: " + system.reason + "\n";
      break;
    case CatalogueOutcome::kExportNotRun:
      out += "catalogue found; the export tool was not run (--run-export-tool runs it)\n";
      break;
    case CatalogueOutcome::kNotInstalled:
      out += "not installed here\n";
      break;
  }
  out += "\n";
}

// Lists each setting with the value that counts, then the folders and tools that follow from the
// settings.
void TextSettings(std::string& out, const SettingsReport& settings) {
  out += "Settings in effect\n";
  out += "   Hearthlift.ini: " + U8(settings.iniPath) +
         (settings.iniExists ? " (present)\n" : " (absent: built-in defaults)\n");
  for (const SettingLook& look : settings.looks) {
    out += "   [" + look.section + "] " + look.key + ": ";
    switch (look.state) {
      // Nothing was written for this key, so the effect stands in brackets to show what applies
      // instead.
      case SettingState::kNotSet:
        out += "not set (" + look.effect + ")\n";
        break;
      case SettingState::kUsed:
        out += look.written;
        // "used" says that the setting is taken, not that its file exists, so the certificate
        // bundle gets its presence as well: a missing one reads "ca.pem (ABSENT) (used)".
        if (look.key == "CaBundle") out += settings.caBundleExists ? " (present)" : " (ABSENT)";
        out += " (used)\n";
        break;
      case SettingState::kIgnored:
        // The written value is quoted so that stray blanks in it can be seen, and the effect
        // follows because the ignored value is not what applies.
        out +=
            "\"" + look.written + "\" IGNORED: " + look.why + "; in effect: " + look.effect + "\n";
        break;
    }
  }
  out += "   Cache root: " + U8(settings.cacheRoot) + "\n";
  const CacheFolderReport& cache = settings.iconCache;
  out += "   Icon cache folder: " + U8(cache.folder);
  // The four cases are tested from best to worst. When the folder does not exist yet, writable
  // speaks of probedFolder, where it would be created; an empty probedFolder means that no part of
  // the path was there to probe.
  if (cache.writable && cache.exists) {
    out += " (writable)\n";
  } else if (cache.writable) {
    out +=
        " (not created yet; " + U8(cache.probedFolder) + ", where it will be made, is writable)\n";
  } else if (cache.probedFolder.empty()) {
    out += " (NOT writable: no part of the path exists, " + ErrorWords(cache.error) + ")\n";
  } else {
    out += " (NOT writable: " + U8(cache.probedFolder) + ", " + ErrorWords(cache.error) + ")\n";
  }
  out += "   Export tool (wz): " + U8(settings.exportToolPath) +
         (settings.exportToolExists ? " (present)\n" : " (absent)\n");
  if (settings.exportClient) {
    const ExportClientLook& client = *settings.exportClient;
    out += "   Firebird client library of the export tool: ";
    // The plus signs bind tighter than the conditional, so each branch is a whole ending with its
    // own line break. An empty loaded name means that none of the candidates loaded.
    out += client.loaded.empty() ? "none loads: " + client.error + "\n"
                                 : U8(client.loaded) + " (loads)\n";
  }
  out += "   Code page of non-Unicode programs: " + std::to_string(settings.ansiCodePage) + "\n";
}

void TextHotServices(std::string& out, const MachineReport& report) {
  out += "Hot-list services";
  out += report.offline ? " (not contacted: --offline)\n"
                        : " (contacted as the plug-in's first \"/hot\" does)\n";
  for (const HotServiceLook& look : report.hotServices) {
    out += std::string("   ") + TraitsOf(look.kind).text + ": ";
    // Two reasons lead here, and offline is tested first: with --offline the line says "not
    // contacted" whether or not the key is set. Only a contacted service has an outcome worth
    // printing.
    if (!look.contacted) {
      out += report.offline ? "not contacted\n"
                            : std::string(look.key) + " not set: no request, no hot list\n";
      continue;
    }
    const HotFetchOutcome& outcome = look.outcome;
    out += outcome.url + "\n";
    // An empty bundle path stands for the system's store. Otherwise the suffix tells whether the
    // path came from the CaBundle setting or is the built-in one.
    out += "      trusted certificates: " +
           (outcome.caBundle.empty()
                ? std::string("the system's certificate store")
                : outcome.caBundle + (outcome.caBundleConfigured ? " (CaBundle)" : " (built in)")) +
           "\n";
    out += "      outcome: " + look.description + "\n";
  }
}

// Lists the files looked at, then the error lines by function. The files come first so that "no
// error lines" can be told apart from a log that is missing or could not be read.
void TextLog(std::string& out, const LogReview& log) {
  out += "The plug-in's log: " + U8(log.folder) + "\n";
  for (const LogFileLook& file : log.files) {
    out += "   " + file.day + ".log: ";
    // The error is looked at only for a file that exists, and the size only for one without an
    // error.
    if (!file.exists) {
      out += "none\n";
    } else if (file.error != 0) {
      out += "cannot be read, " + ErrorWords(file.error) + "\n";
    } else {
      // The file's full size is shown even when only its tail was read: one of 3000000 bytes adds
      // that only its last 1048576 bytes were read, as kLogTailBytes is 1 << 20.
      out += std::to_string(file.size) + " bytes" +
             (file.tailOnly
                  ? " (only its last " + std::to_string(kLogTailBytes) + " bytes were read)\n"
                  : "\n");
    }
  }
  // errorLines also counts the lines of unlisted functions, so zero means that there is no group
  // to print either.
  if (log.errorLines == 0) {
    out += "   No error lines yesterday or today.\n";
    return;
  }
  out += "   " + std::to_string(log.errorLines) +
         " error lines, by the function that logged them (newest last):\n";
  // Said before the groups because they run from old to new and the lines left out are older ones.
  if (log.unlistedLines != 0) {
    out += "     (" + std::to_string(log.unlistedLines) +
           " older lines of other functions are not listed)\n";
  }
  for (const ErrorGroup& group : log.groups) {
    // With 7 lines counted and 3 kept this reads "7 lines, the newest:"; with 2 counted and both
    // kept it reads "2 lines:". The count may exceed the kept lines because it includes repeats
    // the log left out.
    out += "     [" + (group.function.empty() ? std::string("no function named") : group.function) +
           "] " + Count(group.count, "line", "lines") +
           (group.count > group.recent.size() ? ", the newest:\n" : ":\n");
    for (const LoggedError& line : group.recent) {
      out += "       " + line.day + " " + line.time + " " + line.message + "\n";
    }
  }
}

// Numbers the findings in the order of the report, then explains the exit status in words.
void TextFindings(std::string& out, const MachineReport& report) {
  out += "Findings\n";
  if (report.findings.empty()) {
    out += "   None: the plug-in would serve the whole catalogue.\n";
  }
  std::size_t number = 1;
  for (const Finding& finding : report.findings) {
    // Indexed by the numeric value of the severity, so the labels must stand in the order of the
    // enumerators, from 0. A new severity needs its label here, or the index runs past the array.
    static constexpr const char* kLabels[] = {"FAULT", "PROBLEM", "NOTE"};
    out += "   " + std::to_string(number++) + ". " + kLabels[static_cast<int>(finding.severity)] +
           " (" + finding.area + ")" + (finding.file.empty() ? "" : " " + finding.file) + "\n";
    out += "      " + finding.what + "\n";
    out += "      To do: " + finding.todo + "\n";
  }
  // Asks the same function that main returns, so the printed status matches that of the process
  // once the report is written.
  const int status = ExitStatus(report);
  out += "\nExit status " + std::to_string(status) + ": ";
  switch (status) {
    case kExitShelfFault:
      out += "the shelf would be empty, short, or another system's.\n";
      break;
    case kExitProblem:
      out += "the shelf is whole, but another part fails (see the problems above).\n";
      break;
    // Any status other than the two named above is reported as success, so a new failing status
    // needs its own case.
    default:
      out += "nothing fails.\n";
      break;
  }
}

/// Writes the keys and values of the JSON report, one call per member.
class JsonOut {
 public:
  // The writer keeps a reference to the buffer, which must therefore outlive this object;
  // FormatJson declares the buffer first for that reason.
  explicit JsonOut(rapidjson::StringBuffer& buffer) : json_(buffer) { json_.SetIndent(' ', 2); }

  // The key is left out for the outermost object and for elements of an array, where JSON has no
  // member name. Inside an object it must be given, since the writer expects a key before each
  // value.
  void BeginObject(const char* key = nullptr) {
    if (key != nullptr) json_.Key(key);
    json_.StartObject();
  }
  void EndObject() { json_.EndObject(); }
  // The key is required because the arrays of this report are all members of an object.
  void BeginArray(const char* key) {
    json_.Key(key);
    json_.StartArray();
  }
  void EndArray() { json_.EndArray(); }

  void Field(const char* key, const std::string& text) {
    json_.Key(key);
    String(text);
  }
  // Converts and passes on to the std::string overload, so the text takes the same validity check.
  void Field(const char* key, std::u16string_view text) { Field(key, U8(text)); }
  // Without this overload a string literal would choose the bool one, because pointer to bool is a
  // built-in conversion and outranks the one to std::string; "exact" would come out as true. A
  // null pointer is written as null.
  void Field(const char* key, const char* text) {
    json_.Key(key);
    if (text == nullptr) {
      json_.Null();
    } else {
      json_.String(text);
    }
  }
  void Field(const char* key, bool value) {
    json_.Key(key);
    json_.Bool(value);
  }
  // An integer of another width converts to bool and to this type equally well, which makes the
  // call ambiguous, so callers cast their counts and error codes.
  void Field(const char* key, std::uint64_t value) {
    json_.Key(key);
    json_.Uint64(value);
  }
  /// A string value; a text that is not valid UTF-8 (a vendor's bytes in a
  /// reader's words) goes out with replacement characters.
  void String(const std::string& text) {
    const std::string shown = IsValidUtf8(text) ? text : U8(Utf8ToUtf16Lenient(text));
    // The length is passed explicitly, so a zero byte inside the text does not cut it short.
    json_.String(shown.data(), static_cast<rapidjson::SizeType>(shown.size()));
  }
  void Null(const char* key) {
    json_.Key(key);
    json_.Null();
  }
  /// The text, or null when it is empty.
  void TextOrNull(const char* key, const std::string& text) {
    // Keeps the member present either way, so a reader finds the same keys in each report and
    // tests for null instead of an empty string.
    if (text.empty()) {
      Null(key);
    } else {
      Field(key, text);
    }
  }
  void TextOrNull(const char* key, std::u16string_view text) { TextOrNull(key, U8(text)); }
  /// {"path": ..., "present": ...}
  void PathObject(const char* key, const std::string& path, bool present) {
    BeginObject(key);
    Field("path", path);
    Field("present", present);
    EndObject();
  }

 private:
  rapidjson::PrettyWriter<rapidjson::StringBuffer> json_;
};

// Writes one unnamed object, so the caller must have an array open. It carries the facts of
// TextSystem as separate members, without its sentences.
void JsonSystem(JsonOut& json, const SystemReport& system) {
  json.BeginObject();
  json.Field("kind", TraitsOf(system.kind).text);
  json.BeginArray("searches");
  for (const ProgramSearchLook& search : system.searches) {
    json.BeginObject();
    json.Field("program", std::u16string_view(search.program));
    json.Field("match", search.substring ? "substring" : "exact");
    json.BeginArray("processes");
    for (const ProcessLook& process : search.processes) {
      json.BeginObject();
      json.Field("program", std::u16string_view(process.programPath));
      json.Field("catalogue", std::u16string_view(process.candidate));
      json.Field("present", process.candidateExists);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  // A system without a fixed path gets null, which differs from a fallback whose check is
  // "absent".
  if (system.fallback) {
    json.BeginObject("fallback");
    json.Field("file", std::u16string_view(system.fallback->file));
    json.Field("program", std::u16string_view(system.fallback->program));
    json.Field("check", StateName(system.fallback->state));
    json.EndObject();
  } else {
    json.Null("fallback");
  }
  if (system.catalogPath.empty()) {
    json.Null("catalogue");
  } else {
    json.BeginObject("catalogue");
    json.Field("path", std::u16string_view(system.catalogPath));
    // The sign is tested before the cast: -1 turned into an unsigned 64-bit number would read
    // 18446744073709551615. An unknown size goes out as null.
    if (system.catalogSize >= 0) {
      json.Field("size", static_cast<std::uint64_t>(system.catalogSize));
    } else {
      json.Null("size");
    }
    json.Field("folder", system.catalogIsFolder);
    json.Field("openError", static_cast<std::uint64_t>(system.catalogOpenError));
    json.EndObject();
  }
  json.TextOrNull("programPath", std::u16string_view(system.programPath));
  json.Field("readerRan", system.readerRan);
  json.Field("exportToolSkipped", system.readerSkipped);
  json.Field("games", static_cast<std::uint64_t>(system.games));
  // Null says that the hot ids do not come from the catalogue, while 0 says that it was read and
  // held none.
  if (system.hotIds) {
    json.Field("hotIds", static_cast<std::uint64_t>(*system.hotIds));
  } else {
    json.Null("hotIds");
  }
  json.TextOrNull("readerError", system.firstError);
  if (system.exportRun) {
    const WzToolRun& run = *system.exportRun;
    json.BeginObject("exportRun");
    json.Field("started", run.started);
    // Requires started as well, since the exit code of a tool that never ran says nothing. The
    // exitStatus member is written in each case, so a reader should look at these two flags first.
    json.Field("stillRunning", run.started && run.exitCode == kStillActive);
    json.Field("exitStatus", static_cast<std::uint64_t>(run.exitCode));
    json.BeginArray("lines");
    for (const std::string& line : run.lines) json.String(U8(Utf8ToUtf16Lenient(line)));
    json.EndArray();
    json.EndObject();
  } else {
    json.Null("exportRun");
  }
  json.Field("found", system.found);
  json.Field("outcome", OutcomeName(system.outcome));
  json.TextOrNull("reason", system.reason);
  json.EndObject();
}

// Gives the settings and the paths derived from them as one object, with the icon cache, the keys
// and the Firebird client nested inside it.
void JsonSettings(JsonOut& json, const SettingsReport& settings) {
  json.BeginObject("settings");
  json.Field("hostDir", std::u16string_view(settings.hostDir));
  json.Field("hostDirPresent", settings.hostDirExists);
  json.PathObject("plugin", U8(settings.pluginPath), settings.pluginExists);
  json.Field("logFolder", std::u16string_view(settings.logFolder));
  json.Field("iniPath", std::u16string_view(settings.iniPath));
  json.Field("iniPresent", settings.iniExists);
  json.TextOrNull("diskCache", std::u16string_view(settings.configuredCache));
  json.Field("cacheRoot", std::u16string_view(settings.cacheRoot));
  const CacheFolderReport& cache = settings.iconCache;
  json.BeginObject("iconCache");
  json.Field("folder", std::u16string_view(cache.folder));
  json.Field("exists", cache.exists);
  // Null here means that no part of the cache path exists; the error member then tells why.
  json.TextOrNull("probedFolder", std::u16string_view(cache.probedFolder));
  json.Field("writable", cache.writable);
  json.Field("error", static_cast<std::uint64_t>(cache.error));
  json.EndObject();
  // Every key as written and whether it is taken. The CA bundle's value in
  // effect is narrow text in the file system's code page; "written" shows it.
  json.BeginArray("keys");
  for (const SettingLook& look : settings.looks) {
    json.BeginObject();
    json.Field("section", look.section);
    json.Field("key", look.key);
    json.TextOrNull("written", look.written);
    json.Field("state", SettingStateName(look.state));
    json.Field("effect", look.effect);
    json.TextOrNull("why", look.why);
    json.EndObject();
  }
  json.EndArray();
  json.Field("caBundlePresent", settings.caBundleExists);
  json.Field("ansiCodePage", static_cast<std::uint64_t>(settings.ansiCodePage));
  json.PathObject("exportTool", U8(settings.exportToolPath), settings.exportToolExists);
  // Present only when the client library was looked for. The candidates are listed even when one
  // loaded, so the search can be followed; normally loaded or error is null.
  if (settings.exportClient) {
    const ExportClientLook& client = *settings.exportClient;
    json.BeginObject("exportClientLibrary");
    json.BeginArray("tried");
    for (const std::u16string& candidate : client.candidates) json.String(U8(candidate));
    json.EndArray();
    json.TextOrNull("loaded", std::u16string_view(client.loaded));
    json.TextOrNull("error", client.error);
    json.EndObject();
  } else {
    json.Null("exportClientLibrary");
  }
  json.EndObject();
}

// Gives the JSON word for how a hot-list request ended; the text report prints the longer
// description instead.
const char* HotStatusName(HotFetchStatus status) {
  switch (status) {
    case HotFetchStatus::kFound:
      return "found";
    case HotFetchStatus::kNotConfigured:
      return "not-configured";
    case HotFetchStatus::kTransferFailed:
      return "transfer-failed";
    case HotFetchStatus::kHttpStatus:
      return "http-status";
    case HotFetchStatus::kUnreadablePage:
      return "unreadable-page";
    case HotFetchStatus::kNoHotGames:
      return "no-hot-games";
  }
  return "not-configured";
}

// Writes two members into the object already open: the offline flag and the array of services. The
// flag is needed to tell why a service was not contacted.
void JsonHotServices(JsonOut& json, const MachineReport& report) {
  json.Field("offline", report.offline);
  json.BeginArray("hotServices");
  for (const HotServiceLook& look : report.hotServices) {
    json.BeginObject();
    json.Field("kind", TraitsOf(look.kind).text);
    json.Field("setting", look.key);
    json.Field("contacted", look.contacted);
    // These members are left out, not set to null, when no request was made, so a reader has to
    // test "contacted" before looking for them.
    if (look.contacted) {
      const HotFetchOutcome& outcome = look.outcome;
      json.Field("url", outcome.url);
      json.Field("status", HotStatusName(outcome.status));
      json.TextOrNull("caBundle", outcome.caBundle);
      json.Field("httpStatus", static_cast<std::uint64_t>(outcome.httpStatus));
      json.Field("hotGames", static_cast<std::uint64_t>(outcome.hotGames));
      json.Field("description", look.description);
    }
    json.EndObject();
  }
  json.EndArray();
}

// Carries the same review as TextLog, but writes the groups array even when it is empty and adds
// the path of each file.
void JsonLog(JsonOut& json, const LogReview& log) {
  json.BeginObject("log");
  json.Field("folder", std::u16string_view(log.folder));
  json.BeginArray("files");
  for (const LogFileLook& file : log.files) {
    json.BeginObject();
    json.Field("day", file.day);
    json.Field("path", std::u16string_view(file.path));
    json.Field("exists", file.exists);
    json.Field("size", file.size);
    json.Field("tailOnly", file.tailOnly);
    json.Field("error", static_cast<std::uint64_t>(file.error));
    json.EndObject();
  }
  json.EndArray();
  json.Field("errorLines", static_cast<std::uint64_t>(log.errorLines));
  json.Field("unlistedLines", static_cast<std::uint64_t>(log.unlistedLines));
  json.BeginArray("groups");
  for (const ErrorGroup& group : log.groups) {
    json.BeginObject();
    // Null marks the group of lines whose message names no function.
    json.TextOrNull("function", group.function);
    json.Field("count", static_cast<std::uint64_t>(group.count));
    json.BeginArray("recent");
    for (const LoggedError& line : group.recent) {
      json.BeginObject();
      json.Field("day", line.day);
      json.Field("time", line.time);
      json.Field("message", line.message);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

// Writes the findings and then, beside the array, the exit status, so a reader of saved JSON has
// the verdict without the process that made it.
void JsonFindings(JsonOut& json, const MachineReport& report) {
  json.BeginArray("findings");
  for (const Finding& finding : report.findings) {
    json.BeginObject();
    json.Field("severity", SeverityName(finding.severity));
    json.Field("area", finding.area);
    json.TextOrNull("file", finding.file);
    json.Field("what", finding.what);
    json.Field("todo", finding.todo);
    json.EndObject();
  }
  json.EndArray();
  json.Field("exitStatus", static_cast<std::uint64_t>(ExitStatus(report)));
}

}  // namespace

// Builds the whole text in memory and returns it. The head names the folders first, because a
// wrong host folder would explain much of what follows.
std::string FormatText(const MachineReport& report) {
  std::string out = "titleshelf_doctor " + report.version +
                    ": what the TitleShelfBridge plug-in finds on this machine\n";
  const SettingsReport& settings = report.settings;
  out += "Host folder: " + U8(settings.hostDir) +
         (settings.hostDirExists ? "\n" : " (ABSENT: give the host's folder with --host-dir)\n");
  out += "Plug-in: " + U8(settings.pluginPath) +
         (settings.pluginExists ? " (present)\n" : " (absent: not installed in this folder)\n");
  out += "Plug-in log: " + U8(settings.logFolder) + "\n\n";
  std::size_t number = 1;
  for (const SystemReport& system : report.systems) {
    TextSystem(out, number++, system, report.settings);
  }
  // No settled system means that the search through the systems found none; the text then shows
  // what a client of the plug-in would get.
  if (!report.settledKind) {
    out += "The plug-in would settle on: none.\n";
    out +=
        "   \"/list\" answers {\"code\":1,\"msg\":\"\xE8\x8E\xB7\xE5\x8F\x96\xE6\xB8\xB8\xE6\x88"
        "\x8F\xE5\x88\x97\xE8\xA1\xA8\xE5\xA4\xB1\xE8\xB4\xA5\"} and looks again on the next "
        "request.\n";
  } else {
    // The condition is added because a catalogue that still needs the export tool does not yet
    // prove that games can be listed.
    out += std::string("The plug-in would settle on: ") + TraitsOf(*report.settledKind).text +
           (report.settledNeedsExportTool ? ", if the export tool succeeds\n" : "\n");
    out += "   It stops at the first system found and keeps it until the host restarts.\n";
  }
  out += "\n";
  TextSettings(out, report.settings);
  out += "\n";
  TextHotServices(out, report);
  out += "\n";
  TextLog(out, report.log);
  out += "\n";
  TextFindings(out, report);
  return out;
}

// Opens the outermost object, lets each part add its members to it, and closes it. The order of
// the calls is the order of the members in the output.
std::string FormatJson(const MachineReport& report) {
  rapidjson::StringBuffer buffer;
  JsonOut json(buffer);
  json.BeginObject();
  json.Field("tool", "titleshelf_doctor");
  json.Field("version", report.version);
  json.BeginArray("systems");
  for (const SystemReport& system : report.systems) JsonSystem(json, system);
  json.EndArray();
  // Both branches give a const char*, so the overload that turns a null pointer into JSON null is
  // chosen when no system was settled on.
  json.Field("settledKind", report.settledKind ? TraitsOf(*report.settledKind).text : nullptr);
  json.Field("settledNeedsExportTool", report.settledNeedsExportTool);
  JsonSettings(json, report.settings);
  JsonHotServices(json, report);
  JsonLog(json, report.log);
  JsonFindings(json, report);
  json.EndObject();
  // Copies the text out before the buffer goes away at the end of the function; the object has to
  // be closed by then for the JSON to be complete.
  std::string out(buffer.GetString(), buffer.GetSize());
  out += "\n";
  return out;
}

}  // namespace tsb::doctor
