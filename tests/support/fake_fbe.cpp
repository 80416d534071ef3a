// A stand-in for the "wz" vendor's export tool, for tests. Called as
// `fbe.exe gmdb.fdb wzgames.json` in its tools folder, it adds a line to
// runs.txt there (so tests can count its runs), checks its command line and
// the database copy there, then writes wzgames.json in the form named by the
// first word of the file variant.txt in the same folder:
//   bom-array    a byte-order mark and an array with one game (the default)
//   no-bom       the same array without the byte-order mark
//   object-root  an object whose two member values are games 1 and 2
//   number-root  the number 42
//   string-root  a text
//   trailing     an array followed by a second array
//   chinese      one game with Chinese texts
//   short        two bytes only
//   copy         the bytes of gmdb.fdb unchanged (the test writes any JSON)
//   none         no file at all
//   fail         the default file, then exit code 5
//   hang         the default file, then sleep for 60 s
// Words after the first change how it runs, in this order:
//   sleep=MS     waits MS milliseconds before it writes anything
//   say=N        then writes N lines "fbe: line K of N" to standard error
//   flood        then writes 1 MiB of long lines "fbe: flood NNN ffff..." to
//                standard error
//   exit=CODE    ends with CODE
// Exit codes otherwise: 0 done, 2 wrong command line, 3 no gmdb.fdb, 4 write
// failed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const char kOneGame[] =
    "[{\"ID\":\"101\",\"APP_NAME\":\"Game@2\",\"APP_PATH\":\"D:\\\\G\\\\\",\"GROUPID\":\"FPS\","
    "\"APP_EXE\":\"g.exe\",\"APP_RESERVE_2\":\"\"}]";

std::string ReadFile(const char* name, bool& ok) {
  std::ifstream in(name, std::ios::binary);
  ok = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

/// What the words after the first ask for.
struct Behaviour {
  long sleepMs = 0;
  int lines = 0;
  bool flood = false;
  bool exitSet = false;
  int exitCode = 0;
};

Behaviour ReadBehaviour(std::istringstream& words) {
  Behaviour behaviour;
  std::string word;
  while (words >> word) {
    if (word.rfind("sleep=", 0) == 0) {
      behaviour.sleepMs = std::atol(word.c_str() + 6);
    } else if (word.rfind("say=", 0) == 0) {
      behaviour.lines = std::atoi(word.c_str() + 4);
    } else if (word == "flood") {
      behaviour.flood = true;
    } else if (word.rfind("exit=", 0) == 0) {
      behaviour.exitSet = true;
      behaviour.exitCode = std::atoi(word.c_str() + 5);
    }
  }
  return behaviour;
}

void WriteErrorOutput(const Behaviour& behaviour) {
  for (int line = 1; line <= behaviour.lines; ++line) {
    std::fprintf(stderr, "fbe: line %d of %d\n", line, behaviour.lines);
  }
  if (behaviour.flood) {
    const std::string tail = std::string(4080, 'f') + "\n";
    for (int i = 0; i < 256; ++i) {
      std::fprintf(stderr, "fbe: flood %03d ", i);
      std::fwrite(tail.data(), 1, tail.size(), stderr);
    }
  }
  std::fflush(stderr);
}

bool WriteJson(const std::string& bytes) {
  std::ofstream out("wzgames.json", std::ios::binary | std::ios::trunc);
  out << bytes;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "gmdb.fdb" || std::string(argv[2]) != "wzgames.json") {
    return 2;
  }
  {
    std::ofstream runs("runs.txt", std::ios::binary | std::ios::app);
    runs << "run\n";
  }
  bool haveDatabase = false;
  const std::string database = ReadFile("gmdb.fdb", haveDatabase);
  if (!haveDatabase) return 3;
  bool haveVariant = false;
  std::istringstream words(Trimmed(ReadFile("variant.txt", haveVariant)));
  std::string variant;
  words >> variant;
  if (variant.empty()) variant = "bom-array";
  const Behaviour behaviour = ReadBehaviour(words);
  if (behaviour.sleepMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.sleepMs));
  }

  const std::string bom(kBom);
  std::string json;
  if (variant == "no-bom") {
    json = kOneGame;
  } else if (variant == "object-root") {
    json = bom + "{\"a\":{\"ID\":\"1\"},\"b\":{\"ID\":\"2\"}}";
  } else if (variant == "number-root") {
    json = bom + "42";
  } else if (variant == "string-root") {
    json = bom + "\"not a list\"";
  } else if (variant == "trailing") {
    json = bom + "[{\"ID\":\"1\"}] [{\"ID\":\"2\"}]";
  } else if (variant == "chinese") {
    json = bom +
           "[{\"ID\":\"7\",\"APP_NAME\":\"\xE8\x8B\xB1\xE9\x9B\x84\xE8\x81\x94\xE7\x9B\x9F@3\","
           "\"APP_PATH\":\"D:\\\\\xE7\xBD\x91\xE6\xB8\xB8\\\\\",\"GROUPID\":"
           "\"\xE7\xBD\x91\xE6\xB8\xB8\","
           "\"APP_EXE\":\"lol.exe\"}]";
  } else if (variant == "short") {
    json = "[]";
  } else if (variant == "copy") {
    json = database;
  } else if (variant != "none") {
    json = bom + kOneGame;
  }
  if (variant != "none" && !WriteJson(json)) return 4;
  WriteErrorOutput(behaviour);
  if (behaviour.exitSet) return behaviour.exitCode;
  if (variant == "fail") return 5;
  if (variant == "hang") std::this_thread::sleep_for(std::chrono::seconds(60));
  return 0;
}
