// The "wz" export tool as a whole process on one 10,000-row database
// written with the embedded engine, against two peers in the same loop:
// fbe_floor (bench/fbe_floor.cpp), a plain program over the client library
// that runs the same select and writes the very same bytes (checked), and
// isql-fb, Firebird's own command-line tool, running the same select with
// its output going to a file (a text table, not the same bytes). Each round
// runs the three, the first of them rotating, each pinned to one CPU with
// taskset.
//
//   fbe_bench [--rounds N] [--cpu N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/firebird_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using tsb::JoinPath;

constexpr int kRows = 10000;
constexpr char16_t kTaskset[] = u"Z:\\usr\\bin\\taskset";
constexpr char16_t kIsql[] = u"Z:\\usr\\bin\\isql-fb";

/// Runs the command to its end and returns its exit code; what it prints is
/// kept in `*output` when given.
std::uint32_t Run(std::u16string commandLine, const std::u16string& folder,
                  std::string* output = nullptr) {
  std::uint32_t exitCode = 0;
  const bool started = tsb::RunCmd(
      commandLine, folder.c_str(),
      [&](const char* data, std::uint32_t size) {
        if (output != nullptr) output->append(data, size);
        return true;
      },
      &exitCode);
  return started ? exitCode : 255;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::string cpu = "1";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (flag == "--cpu") cpu = argv[i + 1];
  }
  if (!tsb::PathExists(kIsql) || !tsb::PathExists(kTaskset)) {
    std::fprintf(stderr, "fbe_bench needs isql-fb (firebird3.0-utils) and taskset\n");
    return 1;
  }

  tsb::test::UseTestLockFolder();
  tsb::test::TempDir dir;
  const std::u16string tools = dir.MakeDir(u"tools");
  if (!tsb::CopyFileReplace(JoinPath(tsb::test::BinaryFolder(), u"fbe.exe"),
                            JoinPath(tools, u"fbe.exe"))) {
    std::fprintf(stderr, "fbe.exe is not beside fbe_bench\n");
    return 1;
  }
  const std::u16string database = JoinPath(tools, u"gmdb.fdb");
  const bool written = tsb::test::WriteFirebirdDatabase(
      database,
      {"CREATE TABLE GAMES (ID INTEGER NOT NULL, APP_NAME VARCHAR(80) CHARACTER SET UTF8, "
       "APP_PATH VARCHAR(120) CHARACTER SET NONE, GROUPID VARCHAR(20) CHARACTER SET UTF8, "
       "APP_EXE VARCHAR(40), APP_RESERVE_2 VARCHAR(120))",
       "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + std::to_string(kRows) +
           ") DO BEGIN INSERT INTO GAMES VALUES (:i, '英雄联盟 第' || :i || '区@2', "
           "'D:\\Games\\Game' || :i || '\\', '网络游戏', 'game' || :i || '.exe', "
           "CASE WHEN MOD(:i, 3) = 0 THEN NULL ELSE 'E:\\Mirror\\' || :i END); i = i + 1; END "
           "END"});
  if (!written) return 1;

  std::string script = "SET NAMES UTF8;\nCONNECT '" + tsb::ToNativeFileName(database).value_or("");
  script +=
      "' USER 'SYSDBA';\nOUTPUT isql.txt;\n"
      "SELECT ID, APP_NAME, APP_PATH, GROUPID, APP_EXE, APP_RESERVE_2 FROM GAMES;\n"
      "OUTPUT;\nQUIT;\n";
  dir.WriteFile(u"tools\\select.sql", script);

  const std::u16string pin = u"\"" + std::u16string(kTaskset) + u"\" -c " +
                             tsb::test::W(cpu) + u" ";
  // taskset starts its program by native path.
  const auto native = [](std::u16string_view path) {
    return tsb::test::W(tsb::ToNativeFileName(path).value_or(""));
  };
  const std::u16string fbe =
      pin + u"\"" + native(JoinPath(tools, u"fbe.exe")) + u"\" gmdb.fdb wzgames.json";
  const std::u16string isql = pin + u"\"" + native(kIsql) + u"\" -q -i select.sql";
  const std::u16string floor = pin + u"\"" +
                               native(JoinPath(tsb::test::BinaryFolder(), u"fbe_floor")) +
                               u"\" gmdb.fdb floor.json";
  // One untimed run of each checks that all do their work.
  for (const std::u16string* command : {&fbe, &isql, &floor}) {
    std::string output;
    if (Run(*command, tools, &output) != 0 || output.find("rror") != std::string::npos) {
      std::fprintf(stderr, "%s failed: %s\n", tsb::test::U8(*command).c_str(), output.c_str());
      return 1;
    }
  }
  std::string json;
  std::string text;
  std::string floorJson;
  tsb::ReadAll(JoinPath(tools, u"wzgames.json"), json);
  tsb::ReadAll(JoinPath(tools, u"isql.txt"), text);
  tsb::ReadAll(JoinPath(tools, u"floor.json"), floorJson);
  if (json.empty() || json != floorJson) {
    std::fprintf(stderr, "fbe_floor did not write fbe's bytes (%zu against %zu)\n",
                 floorJson.size(), json.size());
    return 1;
  }
  std::printf("fbe and fbe_floor wrote %zu bytes, isql-fb %zu bytes, %d rows each\n", json.size(),
              text.size(), kRows);

  // Each round times the three once, the first of them rotating.
  tsb::bench::Interleaved toFloor;
  tsb::bench::Interleaved toIsql;
  bool failed = false;
  const std::u16string* commands[] = {&fbe, &floor, &isql};
  for (int round = 0; round < rounds; ++round) {
    double seconds[3] = {};
    for (int k = 0; k < 3; ++k) {
      const int which = (round + k) % 3;
      const tsb::bench::Clock::time_point start = tsb::bench::Clock::now();
      failed |= Run(*commands[which], tools) != 0;
      seconds[which] = tsb::bench::SecondsSince(start);
    }
    toFloor.Add(seconds[0], seconds[1]);
    toIsql.Add(seconds[0], seconds[2]);
  }
  if (failed) {
    std::fprintf(stderr, "a timed run failed\n");
    return 1;
  }
  tsb::bench::PrintRatio("fbe against fbe_floor, the same bytes, whole processes", toFloor);
  tsb::bench::PrintRatio("fbe against isql-fb, 10,000 rows to a file, whole processes", toIsql);
  return 0;
}
