// titleshelf_doctor run as a program on fake machines: drives B: and G: map
// to a fresh folder, vendor programs run under their names, and the report
// (text and JSON) must say where detection looked and what it found, without
// changing a single file of the machine.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "log/logger.h"
#include "online/http_client.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/https_server_process.h"
#include "tests/support/icafe8_writer.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tools/doctor/diagnosis.h"
#include "tools/doctor/findings.h"
#include "tools/doctor/report_format.h"
#include "tools/fixtures/wire_format_writer.h"

namespace tsb {
namespace {

// Runs the doctor program against a machine made of temporary folders and checks its exit code,
// text and JSON. The fixture takes the vendor programs lock, maps B: and G: into its folder and
// provides a host folder; tests then add catalogues, settings or running programs before
// diagnosing. Diagnose compares the machine's files before and after the run, and DiagnoseJson
// parses the output of such a run. RunDoctor is the bare launch under both, used directly where
// files may change or no machine is needed.
struct DoctorRun {
  std::uint32_t exitCode = 0;
  std::string output;
};

std::u16string ProgramBesideTests(std::u16string_view name) {
  std::u16string path = JoinPath(test::BinaryFolder(), std::u16string(name) + u".exe");
  // Falls back to the bare name where programs carry no ".exe". This second path is not checked,
  // so a program that was not built shows up as a failed start.
  if (!PathExists(path)) path = JoinPath(test::BinaryFolder(), name);
  return path;
}

DoctorRun RunDoctor(const std::vector<std::u16string>& arguments) {
  std::u16string commandLine = u"\"" + ProgramBesideTests(u"titleshelf_doctor") + u"\"";
  // Quotes keep a folder with spaces as one argument. Nothing inside is escaped, so an argument
  // must not contain a quote itself.
  for (const std::u16string& argument : arguments) commandLine += u" \"" + argument + u"\"";
  DoctorRun run;
  const bool started = RunCmd(
      commandLine, nullptr,
      [&run](const char* data, std::uint32_t size) {
        // Output arrives in pieces of a given size, so it is appended by length and not as a
        // terminated string.
        run.output.append(data, size);
        return true;
      },
      &run.exitCode);
  // Checked apart from the exit code, because exitCode starts at 0 and would look like success if
  // the program never ran.
  EXPECT_TRUE(started);
  return run;
}

/// Every file under `folder` with its bytes, and every folder, by relative
/// path.
std::map<std::string, std::string> Snapshot(const std::u16string& folder) {
  std::map<std::string, std::string> files;
  std::optional<std::string> native = ToNativeFileName(folder);
  EXPECT_TRUE(native.has_value());
  if (!native) return files;
  // The char8_t string makes std::filesystem read the name as UTF-8 whatever the system's narrow
  // encoding is.
  const std::filesystem::path root(std::u8string(native->begin(), native->end()));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::u8string relative = entry.path().lexically_relative(root).generic_u8string();
    std::string key(relative.begin(), relative.end());
    if (entry.is_directory()) {
      // The final slash tells a folder from a file of the same name and makes a newly created
      // empty folder count as a change.
      files[key + "/"] = "";
      continue;
    }
    const std::u8string full = entry.path().generic_u8string();
    std::string bytes;
    // A file that cannot be read fails the test by name; otherwise two unreadable states would
    // compare as equal.
    EXPECT_TRUE(ReadAll(test::W(std::string(full.begin(), full.end())), bytes)) << key;
    files[key] = bytes;
  }
  return files;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DoctorTest : public testing::Test {
 protected:
  DoctorTest() {
    // Both drive letters lead into the machine's folder, so a file written to B\x under it is seen
    // by the doctor as B:\x and is covered by Snapshot.
    EXPECT_TRUE(MapDriveLetter(u'B', machine_.MakeDir(u"B")));
    EXPECT_TRUE(MapDriveLetter(u'G', machine_.MakeDir(u"G")));
    hostDir_ = machine_.MakeDir(u"host");
  }

  const test::RunningProgram& Run(std::u16string_view onMachine) {
    // The program is started from its path under the temporary folder, not through the drive
    // letter. Holding it by unique_ptr keeps the returned reference valid when a later call makes
    // the vector grow.
    programs_.push_back(std::make_unique<test::RunningProgram>(machine_.Sub(onMachine)));
    EXPECT_TRUE(programs_.back()->running());
    return *programs_.back();
  }

  /// Runs the doctor on the fake host folder and checks that it changed
  /// nothing on the machine.
  DoctorRun Diagnose(std::vector<std::u16string> extra = {}) {
    // Taken after the test has set up its files and programs, so only changes made during the
    // doctor's run can differ.
    const auto before = Snapshot(machine_.path());
    std::vector<std::u16string> arguments = {u"--host-dir", hostDir_};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    DoctorRun run = RunDoctor(arguments);
    EXPECT_EQ(Snapshot(machine_.path()), before) << "the doctor changed the machine";
    return run;
  }

  rapidjson::Document DiagnoseJson(std::vector<std::u16string> extra = {}) {
    extra.push_back(u"--json");
    DoctorRun run = Diagnose(extra);
    rapidjson::Document json;
    json.Parse(run.output.c_str());
    EXPECT_FALSE(json.HasParseError()) << run.output;
    EXPECT_TRUE(json.IsObject()) << run.output;
    return json;
  }

  // Member order matters, since destruction runs backwards: the programs end first, then the
  // folder holding their executables is removed, and the lock is released last, when no vendor
  // program of this test is left for another process to see.
  test::VendorProgramsLock lock_;
  test::TempDir machine_;
  std::u16string hostDir_;
  std::vector<std::unique_ptr<test::RunningProgram>> programs_;
};

TEST_F(DoctorTest, NoCatalogueExplainsWhereItLooked) {
  machine_.WriteFile(u"host\\" + test::W(TSB_PLUGIN_FILE_NAME), "");
  DoctorRun run = Diagnose();
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  // The ending the integrator guide shows.
  const std::string ending =
      "Findings\n"
      "   1. FAULT (list)\n"
      "      no diskless system was found: \"/list\" answers its failure body, and the front "
      "end shows no games\n"
      "      To do: start the cafe's diskless client under its usual program name (see how each "
      "system is found, above), or put its catalogue at the fixed install path; the plug-in "
      "looks again on the next request\n"
      "\n"
      "Exit status 1: the shelf would be empty, short, or another system's.\n";
  ASSERT_GE(run.output.size(), ending.size());
  EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending) << run.output;
  const std::string host = test::U8(hostDir_);
  for (const std::string& expected : {
           std::string("1. nds\n"),
           std::string("named GameMenu64.exe: none running"),
           std::string("2. icafe8\n"),
           std::string("named BarClientView.exe: none running"),
           std::string("named BarClientSafeCenter.exe: none running"),
           std::string("B:\\NBMSClient\\data\\PkgMenuList.dat not looked at: it counts only while "
                       "BarClientView.exe or BarClientSafeCenter.exe runs"),
           std::string("3. cloud\n"),
           std::string("named lwmenu64.exe: none running"),
           std::string("B:\\lwclient64\\config\\kgame.dat (absent)"),
           std::string("4. eyoo\n"),
           std::string("named eyoocore.exe: none running"),
           std::string("5. wz\n"),
           std::string("whose name contains \"GM\" (any case)"),
           std::string("G:\\HxDClient\\gmdb.fdb (absent)"),
           std::string("Catalogue: not found"),
           std::string("The plug-in would settle on: none."),
           std::string("Hearthlift.ini: " + host + "\\Hearthlift.ini (absent: built-in defaults)"),
           std::string("Cache root: " + host + "\\Quillborndepot"),
           std::string("Icon cache folder: " + host +
                       "\\Quillborndepot\\$web\\appicon (not created "
                       "yet; " +
                       host + ", where it will be made, is writable)"),
       }) {
    EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
  }

  rapidjson::Document json = DiagnoseJson();
  ASSERT_TRUE(json["systems"].IsArray());
  const char* const kinds[] = {"nds", "icafe8", "cloud", "eyoo", "wz"};
  ASSERT_EQ(json["systems"].Size(), 5u);
  for (rapidjson::SizeType i = 0; i < 5; ++i) {
    const auto& system = json["systems"][i];
    EXPECT_STREQ(system["kind"].GetString(), kinds[i]);
    EXPECT_FALSE(system["found"].GetBool());
    EXPECT_TRUE(system["catalogue"].IsNull());
  }
  EXPECT_STREQ(json["systems"][1]["fallback"]["check"].GetString(), "not-tried");
  EXPECT_STREQ(json["systems"][2]["fallback"]["check"].GetString(), "absent");
  EXPECT_TRUE(json["systems"][0]["fallback"].IsNull());
  EXPECT_TRUE(json["settledKind"].IsNull());
  EXPECT_FALSE(json["settings"]["iniPresent"].GetBool());
  EXPECT_TRUE(json["settings"]["iconCache"]["writable"].GetBool());
}

TEST_F(DoctorTest, ReportsTheSystemOfACatalogue) {
  const std::string cloud = test::MaskBytes(test::CloudCatalog({{7, "Seven"}, {8, "Eight"}}), 0x5A);
  machine_.WriteFile(u"B\\lwclient64\\config\\kgame.dat", cloud);
  machine_.WriteFile(u"host\\Hearthlift.ini",
                     "[DiskCache]\r\n1=" + test::U8(machine_.Sub(u"cache")) +
                         "\r\n[TitleShelfBridge]\r\nCloudServiceHost=hot.example\r\n");

  DoctorRun run = Diagnose({u"--offline"});
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  for (const std::string& expected : {
           "Catalogue: B:\\lwclient64\\config\\kgame.dat, " + std::to_string(cloud.size()) +
               " bytes",
           std::string("Client program: B:\\lwclient64\\lwclient64.exe"),
           std::string("Read: 2 games; hot ids come from the web service"),
           std::string("The plug-in would settle on: cloud\n"),
           std::string("[TitleShelfBridge] CloudServiceHost: hot.example"),
           "Cache root: " + test::U8(machine_.Sub(u"cache\\Quillborndepot")),
       }) {
    EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
  }

  rapidjson::Document json = DiagnoseJson({u"--offline"});
  const auto& system = json["systems"][2];
  EXPECT_TRUE(system["found"].GetBool());
  EXPECT_EQ(system["games"].GetUint64(), 2u);
  EXPECT_EQ(system["catalogue"]["size"].GetInt64(), static_cast<std::int64_t>(cloud.size()));
  EXPECT_TRUE(system["readerError"].IsNull());
  EXPECT_STREQ(system["outcome"].GetString(), "read");
  EXPECT_STREQ(json["settledKind"].GetString(), "cloud");
  EXPECT_EQ(json["exitStatus"].GetUint64(), 0u);
  for (const auto& finding : json["findings"].GetArray()) {
    EXPECT_STREQ(finding["severity"].GetString(), "note") << finding["what"].GetString();
  }
  EXPECT_TRUE(json["settings"]["iniPresent"].GetBool());
}

TEST_F(DoctorTest, NdsBesideItsRunningClientComesFirst) {
  Run(u"B\\first\\GameMenu64.exe");
  const auto& client = Run(u"B\\nds\\GameMenu64.exe");
  machine_.WriteFile(u"B\\nds\\config\\gameinfo.dat", test::NdsCatalog({{7, "Seven"}}));
  // A cloud catalogue as well: the plug-in takes the first system found.
  machine_.WriteFile(u"B\\lwclient64\\config\\kgame.dat",
                     test::MaskBytes(test::CloudCatalog({{7, "Seven"}}), 0x5A));

  rapidjson::Document json = DiagnoseJson();
  const auto& nds = json["systems"][0];
  ASSERT_EQ(nds["searches"].Size(), 1u);
  const auto& processes = nds["searches"][0]["processes"];
  ASSERT_EQ(processes.Size(), 2u);
  EXPECT_FALSE(processes[0]["present"].GetBool());
  EXPECT_TRUE(processes[1]["present"].GetBool());
  EXPECT_EQ(std::string(processes[1]["program"].GetString()), test::U8(client.reportedPath()));
  EXPECT_TRUE(nds["found"].GetBool());
  EXPECT_EQ(nds["games"].GetUint64(), 1u);
  EXPECT_TRUE(nds["hotIds"].IsUint64());
  EXPECT_TRUE(json["systems"][2]["found"].GetBool());
  EXPECT_STREQ(json["settledKind"].GetString(), "nds");
  // The second system's catalogue is named, as worth knowing.
  bool noted = false;
  for (const auto& finding : json["findings"].GetArray()) {
    if (std::string(finding["area"].GetString()) != "cloud") continue;
    noted = true;
    EXPECT_STREQ(finding["severity"].GetString(), "note");
    EXPECT_TRUE(Contains(finding["what"].GetString(), "never reads it while it finds nds first"));
  }
  EXPECT_TRUE(noted);
}

/// A machine broken the way the field breaks them, and what the doctor must
/// say about it.
struct BrokenMachine {
  const char* name;
  /// Vendor programs to run, by path on the machine.
  std::vector<std::u16string> programs;
  /// Files to write (relative path, bytes); a path ending in a backslash is
  /// made as a folder.
  std::vector<std::pair<std::u16string, std::string>> files;
  std::uint32_t exitCode;
  /// The system whose outcome is checked, its index in detection order.
  int system;
  const char* outcome;
  /// The finding that names the fault: its area and severity.
  const char* severity;
  const char* area;
  /// Texts the report must hold, and texts it must not.
  std::vector<std::string> says;
  std::vector<std::string> neverSays;
  /// The code page of non-Unicode programs the doctor runs under; nullptr
  /// for the machine's.
  const char* codePage = nullptr;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

TEST_F(DoctorTest, NamesTheFaultOfEachBrokenMachine) {
  const std::string cloud = test::MaskBytes(test::CloudCatalog({{7, "Seven"}, {8, "Eight"}}), 0x5A);
  test::Icafe8Entry game;
  game.id = 5;
  game.name = "Five";
  game.startFile = "five.exe";
  game.path = "D:\\Games\\Five\\";
  const std::string icafe8 = test::Icafe8Header() + test::Icafe8EntryBytes(game);
  std::string cutCloud = test::CloudCatalog({{7, "Seven"}, {8, "Eight"}, {9, "Nine"}});
  cutCloud.resize(cutCloud.size() - 3);
  cutCloud = test::MaskBytes(cutCloud, 0x5A);
  const std::string random = Bytes({0x9C, 0x13, 0xFF, 0x07, 0x41, 0xEE, 0x02, 0x80, 0x55, 0x31,
                                    0xC4, 0x00, 0x7A, 0xD9, 0x18, 0x63});
  // Garbage whose first entry claims 127 bytes of the 16 there are.
  const std::string garbage = Bytes({0x0A, 0x7F, 0xFF, 0x07, 0x41, 0xEE, 0x02, 0x80, 0x55, 0x31,
                                     0xC4, 0x00, 0x7A, 0xD9, 0x18, 0x63});
  const BrokenMachine machines[] = {
      {"an nds catalogue of garbage, while a cloud catalogue is installed",
       {u"B\\nds\\GameMenu64.exe"},
       {{u"B\\nds\\config\\gameinfo.dat", garbage}, {u"B\\lwclient64\\config\\kgame.dat", cloud}},
       1,
       0,
       "unreadable",
       "fault",
       "nds",
       {"FAULT (nds) ", "\\nds\\config\\gameinfo.dat\n",
        "the plug-in goes on and serves the cloud games instead",
        "The plug-in would settle on: cloud"},
       {"First reader error"}},
      {"an nds catalogue of random bytes: a fault whether the reader refuses it or finds no "
       "game in it",
       {u"B\\nds\\GameMenu64.exe"},
       {{u"B\\nds\\config\\gameinfo.dat", random}},
       1,
       0,
       nullptr,
       "fault",
       "nds",
       {"FAULT (nds) ", "Exit status 1: the shelf would be empty"},
       {"Result: found, "}},
      {"a cloud catalogue cut inside its last entry",
       {},
       {{u"B\\lwclient64\\config\\kgame.dat", cutCloud}},
       1,
       2,
       "unreadable",
       "fault",
       "cloud",
       {"Result: found but unreadable: the file ends inside an entry",
        "2 whole games come before it", "the plug-in serves none of its games",
        "The plug-in would settle on: none."},
       {"Read: 2 games"}},
      {"an empty nds catalogue",
       {u"B\\nds\\GameMenu64.exe"},
       {{u"B\\nds\\config\\gameinfo.dat", ""}},
       1,
       0,
       "empty",
       "fault",
       "nds",
       {"Result: found but empty: the catalogue file is empty (0 bytes)",
        "serves an empty shelf until the file changes", "Exit status 1: the shelf would be empty"},
       {"First reader error"}},
      {"a folder named gameinfo.dat",
       {u"B\\nds\\GameMenu64.exe"},
       {{u"B\\nds\\config\\gameinfo.dat\\", ""}},
       1,
       0,
       "unreadable",
       "fault",
       "nds",
       {"\\nds\\config\\gameinfo.dat (a folder, not a file)",
        "Result: found but unreadable: a folder stands where the catalogue file should be",
        "To do: remove the folder ", "the shelf stays empty", "The plug-in would settle on: none."},
       {"First reader error", "see the reader error"}},
      {"a folder named kgame.dat at the cloud install path",
       {},
       {{u"B\\lwclient64\\config\\kgame.dat\\", ""}},
       1,
       2,
       "unreadable",
       "fault",
       "cloud",
       {"FAULT (cloud) B:\\lwclient64\\config\\kgame.dat", "a folder stands where"},
       {}},
      {"an STdataEx.dat that is not a database",
       {u"B\\eyoo\\eyoocore.exe"},
       {{u"B\\eyoo\\STdataEx.dat", "this is not an SQLite database at all, only text"}},
       1,
       3,
       "unreadable",
       "fault",
       "eyoo",
       {"Result: found but unreadable: ", "FAULT (eyoo) ", "\\eyoo\\STdataEx.dat\n"},
       {"First reader error"}},
      {"a wz database without the export tool",
       {},
       {{u"G\\HxDClient\\gmdb.fdb", "database"}},
       1,
       4,
       "unreadable",
       "fault",
       "wz",
       {"Export tool: ", "tools\\fbe.exe (absent)",
        "Result: found but unreadable: the export tool ", "FAULT (wz) G:\\HxDClient\\gmdb.fdb",
        "The plug-in would settle on: none."},
       {"if the export tool succeeds"}},
      {"a wz client running beside its database: the fixed path is still named",
       {u"B\\wz\\GM00505.exe"},
       {{u"B\\wz\\gmdb.fdb", "database"}},
       1,
       4,
       "unreadable",
       "fault",
       "wz",
       {"Fixed install path: G:\\HxDClient\\gmdb.fdb not looked at: the catalogue was found "
        "beside a running program"},
       {}},
      {"an icon cache where a file stands in place of its folder",
       {},
       {{u"B\\lwclient64\\config\\kgame.dat", cloud},
        {u"cache\\Quillborndepot", "a file"},
        {u"host\\Hearthlift.ini", "[DiskCache]\r\n1=<machine>\\cache\r\n"}},
       3,
       2,
       "read",
       "problem",
       "icons",
       {"Icon cache folder: ", "(NOT writable: ", "PROBLEM (icons)", "Exit status 3"},
       {"FAULT"}},
      {"icafe8 names on a machine whose code page is not Chinese",
       {u"B\\NBMSClient\\BarClientView.exe"},
       {{u"B\\NBMSClient\\data\\PkgMenuList.dat", icafe8}},
       3,
       1,
       "read",
       "problem",
       "names",
       {"Code page of non-Unicode programs: 1252", "PROBLEM (names)", "come out garbled"},
       {"FAULT"},
       "1252"},
  };
  for (const BrokenMachine& broken : machines) {
    SCOPED_TRACE(broken.name);
    test::TempDir machine;
    ASSERT_TRUE(MapDriveLetter(u'B', machine.MakeDir(u"B")));
    ASSERT_TRUE(MapDriveLetter(u'G', machine.MakeDir(u"G")));
    const std::u16string hostDir = machine.MakeDir(u"host");
    std::vector<std::unique_ptr<test::RunningProgram>> programs;
    for (const std::u16string& program : broken.programs) {
      programs.push_back(std::make_unique<test::RunningProgram>(machine.Sub(program)));
      ASSERT_TRUE(programs.back()->running());
    }
    for (const auto& [path, bytes] : broken.files) {
      if (!path.empty() && path.back() == u'\\') {
        machine.MakeDir(path.substr(0, path.size() - 1));
        continue;
      }
      std::string text = bytes;
      const std::size_t at = text.find("<machine>");
      if (at != std::string::npos) text.replace(at, 9, test::U8(machine.path()));
      machine.WriteFile(path, text);
    }
    const std::optional<std::string> codePage = GetEnvironmentValue("TSB_ANSI_CODEPAGE");
    if (broken.codePage != nullptr) {
      // Only the POSIX backend takes its code page from the setting; Windows
      // has the system's.
      SetEnvironmentValue("TSB_ANSI_CODEPAGE", broken.codePage);
      if (std::to_string(AnsiCodePage()) != broken.codePage) {
        SetEnvironmentValue("TSB_ANSI_CODEPAGE", codePage ? codePage->c_str() : nullptr);
        continue;
      }
    }
    DoctorRun run = RunDoctor({u"--host-dir", hostDir});
    EXPECT_EQ(run.exitCode, broken.exitCode) << run.output;
    for (const std::string& expected : broken.says) {
      EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
    }
    for (const std::string& never : broken.neverSays) {
      EXPECT_FALSE(Contains(run.output, never)) << "says: " << never << "\n" << run.output;
    }
    DoctorRun jsonRun = RunDoctor({u"--host-dir", hostDir, u"--json"});
    SetEnvironmentValue("TSB_ANSI_CODEPAGE", codePage ? codePage->c_str() : nullptr);
    EXPECT_EQ(jsonRun.exitCode, broken.exitCode);
    rapidjson::Document json;
    json.Parse(jsonRun.output.c_str());
    ASSERT_TRUE(json.IsObject()) << jsonRun.output;
    EXPECT_EQ(json["exitStatus"].GetUint64(), broken.exitCode);
    const auto& system = json["systems"][static_cast<rapidjson::SizeType>(broken.system)];
    if (broken.outcome != nullptr) {
      EXPECT_STREQ(system["outcome"].GetString(), broken.outcome);
    }
    ASSERT_TRUE(json["findings"].IsArray());
    bool named = false;
    for (const auto& finding : json["findings"].GetArray()) {
      if (std::string(finding["area"].GetString()) != broken.area) continue;
      named = true;
      EXPECT_STREQ(finding["severity"].GetString(), broken.severity);
      EXPECT_FALSE(std::string(finding["todo"].GetString()).empty());
    }
    EXPECT_TRUE(named) << jsonRun.output;
  }
}

TEST_F(DoctorTest, SettingsThatAreIgnoredSayWhy) {
  machine_.WriteFile(u"B\\lwclient64\\config\\kgame.dat",
                     test::MaskBytes(test::CloudCatalog({{7, "Seven"}}), 0x5A));
  machine_.WriteFile(u"host\\Hearthlift.ini",
                     "[TitleShelfBridge]\r\nIcafe8ServiceHost=bad host\r\n"
                     "CloudServiceHost=h\xC3\xA9te.example\r\nCloudMask=300\r\n"
                     "Icafe8ImageHost=img.example:8443\r\n");
  DoctorRun run = Diagnose();
  EXPECT_EQ(run.exitCode, 3u) << run.output;
  for (const std::string& expected : {
           std::string("[TitleShelfBridge] Icafe8ServiceHost: \"bad host\" IGNORED: a host name "
                       "has no spaces; in effect: no icafe8 hot list"),
           std::string("IGNORED: a host name is plain ASCII"),
           std::string("[TitleShelfBridge] CloudMask: \"300\" IGNORED: a mask is a number from 0 "
                       "to 255"),
           std::string("[TitleShelfBridge] Icafe8ImageHost: img.example:8443 (used)"),
           std::string("[TitleShelfBridge] CaBundle: not set (") +
               (BuiltInCaBundle().empty() ? "the system's certificate store"
                                          : "the bundle " + BuiltInCaBundle()),
           std::string("PROBLEM (settings)"),
           std::string("Exit status 3: the shelf is whole"),
       }) {
    EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
  }
  EXPECT_FALSE(Contains(run.output, "Icafe8ServiceHost: not set")) << run.output;
  EXPECT_FALSE(Contains(run.output, "CloudMask: not set")) << run.output;

  rapidjson::Document json = DiagnoseJson();
  std::map<std::string, std::string> states;
  for (const auto& key : json["settings"]["keys"].GetArray()) {
    states[key["key"].GetString()] = key["state"].GetString();
  }
  EXPECT_EQ(states["Icafe8ServiceHost"], "ignored");
  EXPECT_EQ(states["CloudServiceHost"], "ignored");
  EXPECT_EQ(states["CloudMask"], "ignored");
  EXPECT_EQ(states["Icafe8ImageHost"], "used");
  EXPECT_EQ(states["SteamImageHost"], "not-set");
}

TEST_F(DoctorTest, ShowsThePluginsLoggedErrorsByFunction) {
  {
    // The plug-in's own logger writes the lines, as it would on the machine.
    Logger logger;
    logger.Start(JoinPath(hostDir_, u"Hearthlift.exe"));
    LogErrorW(logger, u"[%s]ReadAll failed, path:%s, err:%d", u"GetGameList_WZ",
              u"C:\\host\\tools\\wzgames.json", 2);
    LogInfo(logger, "[%s]started", "HearthliftInit");
    for (int i = 0; i < 5; ++i) {
      LogErrorUtf8(logger, "[%s]json parse error:%d", "GetHotGames_ICAFE8", i);
    }
    ASSERT_TRUE(logger.Flush(5000));
  }
  DoctorRun run = Diagnose();
  for (const std::string& expected : {
           std::string("6 error lines, by the function that logged them"),
           std::string("[GetGameList_WZ] 1 line:"),
           std::string("ReadAll failed, path:C:\\host\\tools\\wzgames.json, err:2"),
           std::string("[GetHotGames_ICAFE8] 5 lines, the newest:"),
           std::string("json parse error:4"),
           std::string("NOTE (log)"),
       }) {
    EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
  }
  EXPECT_FALSE(Contains(run.output, "json parse error:1")) << run.output;
  EXPECT_FALSE(Contains(run.output, "HearthliftInit")) << run.output;

  rapidjson::Document json = DiagnoseJson();
  const auto& groups = json["log"]["groups"];
  ASSERT_EQ(groups.Size(), 2u);
  EXPECT_STREQ(groups[0]["function"].GetString(), "GetGameList_WZ");
  EXPECT_STREQ(groups[1]["function"].GetString(), "GetHotGames_ICAFE8");
  EXPECT_EQ(groups[1]["count"].GetUint64(), 5u);
  EXPECT_EQ(groups[1]["recent"].Size(), 3u);
}

TEST_F(DoctorTest, WzExportToolRunsOnlyWhenAsked) {
  machine_.WriteFile(u"G\\HxDClient\\gmdb.fdb", "database");
  machine_.MakeDir(u"host\\tools");
  ASSERT_TRUE(
      CopyFileReplace(ProgramBesideTests(u"tsb_fake_fbe"), machine_.Sub(u"host\\tools\\fbe.exe")));

  // Whether this machine has a Firebird client library the tool can load
  // decides what the doctor may promise without running the export.
  rapidjson::Document looked = DiagnoseJson();
  const auto& client = looked["settings"]["exportClientLibrary"];
  ASSERT_TRUE(client.IsObject());
  EXPECT_GE(client["tried"].Size(), 2u);
  const bool clientLoads = client["loaded"].IsString();
  DoctorRun run = Diagnose();  // checks that nothing was copied or exported
  EXPECT_TRUE(Contains(run.output, "Catalogue: G:\\HxDClient\\gmdb.fdb, 8 bytes")) << run.output;
  if (clientLoads) {
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "the export tool was not run (--run-export-tool runs it)"))
        << run.output;
    EXPECT_TRUE(
        Contains(run.output, "The plug-in would settle on: wz, if the export tool succeeds"))
        << run.output;
  } else {
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "none loads: cannot load the Firebird client library; tried "))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "FAULT (wz)")) << run.output;
  }

  // An fbe.ini the tool refuses fails every export, whatever the machine has.
  machine_.WriteFile(u"host\\tools\\fbe.ini", "[Database]\r\nCharset=no-such-code-page\r\n");
  DoctorRun refused = Diagnose();
  EXPECT_EQ(refused.exitCode, 1u) << refused.output;
  EXPECT_TRUE(Contains(refused.output,
                       "Firebird client library of the export tool: none loads: "
                       "fbe.ini: "))
      << refused.output;
  EXPECT_TRUE(Contains(refused.output,
                       "Result: found but unreadable: the export tool would fail: "
                       "fbe.ini: "))
      << refused.output;
  RemoveFile(machine_.Sub(u"host\\tools\\fbe.ini"));

  DoctorRun exported = RunDoctor({u"--host-dir", hostDir_, u"--json", u"--run-export-tool"});
  EXPECT_EQ(exported.exitCode, 0u) << exported.output;
  rapidjson::Document json;
  json.Parse(exported.output.c_str());
  ASSERT_TRUE(json.IsObject()) << exported.output;
  EXPECT_TRUE(json["systems"][4]["found"].GetBool()) << exported.output;
  EXPECT_EQ(json["systems"][4]["games"].GetUint64(), 1u);
  EXPECT_FALSE(json["settledNeedsExportTool"].GetBool());
  EXPECT_TRUE(PathExists(machine_.Sub(u"host\\tools\\wzgames.json")));
}

TEST_F(DoctorTest, ShowsTheExportToolsOwnMessage) {
  struct Case {
    const char* name;
    const char* variant;  ///< how the stand-in tool runs
    bool earlierExport;   ///< a wzgames.json of an earlier run lies in tools
    const char* outcome;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"the tool fails and writes nothing",
       "none say=2 exit=7",
       false,
       "unreadable",
       {"Export tool run: exit status 7", "      fbe: line 1 of 2",
        "Result: found but unreadable: the export tool failed with exit status 7: fbe: line 1 of "
        "2 / fbe: line 2 of 2",
        "FAULT (wz)"}},
      {"the tool fails and an earlier export is read",
       "none say=1 exit=7",
       true,
       "read",
       {"Export tool run: exit status 7", "Result: found, 1 game\n",
        "the plug-in serves the games of the export an earlier run left in "
        "tools\\wzgames.json, which may be old"}},
  };
  machine_.WriteFile(u"G\\HxDClient\\gmdb.fdb", "database");
  machine_.MakeDir(u"host\\tools");
  ASSERT_TRUE(
      CopyFileReplace(ProgramBesideTests(u"tsb_fake_fbe"), machine_.Sub(u"host\\tools\\fbe.exe")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.WriteFile(u"host\\tools\\variant.txt", c.variant);
    RemoveFile(machine_.Sub(u"host\\tools\\wzgames.json"));
    if (c.earlierExport) {
      machine_.WriteFile(u"host\\tools\\wzgames.json",
                         "\xEF\xBB\xBF[{\"ID\":\"101\",\"APP_NAME\":\"Old\"}]");
    }
    DoctorRun run = RunDoctor({u"--host-dir", hostDir_, u"--run-export-tool"});
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    for (const std::string& expected : c.says) {
      EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
    }
    DoctorRun jsonRun = RunDoctor({u"--host-dir", hostDir_, u"--run-export-tool", u"--json"});
    rapidjson::Document json;
    json.Parse(jsonRun.output.c_str());
    ASSERT_TRUE(json.IsObject()) << jsonRun.output;
    const auto& wz = json["systems"][4];
    EXPECT_STREQ(wz["outcome"].GetString(), c.outcome);
    EXPECT_EQ(wz["exportRun"]["exitStatus"].GetUint64(), 7u);
    EXPECT_GE(wz["exportRun"]["lines"].Size(), 1u);
  }
}

TEST_F(DoctorTest, ContactsEachHotListServiceAsThePluginDoes) {
  test::HttpsServerProcess server;
  ASSERT_TRUE(server.ok()) << server.problem();
  server.SetPage("/yunChoicenessGameNew", "<a href=\"cgm://gid=12&r=0\"></a> cgm://gid=7&r=0");
  server.RemovePage("/api/v2/indexPage");
  struct Case {
    const char* name;
    std::string icafe8Host;
    std::string cloudHost;
    std::string caBundle;
    std::uint32_t exitCode;
    std::vector<std::string> says;
    /// Diagnosed in this process instead of by the program, whose runner
    /// gives up on a child silent for 5 s, less than a service's time limit.
    bool inProcess = false;
  };
  const Case cases[] = {
      {"a service that gives its list, one that answers 404",
       server.Host(),
       server.Host(),
       server.CaBundle(),
       3,
       {"cloud: " + server.Url("/yunChoicenessGameNew"), "outcome: 2 hot games",
        "trusted certificates: " + server.CaBundle() + " (CaBundle)",
        "PROBLEM (hot list) " + server.Url("/api/v2/indexPage"), "HTTP status 404"}},
      {"a certificate the bundle does not trust, a closed port",
       "127.0.0.1:1",
       server.Host(),
       server.OtherCaBundle(),
       3,
       {"connection refused",
        "To do: check the host and port in [TitleShelfBridge] "
        "Icafe8ServiceHost",
        "certificate not trusted", "is not trusted by " + server.OtherCaBundle()}},
      {"a service that never answers",
       server.SilentHost(),
       "",
       server.CaBundle(),
       3,
       {"no answer in ", "CloudServiceHost not set: no request",
        "check that a firewall or proxy lets this machine reach"},
       true},
  };
  curl_global_init(CURL_GLOBAL_ALL);
  machine_.WriteFile(u"B\\lwclient64\\config\\kgame.dat",
                     test::MaskBytes(test::CloudCatalog({{7, "Seven"}}), 0x5A));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini = "[TitleShelfBridge]\r\nCaBundle=" + c.caBundle + "\r\n";
    if (!c.icafe8Host.empty()) ini += "Icafe8ServiceHost=" + c.icafe8Host + "\r\n";
    if (!c.cloudHost.empty()) ini += "CloudServiceHost=" + c.cloudHost + "\r\n";
    machine_.WriteFile(u"host\\Hearthlift.ini", ini);
    DoctorRun run;
    if (c.inProcess) {
      doctor::DiagnosisOptions options;
      options.hostDir = hostDir_;
      options.pluginName = u"TitleShelfBridge.dll";
      const doctor::MachineReport report = doctor::Diagnose(options);
      run.output = doctor::FormatText(report);
      run.exitCode = static_cast<std::uint32_t>(doctor::ExitStatus(report));
    } else {
      run = Diagnose();
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    for (const std::string& expected : c.says) {
      EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
    }
  }
  // --offline contacts nothing.
  DoctorRun offline = Diagnose({u"--offline"});
  EXPECT_EQ(offline.exitCode, 0u) << offline.output;
  EXPECT_TRUE(Contains(offline.output, "Hot-list services (not contacted: --offline)"))
      << offline.output;
}

// Uses no fixture, since these options end the program before it looks at a machine; no drives or
// lock are needed.
TEST(DoctorFlagsTest, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::u16string> arguments;
    std::uint32_t exitCode;
    const char* expected;
  };
  // Help and version give 0 and bad usage gives 2, which keeps bad usage apart from the 1 of a
  // diagnosis without a usable catalogue. A plain word such as "report" is refused like an unknown
  // option.
  const Case cases[] = {
      {{u"--help"}, 0, "Usage: titleshelf_doctor [options]"},
      {{u"-h"}, 0, "--run-export-tool"},
      {{u"--version"}, 0, "titleshelf_doctor "},
      {{u"--bogus"}, 2, "titleshelf_doctor: unknown option '--bogus' (see --help)"},
      {{u"report"}, 2, "unknown option 'report'"},
      {{u"--host-dir"}, 2, "--host-dir needs a folder"},
  };
  for (const Case& c : cases) {
    // Names the case in failure messages, as all cases share the same checks.
    SCOPED_TRACE(c.expected);
    DoctorRun run = RunDoctor(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(Contains(run.output, c.expected)) << run.output;
    // Nothing of a diagnosis is printed for these.
    EXPECT_FALSE(Contains(run.output, "1. nds")) << run.output;
  }
}

}  // namespace
}  // namespace tsb
