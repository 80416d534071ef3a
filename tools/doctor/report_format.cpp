// Formats a MachineReport.
#include "tools/doctor/report_format.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <string_view>

#include "platform/utf.h"

namespace tsb::doctor {

namespace {

// Renders one finished MachineReport in two forms without looking at the machine again. FormatText
// appends to a single string: the header, a numbered section per system, the system settled on,
// then the settings. FormatJson walks the same report through JsonOut, which puts each key before
// its value. Both rely on the report's marks for missing data (empty strings, absent optionals, a
// size of -1), which become phrases in the text and mostly null in the JSON. UTF-16 text passes
// through U8, whose lenient conversion lets an odd path still be shown.
std::string U8(std::u16string_view text) {
  return Utf16ToUtf8Lenient(text);
}

// Shows the low eight bits as exactly two digits: 10 gives "0x0A", and anything above 0xFF loses
// its higher bits.
std::string Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  text.push_back(kDigits[(value >> 4) & 0xF]);
  text.push_back(kDigits[value & 0xF]);
  return text;
}

// The switch has no default label, so compilers that warn about unhandled enumerators can point
// here when FallbackCheck grows. The return after it covers a value outside the enumerators, where
// running off the end would be undefined.
const char* CheckName(FallbackCheck check) {
  switch (check) {
    case FallbackCheck::kPresent:
      return "present";
    case FallbackCheck::kAbsent:
      return "absent";
    case FallbackCheck::kNotTried:
      return "not-tried";
  }
  return "absent";
}

/// The names of the programs searched, joined with " or ".
std::string ProgramNames(const SystemReport& system) {
  std::string names;
  for (const ProgramSearchLook& search : system.searches) {
    if (!names.empty()) names += " or ";
    names += U8(search.program);
  }
  return names;
}

// Appends one system's section to out. system.kind must be set, although its default is nullptr,
// because it is joined to a string and compared as text. The settings are needed only for the
// export tool's path and presence.
void TextSystem(std::string& out, std::size_t number, const SystemReport& system,
                const SettingsReport& settings) {
  out += std::to_string(number) + ". " + system.kind + "\n";
  for (const ProgramSearchLook& search : system.searches) {
    out += "   Looked for running programs ";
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
  // The missing optional is ruled out first, so the branches after it may dereference fallback.
  // "Not looked at" is kept apart from "absent" because in that case nothing is known about the
  // file.
  if (!system.fallback) {
    out += "   Fixed install path: none for this system\n";
  } else if (system.fallback->check == FallbackCheck::kNotTried) {
    out += "   Fixed install path: " + U8(system.fallback->file) +
           " not looked at: it counts only while " + ProgramNames(system) + " runs\n";
  } else {
    out += "   Fixed install path: " + U8(system.fallback->file) +
           (system.fallback->check == FallbackCheck::kPresent ? " (present)\n" : " (absent)\n");
  }

  if (system.catalogPath.empty()) {
    out += "   Catalogue: not found\n";
  } else {
    out += "   Catalogue: " + U8(system.catalogPath);
    // Only a negative size means unknown; an empty catalogue file is reported as 0 bytes.
    out += system.catalogSize >= 0 ? ", " + std::to_string(system.catalogSize) + " bytes\n"
                                   : ", size unknown (cannot be opened)\n";
    out += "   Client program: " + U8(system.programPath) + "\n";
  }
  // The string_view makes this a comparison of characters; two plain char pointers would be
  // compared by address.
  if (std::string_view(system.kind) == kKindWz && !system.catalogPath.empty()) {
    out += "   Export tool: " + U8(settings.exportToolPath) +
           (settings.exportToolExists ? " (present)\n" : " (absent: the games cannot be read)\n");
  }
  // games is 0 by default, so the counts are printed only after the reader ran; otherwise "0
  // games" would look like a result.
  if (system.readerRan) {
    out += "   Read: " + std::to_string(system.games) + " games";
    // An empty hot list and an absent one differ: a value of 0 prints "0 hot ids", while no value
    // points to the web service.
    if (system.hotIds) {
      out += ", " + std::to_string(*system.hotIds) + " hot ids";
    } else {
      out += "; hot ids come from the web service (see the settings)";
    }
    out += "\n";
    out += "   First reader error: " + (system.firstError.empty() ? "none" : system.firstError) +
           "\n";
  }
  out += "   Result: ";
  // The order of these tests matters. The skipped export tool is tested before catalogPath,
  // because the catalogue was found in that case too and the next branch would call it a failed
  // read.
  if (system.found) {
    out += "found\n";
  } else if (system.readerSkipped) {
    out += "catalogue found; the export tool was not run (--run-export-tool runs it)\n";
  } else if (!system.catalogPath.empty()) {
    out += "catalogue found but not read (see the reader error)\n";
  } else {
    out += "not installed here\n";
  }
  out += "\n";
}

// Gives the value itself, or "not set" with the consequence in parentheses, so the reader learns
// what the plug-in does without the setting.
std::string SettingText(const std::string& value, const char* unset) {
  return value.empty() ? std::string("not set (") + unset + ")" : value;
}

void TextSettings(std::string& out, const SettingsReport& settings) {
  // A default-constructed Settings supplies the built-in Steam host for the comparison below. The
  // comparison is by text, so an ini file that spells out the same host is marked "(default)" as
  // well.
  const Settings defaults;
  const Settings& s = settings.settings;
  out += "Settings in effect\n";
  out += "   Hearthlift.ini: " + U8(settings.iniPath) +
         (settings.iniExists ? " (present)\n" : " (absent: built-in defaults)\n");
  out += "   [DiskCache] 1: " +
         (settings.configuredCache.empty() ? std::string("not set (the host folder)")
                                           : U8(settings.configuredCache)) +
         "\n";
  out += "   Cache root: " + U8(settings.cacheRoot) + "\n";
  const CacheFolderReport& cache = settings.iconCache;
  out += "   Icon cache folder: " + U8(cache.folder);
  // Four cases, told apart in this order: the folder exists and is writable; it is missing but the
  // parent that was probed is writable; nothing on the path exists, so there is no folder to name;
  // or the probed folder refused the write. Testing writable alone first would hide that the
  // folder has yet to be made.
  if (cache.writable && cache.exists) {
    out += " (writable)\n";
  } else if (cache.writable) {
    out += " (not created yet; " + U8(cache.probedFolder) + ", where it will be made, is writable)\n";
  } else if (cache.probedFolder.empty()) {
    out += " (NOT writable: no part of the path exists, error " + std::to_string(cache.error) +
           ")\n";
  } else {
    out += " (NOT writable: " + U8(cache.probedFolder) + ", error " + std::to_string(cache.error) +
           "; icons of programs cannot be cached)\n";
  }
  out += "   [TitleShelfBridge] Icafe8ImageHost: " +
         SettingText(s.iconUrls.icafe8ImageHost, "icafe8 games get the plug-in's own icon URL") +
         "\n";
  out += "   [TitleShelfBridge] SteamImageHost: " + s.iconUrls.steamImageHost +
         (s.iconUrls.steamImageHost == defaults.iconUrls.steamImageHost ? " (default)\n" : "\n");
  out += "   [TitleShelfBridge] Icafe8ServiceHost: " +
         SettingText(s.online.icafe8ServiceHost, "no icafe8 hot list") + "\n";
  out += "   [TitleShelfBridge] CloudServiceHost: " +
         SettingText(s.online.cloudServiceHost, "no cloud hot list") + "\n";
  out += "   [TitleShelfBridge] CaBundle: ";
  if (s.online.caBundle.empty()) {
    out += "not set (the system's certificate store)\n";
  } else {
    out += s.online.caBundle + (settings.caBundleExists ? " (present)\n" : " (ABSENT)\n");
  }
  // The mask is optional rather than zero when unset, so a configured 0 prints as "0x00" and not
  // as "not set".
  out += "   [TitleShelfBridge] CloudMask: " +
         (s.catalog.cloudMask ? Hex2(*s.catalog.cloudMask)
                              : std::string("not set (taken from the catalogue's first byte)")) +
         "\n";
  out += "   Export tool (wz): " + U8(settings.exportToolPath) +
         (settings.exportToolExists ? " (present)\n" : " (absent)\n");
}

/// Writes the keys and values of the JSON report, one call per member.
class JsonOut {
 public:
  // The writer refers to the buffer and does not own it, so the buffer must outlive this object;
  // FormatJson declares it first for that reason.
  explicit JsonOut(rapidjson::StringBuffer& buffer) : json_(buffer) { json_.SetIndent(' ', 2); }

  // Without a key this opens the root object or an array element. Inside an object the key is
  // required, since every JSON member has a name.
  void BeginObject(const char* key = nullptr) {
    if (key != nullptr) json_.Key(key);
    json_.StartObject();
  }
  void EndObject() { json_.EndObject(); }
  void BeginArray(const char* key) {
    json_.Key(key);
    json_.StartArray();
  }
  void EndArray() { json_.EndArray(); }

  // Passes the length along, so text with an embedded NUL is written whole instead of ending
  // there.
  void Field(const char* key, const std::string& text) {
    json_.Key(key);
    json_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  void Field(const char* key, std::u16string_view text) { Field(key, U8(text)); }
  // This overload must stay: without it a string literal would convert to bool in preference to
  // std::string, and "exact" would be written as true. A null pointer becomes JSON null, which
  // settledKind relies on when no system was settled on.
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
  // Callers cast other integer types to std::uint64_t. A std::uint32_t, for example, converts
  // equally well to this overload and to the bool one, so the call would be ambiguous.
  void Field(const char* key, std::uint64_t value) {
    json_.Key(key);
    json_.Uint64(value);
  }
  void Null(const char* key) {
    json_.Key(key);
    json_.Null();
  }
  /// The text, or null when it is empty.
  void TextOrNull(const char* key, const std::string& text) {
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

// Writes one element of the "systems" array, hence the object without a key. The same keys appear
// for each system, with null where there is nothing to tell, so a consumer need not test whether a
// key exists.
void JsonSystem(JsonOut& json, const SystemReport& system) {
  json.BeginObject();
  json.Field("kind", system.kind);
  json.BeginArray("searches");
  for (const ProgramSearchLook& search : system.searches) {
    json.BeginObject();
    json.Field("program", std::u16string_view(search.program));
    json.Field("match", search.substring ? "substring" : "exact");
    json.BeginArray("processes");
    for (const ProcessLook& process : search.processes) {
      json.BeginObject();
      // "program" here is the full path of a running process, while the key of the same name one
      // level up holds the name searched for.
      json.Field("program", std::u16string_view(process.programPath));
      json.Field("catalogue", std::u16string_view(process.candidate));
      json.Field("present", process.candidateExists);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  if (system.fallback) {
    json.BeginObject("fallback");
    json.Field("file", std::u16string_view(system.fallback->file));
    json.Field("program", std::u16string_view(system.fallback->program));
    json.Field("check", CheckName(system.fallback->check));
    json.EndObject();
  } else {
    json.Null("fallback");
  }
  if (system.catalogPath.empty()) {
    json.Null("catalogue");
  } else {
    json.BeginObject("catalogue");
    json.Field("path", std::u16string_view(system.catalogPath));
    // The sign is tested before the cast, because -1 as an unsigned 64-bit number would be written
    // as 18446744073709551615.
    if (system.catalogSize >= 0) {
      json.Field("size", static_cast<std::uint64_t>(system.catalogSize));
    } else {
      json.Null("size");
    }
    json.EndObject();
  }
  json.TextOrNull("programPath", std::u16string_view(system.programPath));
  json.Field("readerRan", system.readerRan);
  json.Field("exportToolSkipped", system.readerSkipped);
  // Written even when the reader did not run, as 0 by default; "readerRan" tells that apart from a
  // catalogue without games.
  json.Field("games", static_cast<std::uint64_t>(system.games));
  if (system.hotIds) {
    json.Field("hotIds", static_cast<std::uint64_t>(*system.hotIds));
  } else {
    json.Null("hotIds");
  }
  json.TextOrNull("firstError", system.firstError);
  json.Field("found", system.found);
  json.EndObject();
}

// Adds the "settings" member, so it must be called while the root object is open and outside the
// "systems" array.
void JsonSettings(JsonOut& json, const SettingsReport& settings) {
  const Settings& s = settings.settings;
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
  json.TextOrNull("probedFolder", std::u16string_view(cache.probedFolder));
  json.Field("writable", cache.writable);
  json.Field("error", static_cast<std::uint64_t>(cache.error));
  json.EndObject();
  json.TextOrNull("icafe8ImageHost", s.iconUrls.icafe8ImageHost);
  json.TextOrNull("steamImageHost", s.iconUrls.steamImageHost);
  json.TextOrNull("icafe8ServiceHost", s.online.icafe8ServiceHost);
  json.TextOrNull("cloudServiceHost", s.online.cloudServiceHost);
  // The CA bundle setting is narrow text in the file system's code page; its
  // text is shown only when it is also UTF-8.
  if (s.online.caBundle.empty()) {
    json.Null("caBundle");
  } else {
    // A path that is not UTF-8 gives an empty "path" beside its real "present" value, whereas a
    // setting that is not made gives null for the whole member.
    json.PathObject("caBundle", IsValidUtf8(s.online.caBundle) ? s.online.caBundle : std::string(),
                    settings.caBundleExists);
  }
  if (s.catalog.cloudMask) {
    // JSON has no hexadecimal numbers, so a mask that the text report shows as 0x1A is 26 here.
    json.Field("cloudMask", static_cast<std::uint64_t>(*s.catalog.cloudMask));
  } else {
    json.Null("cloudMask");
  }
  json.PathObject("exportTool", U8(settings.exportToolPath), settings.exportToolExists);
  json.EndObject();
}

}  // namespace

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
  if (report.settledKind == nullptr) {
    out += "The plug-in would settle on: none.\n";
    // The message bytes are given as hex escapes, so the output does not depend on the encoding
    // the compiler assumes for this source.
    out += "   \"/list\" answers {\"code\":1,\"msg\":\"\xE8\x8E\xB7\xE5\x8F\x96\xE6\xB8\xB8\xE6\x88"
           "\x8F\xE5\x88\x97\xE8\xA1\xA8\xE5\xA4\xB1\xE8\xB4\xA5\"} and looks again on the next "
           "request.\n";
  } else {
    // The std::string is needed to start the chain, since two char pointers cannot be added.
    out += std::string("The plug-in would settle on: ") + report.settledKind +
           (report.settledNeedsExportTool ? ", if the export tool succeeds\n" : "\n");
    out += "   It stops at the first system found and keeps it until the host restarts.\n";
  }
  out += "\n";
  TextSettings(out, report.settings);
  return out;
}

std::string FormatJson(const MachineReport& report) {
  rapidjson::StringBuffer buffer;
  JsonOut json(buffer);
  json.BeginObject();
  json.Field("tool", "titleshelf_doctor");
  json.Field("version", report.version);
  json.BeginArray("systems");
  for (const SystemReport& system : report.systems) JsonSystem(json, system);
  json.EndArray();
  json.Field("settledKind", report.settledKind);
  json.Field("settledNeedsExportTool", report.settledNeedsExportTool);
  JsonSettings(json, report.settings);
  json.EndObject();
  // Copies the text out because the buffer ends with this function. The newline added afterwards
  // lies outside the root object, where JSON allows white space.
  std::string out(buffer.GetString(), buffer.GetSize());
  out += "\n";
  return out;
}

}  // namespace tsb::doctor
