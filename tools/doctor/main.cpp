// titleshelf_doctor: shows what the TitleShelfBridge plug-in finds on this
// machine, for the technician who installs it. It runs the plug-in's own
// detection read-only and prints, per diskless system, where it looked and
// what it read, then the settings in effect.
#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

#include "core/entry.h"
#include "platform/console.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/utf.h"
#include "tools/doctor/diagnosis.h"
#include "tools/doctor/findings.h"
#include "tools/doctor/report_format.h"

namespace {

// Turns the command line into one diagnosis, prints it to the console as text or JSON, and derives
// the exit status of the process from it. Parsing prints its own complaint and then yields
// nothing, so main has only to return the usage status. Help and version are answered before
// libcurl is initialised and before the machine is examined. One report object feeds both the
// formatter and the exit status, so the two rest on the same findings.
constexpr char kUsage[] =
    "Usage: titleshelf_doctor [options]\n"
    "\n"
    "Shows what the TitleShelfBridge plug-in finds on this machine: for each diskless\n"
    "system (nds, icafe8, cloud, eyoo, wz) the programs and paths looked at, the\n"
    "catalogue file and what became of it, which system the plug-in would settle on,\n"
    "every setting and whether it is used, the hot-list web services as the plug-in\n"
    "reaches them, the plug-in's error lines of yesterday and today, and the faults\n"
    "found, each with what to do. Nothing on the machine is changed: no icon is\n"
    "cached, no database is copied and the wz export tool is not started.\n"
    "\n"
    "Options:\n"
    "  --host-dir DIR      the folder of the host program, where the plug-in, its\n"
    "                      Hearthlift.ini and the tools folder are (default: the\n"
    "                      folder of this program)\n"
    "  --json              the same report as JSON\n"
    "  --offline           do not contact the hot-list web services (by default each\n"
    "                      configured one is asked for its list as the plug-in does;\n"
    "                      one that does not answer costs up to 30 s)\n"
    "  --run-export-tool   for wz: copy the vendor's database into the host's tools\n"
    "                      folder and run tools\\fbe.exe, as the plug-in does, to count\n"
    "                      the games (this writes gmdb.fdb and wzgames.json there)\n"
    "  --version           the version\n"
    "  --help              this text\n"
    "\n"
    "Exit status: 0 when nothing fails; 1 when the shelf would be empty, short, or\n"
    "another system's; 3 when the shelf is whole but another part fails (a hot list,\n"
    "the icon cache, an ignored setting); 2 for a bad option.\n";

// The options in diagnosis go to Diagnose as they are; the three flags beside them are read only
// by main.
struct Arguments {
  tsb::doctor::DiagnosisOptions diagnosis;
  bool json = false;
  bool help = false;
  bool version = false;
};

void PrintError(const std::string& message) {
  tsb::WriteConsoleText("titleshelf_doctor: " + message + "\n", true);
}

// Reads the options in any order, from index 1 because element 0 is the program itself. The first
// bad one ends the parse, even after a --help. Defaults are filled in after the loop, and nullopt
// is returned only once a message has been printed.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& argv) {
  Arguments arguments;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      arguments.help = true;
    } else if (flag == "--version") {
      arguments.version = true;
    } else if (flag == "--json") {
      arguments.json = true;
    } else if (flag == "--offline") {
      arguments.diagnosis.offline = true;
    } else if (flag == "--run-export-tool") {
      arguments.diagnosis.runExportTool = true;
    } else if (flag == "--host-dir") {
      // The index is tested before the value is read. An empty folder is refused because an empty
      // hostDir means "not given" below and would be replaced by the default.
      if (i + 1 >= argv.size() || argv[i + 1].empty()) {
        PrintError("--host-dir needs a folder");
        return std::nullopt;
      }
      // Stepping i past the value keeps the loop from taking the folder for an option. If the
      // option is repeated, the last folder holds.
      arguments.diagnosis.hostDir = tsb::Utf8ToUtf16Lenient(argv[++i]);
    } else {
      PrintError("unknown option '" + flag + "' (see --help)");
      return std::nullopt;
    }
  }
  arguments.diagnosis.pluginName = tsb::Utf8ToUtf16Lenient(TSB_PLUGIN_FILE_NAME);
  if (arguments.diagnosis.hostDir.empty()) {
    arguments.diagnosis.hostDir = tsb::RemoveFileSpec(tsb::ProcessModuleFileName());
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Arguments> arguments = ParseArguments(tsb::CommandLineArguments(argc, argv));
  if (!arguments) return tsb::doctor::kExitUsage;
  // Help is tested first, so --help together with --version prints only the usage text.
  if (arguments->help) {
    tsb::WriteConsoleText(kUsage);
    return 0;
  }
  if (arguments->version) {
    tsb::WriteConsoleText("titleshelf_doctor " + tsb::GetOwnVersion() + "\n");
    return 0;
  }
  // As the plug-in's start-up does, before any transfer.
  curl_global_init(CURL_GLOBAL_ALL);
  const tsb::doctor::MachineReport report = tsb::doctor::Diagnose(arguments->diagnosis);
  const std::string text =
      arguments->json ? tsb::doctor::FormatJson(report) : tsb::doctor::FormatText(report);
  // A failed write returns the usage status, so a status drawn from the findings is returned only
  // after the report was written.
  if (!tsb::WriteConsoleText(text)) return tsb::doctor::kExitUsage;
  return tsb::doctor::ExitStatus(report);
}
