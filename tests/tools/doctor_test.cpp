// titleshelf_doctor run as a program on fake machines: drives B: and G: map
// to a fresh folder, vendor programs run under their names, and the report
// (text and JSON) must say where detection looked and what it found, without
// changing a single file of the machine.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_format_writer.h"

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

  rapidjson::Document DiagnoseJson() {
    DoctorRun run = Diagnose({u"--json"});
    rapidjson::Document json;
    // Parse copies the strings into the document, so the document stays valid after the run's
    // output is gone.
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
  DoctorRun run = Diagnose();
  // Exit code 1 stands for a diagnosis that ends without a usable catalogue.
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  const std::string host = test::U8(hostDir_);
  // Each expected piece is searched for on its own, so the order and the text between pieces are
  // not checked. The final newline in pieces such as "1. nds\n" makes sure that nothing follows
  // the name on its line.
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
           std::string("Icon cache folder: " + host + "\\Quillborndepot\\$web\\appicon (not created "
                       "yet; " + host + ", where it will be made, is writable)"),
       }) {
    EXPECT_TRUE(Contains(run.output, expected)) << "missing: " << expected << "\n" << run.output;
  }

  rapidjson::Document json = DiagnoseJson();
  ASSERT_TRUE(json["systems"].IsArray());
  const char* const kinds[] = {"nds", "icafe8", "cloud", "eyoo", "wz"};
  // Fatal, because the loop and the checks below index the array by position.
  ASSERT_EQ(json["systems"].Size(), 5u);
  for (rapidjson::SizeType i = 0; i < 5; ++i) {
    const auto& system = json["systems"][i];
    EXPECT_STREQ(system["kind"].GetString(), kinds[i]);
    EXPECT_FALSE(system["found"].GetBool());
    EXPECT_TRUE(system["catalogue"].IsNull());
  }
  // The two fallbacks differ: the icafe8 file is not looked at while neither of its client
  // programs runs, whereas the cloud file is looked for and found absent.
  EXPECT_STREQ(json["systems"][1]["fallback"]["check"].GetString(), "not-tried");
  EXPECT_STREQ(json["systems"][2]["fallback"]["check"].GetString(), "absent");
  EXPECT_TRUE(json["systems"][0]["fallback"].IsNull());
  EXPECT_TRUE(json["settledKind"].IsNull());
  EXPECT_FALSE(json["settings"]["iniPresent"].GetBool());
  EXPECT_TRUE(json["settings"]["iconCache"]["writable"].GetBool());
}

TEST_F(DoctorTest, ReportsTheSystemOfACatalogue) {
  // Masking changes each byte but not the length, so cloud.size() is also the file size the report
  // must show.
  const std::string cloud = test::MaskBytes(test::CloudCatalog({{7, "Seven"}, {8, "Eight"}}), 0x5A);
  machine_.WriteFile(u"B\\lwclient64\\config\\kgame.dat", cloud);
  // The cache folder is set away from the host folder, so the expected cache root below proves
  // that the setting was read and not the default under the host folder.
  machine_.WriteFile(u"host\\Hearthlift.ini",
                     "[DiskCache]\r\n1=" + test::U8(machine_.Sub(u"cache")) +
                         "\r\n[TitleShelfBridge]\r\nCloudServiceHost=hot.example\r\n");

  DoctorRun run = Diagnose();
  // A catalogue that can be read turns the exit code to 0.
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

  rapidjson::Document json = DiagnoseJson();
  // Systems are listed in a fixed order, nds, icafe8, cloud, eyoo, wz, so index 2 is cloud.
  const auto& system = json["systems"][2];
  EXPECT_TRUE(system["found"].GetBool());
  EXPECT_EQ(system["games"].GetUint64(), 2u);
  EXPECT_EQ(system["catalogue"]["size"].GetInt64(), static_cast<std::int64_t>(cloud.size()));
  EXPECT_TRUE(system["firstError"].IsNull());
  EXPECT_STREQ(json["settledKind"].GetString(), "cloud");
  EXPECT_TRUE(json["settings"]["iniPresent"].GetBool());
}

TEST_F(DoctorTest, NdsBesideItsRunningClientComesFirst) {
  // This first client has no catalogue beside it. It shows that the search goes on to the next
  // process of the same name.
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
  // Both processes are reported in the order they were started: the first without a catalogue, the
  // second with one.
  ASSERT_EQ(processes.Size(), 2u);
  EXPECT_FALSE(processes[0]["present"].GetBool());
  EXPECT_TRUE(processes[1]["present"].GetBool());
  // Compared with the path the process walk gives, not the one the test asked for, since the
  // doctor sees the former.
  EXPECT_EQ(std::string(processes[1]["program"].GetString()), test::U8(client.reportedPath()));
  EXPECT_TRUE(nds["found"].GetBool());
  EXPECT_EQ(nds["games"].GetUint64(), 1u);
  EXPECT_TRUE(nds["hotIds"].IsUint64());
  // Both systems count as found, so the settled kind below is decided by their order and not by
  // what is missing.
  EXPECT_TRUE(json["systems"][2]["found"].GetBool());
  EXPECT_STREQ(json["settledKind"].GetString(), "nds");
}

TEST_F(DoctorTest, AnUnreadableCatalogueShowsTheReadersError) {
  // A folder where the catalogue file should be passes the existence check.
  machine_.MakeDir(u"B\\lwclient64\\config\\kgame.dat");
  DoctorRun run = Diagnose();
  // The file name exists, yet the result is the same exit code as for no catalogue, because
  // reading it failed.
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_TRUE(Contains(run.output, "catalogue found but not read")) << run.output;
  EXPECT_TRUE(Contains(run.output, "First reader error: [GetGameList_CLOUD]")) << run.output;
}

TEST_F(DoctorTest, WzExportToolRunsOnlyWhenAsked) {
  // The text is eight bytes long, which is the "8 bytes" expected in the report.
  machine_.WriteFile(u"G\\HxDClient\\gmdb.fdb", "database");
  machine_.MakeDir(u"host\\tools");
  ASSERT_TRUE(CopyFileReplace(ProgramBesideTests(u"tsb_fake_fbe"),
                              machine_.Sub(u"host\\tools\\fbe.exe")));

  DoctorRun run = Diagnose();  // checks that nothing was copied or exported
  // Finding the database is enough for exit code 0, even though the export that would confirm it
  // was not run; the report marks the result as conditional.
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, "Catalogue: G:\\HxDClient\\gmdb.fdb, 8 bytes")) << run.output;
  EXPECT_TRUE(Contains(run.output, "the export tool was not run (--run-export-tool runs it)"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "The plug-in would settle on: wz, if the export tool succeeds"))
      << run.output;

  // Calls RunDoctor and not Diagnose, because the export writes wzgames.json into the host folder
  // and the unchanged-machine check would fail.
  DoctorRun exported = RunDoctor({u"--host-dir", hostDir_, u"--json", u"--run-export-tool"});
  EXPECT_EQ(exported.exitCode, 0u) << exported.output;
  rapidjson::Document json;
  json.Parse(exported.output.c_str());
  ASSERT_TRUE(json.IsObject()) << exported.output;
  EXPECT_TRUE(json["systems"][4]["found"].GetBool()) << exported.output;
  EXPECT_EQ(json["systems"][4]["games"].GetUint64(), 1u);
  // With the export done, the settled system no longer depends on a tool run still to come.
  EXPECT_FALSE(json["settledNeedsExportTool"].GetBool());
  EXPECT_TRUE(PathExists(machine_.Sub(u"host\\tools\\wzgames.json")));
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
