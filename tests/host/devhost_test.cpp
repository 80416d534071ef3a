// End to end: the development host serving the built plug-in over HTTP on
// a fake machine.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/core/fake_machine.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::FakeMachine;
using test::TempDir;
using test::W;

// Starts the built host program as a child process, sends it HTTP requests over the loopback
// address and compares status, headers and bodies with expected text. DevHostProcess launches the
// child on port 0, learns the real port from a file the child writes, and terminates the child
// when the object goes. DevHostTest puts a fake machine and a client around such a process, with
// the machine's files written before the host starts. Runs that should end by themselves go
// through RunToEnd, which collects the exit code and output instead.
constexpr char kJson[] = "application/json; charset=utf-8";

// The result is an unfinished command line: callers append more flags, each starting with a space.
// Both paths are quoted so that a folder name with spaces stays one argument. No port is given
// here, so each caller chooses its own.
std::u16string DevHostCommand() {
  std::u16string folder = test::BinaryFolder();
  return u"\"" + JoinPath(folder, W(TSB_DEVHOST_FILE_NAME)) + u"\" --plugin \"" +
         JoinPath(folder, W(TSB_PLUGIN_FILE_NAME)) + u"\" --listen 127.0.0.1";
}

/// Runs `command` to its end (or until it has been silent for 5 s) and gives
/// its exit code and what it wrote to standard output and error.
std::uint32_t RunToEnd(std::u16string command, const char16_t* folder, std::string* output) {
  // Not 0, so a command that never reports an exit code cannot pass for a successful one.
  std::uint32_t exitCode = kStillActive;
  const bool ran = RunCmd(
      command, folder,
      [output](const char* data, std::uint32_t size) {
        output->append(data, size);
        // Returning true keeps RunCmd reading; a false here would end the command early.
        return true;
      },
      &exitCode);
  // A non-fatal check, because the fatal gtest macros return without a value and this function has
  // to return one.
  EXPECT_TRUE(ran) << test::U8(command);
  return exitCode;
}

/// A running titleshelf_devhost with the built plug-in on a free port,
/// ended with the object. `extra` follows the other flags.
class DevHostProcess {
 public:
  // Fatal gtest assertions cannot be used in a constructor, so failures are recorded with
  // ADD_FAILURE and port_ stays 0. Tests must therefore check port() before they connect.
  explicit DevHostProcess(const TempDir& dir, std::u16string_view extra = u"") {
    std::u16string portFile = dir.Sub(u"port.txt");
    std::u16string command = DevHostCommand() + u" --port 0 --steam-volume E:\\ --port-file \"" +
                             portFile + u"\" " + std::u16string(extra);
    if (!StartProcess(command, nullptr, &processId_)) {
      ADD_FAILURE() << "cannot start the development host";
      return;
    }
    port_ = test::WaitForPortFile(portFile);
    if (port_ == 0) ADD_FAILURE() << "the development host did not report a port";
  }
  // Runs also when the port was never reported, since the constructor returns normally in that
  // case and the child may still be alive.
  ~DevHostProcess() {
    if (processId_ != 0) TerminateProcessById(processId_);
  }
  // A copy would hold the same process id, and the second destructor would terminate that id
  // again, perhaps after the system had given it to another process.
  DevHostProcess(const DevHostProcess&) = delete;
  DevHostProcess& operator=(const DevHostProcess&) = delete;

  int port() const { return port_; }

 private:
  // 0 means that no process was started, and the destructor then has nothing to end.
  std::uint32_t processId_ = 0;
  int port_ = 0;
};

class DevHostTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each one gets its own machine, host and port. A
  // fatal failure here keeps the test body from running, so the bodies may use client_ without a
  // null check.
  void SetUp() override {
    machine_.WriteCloudCatalog(
        {{42, "星际争霸", "sc.exe", "D:\\Games\\SC", ""}, {7, "Seven", "", "", ""}});
    machine_.dir().WriteFile(u"E\\steam\\config\\applist.vdf", "\"applist\" {}\n");
    host_ = std::make_unique<DevHostProcess>(machine_.dir());
    ASSERT_NE(host_->port(), 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", host_->port());
    // Paths go out exactly as the tests write them, which leaves escapes such as %77z, %00 and %ZZ
    // for the server to interpret.
    client_->set_url_encode(false);
    client_->set_keep_alive(true);
  }

  FakeMachine machine_;
  // Declared after machine_ and so destroyed before it: the host process is told to end before the
  // folder it reads from is cleaned up.
  std::unique_ptr<DevHostProcess> host_;
  std::unique_ptr<httplib::Client> client_;
};

// Compared byte for byte, so field order and the order of games count: 42 comes before 7, as in
// the catalogue SetUp writes. The raw literal keeps both backslashes, which makes D:\\Games\\SC
// the JSON escape of D:\Games\SC. Game 7 shows that empty catalogue fields stay in the answer as
// empty strings.
constexpr std::string_view kListAnswer =
    R"({"code":0,"msg":"OK","data":{"diskless":"cloud","list":[)"
    R"({"id":"42","name":"星际争霸","file":"","startFile":"sc.exe","path":"D:\\Games\\SC",)"
    R"("path2":"","type":"","link":"cgm://gid=42&runtype=0",)"
    R"("ico":"/TitleShelfBridge/Ico?diskless=cloud&id=42"},)"
    R"({"id":"7","name":"Seven","file":"","startFile":"","path":"","path2":"","type":"",)"
    R"("link":"cgm://gid=7&runtype=0","ico":"/TitleShelfBridge/Ico?diskless=cloud&id=7"}]}})";

TEST_F(DevHostTest, ServesThePluginsAnswers) {
  httplib::Result list = client_->Get("/TitleShelfBridge/list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(list->get_header_value("Content-Type"), kJson);
  EXPECT_EQ(list->body, kListAnswer);

  // Query values reach the plug-in URL-decoded: %77z is "wz".
  httplib::Result hot = client_->Get("/TitleShelfBridge/hot?diskless=%77z");
  ASSERT_TRUE(hot);
  EXPECT_EQ(hot->status, 200);
  EXPECT_EQ(hot->body, R"({"code":0,"msg":"OK","data":{"diskless":"cloud","list":[]}})");

  httplib::Result steam = client_->Get("/TitleShelfBridge/steamtq_list");
  ASSERT_TRUE(steam);
  EXPECT_EQ(steam->status, 200);
  EXPECT_EQ(steam->body, "\"applist\" {}\n");

  httplib::Result unknown = client_->Get("/TitleShelfBridge/unknown");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  httplib::Result page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // The page asks the plug-in's route for the list (tests/browser runs it).
  EXPECT_NE(page->body.find(R"("/TitleShelfBridge")"), std::string::npos);
  EXPECT_NE(page->body.find(R"(get("/list"))"), std::string::npos);
}

// 64 clients connect at once and each keeps its connection open until all
// have their answer: every one is answered, none waits for another's
// connection to close. The deadline only catches a host that cannot keep up
// (a short listen queue drops connection requests, which the clients repeat
// a second and more later; too few server threads serve the connections
// one kept-alive wait after another).
TEST_F(DevHostTest, AnswersSixtyFourConnectionsAtOnce) {
  constexpr int kClients = 64;
  // The catalogue is read first, on a connection the server then closes, so
  // that the deadline counts serving only.
  {
    httplib::Client first("127.0.0.1", host_->port());
    ASSERT_TRUE(first.Get("/TitleShelfBridge/list"));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::mutex mutex;
  std::condition_variable allAnswered;
  int answered = 0;
  int right = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", host_->port());
      client.set_keep_alive(true);
      client.set_connection_timeout(30);
      client.set_read_timeout(30);
      httplib::Result list = client.Get("/TitleShelfBridge/list");
      std::unique_lock<std::mutex> lock(mutex);
      ++answered;
      if (list && list->status == 200 && list->body == kListAnswer) ++right;
      allAnswered.notify_all();
      // The connection stays open until every client has its answer.
      allAnswered.wait_until(lock, deadline, [&] { return answered == kClients; });
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(allAnswered.wait_until(lock, deadline, [&] { return answered == kClients; }))
        << answered << " of " << kClients << " answered while all were connected";
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(right, kClients);
}

// A kept-alive connection carries request after request; the server does not
// close it after a handful.
TEST_F(DevHostTest, KeepsAConnectionOpenForManyRequests) {
  for (int i = 0; i < 20; ++i) {
    httplib::Result list = client_->Get("/TitleShelfBridge/list");
    ASSERT_TRUE(list) << i;
    EXPECT_EQ(list->status, 200) << i;
    EXPECT_NE(list->get_header_value("Connection"), "close") << "request " << i;
  }
}

// Each row is sent to the same host, so a request that upset it would also show in the rows after
// it. The rows separate an absent or empty value, answered with 参数错误, from one that is present but
// matches nothing, answered with Not Found: an id of %00%00 belongs to the second group.
TEST_F(DevHostTest, BadInputNeverBreaksTheHost) {
  struct Case {
    const char* method;
    // A std::string, because the long rows are built at run time from 6000 or 60000 repeated
    // characters.
    std::string path;
    int status;
    std::string_view body;  ///< empty: not compared
  };
  const Case kCases[] = {
      {"GET", "/TitleShelfBridge", 404, ""},
      {"GET", "/TitleShelfBridge/", 404, ""},
      {"GET", "/TitleShelfBridge/steam", 404, ""},
      {"GET", "/TitleShelfBridgeX/list", 404, ""},
      {"GET", "/TitleShelfBridge/ico?id=1", 404, R"({"code":1,"msg":"参数错误"})"},
      {"GET", "/TitleShelfBridge/ico?id=&diskless=cloud", 404, R"({"code":1,"msg":"参数错误"})"},
      {"GET", "/TitleShelfBridge/ico?id=%00%00&diskless=cloud%00", 404,
       R"({"code":1,"msg":"Not Found"})"},
      {"GET", "/TitleShelfBridge/ico?id=" + std::string(6000, '9') + "&diskless=cloud", 404,
       R"({"code":1,"msg":"Not Found"})"},
      {"GET", "/TitleShelfBridge/hot?diskless=" + std::string(6000, 'a'), 404,
       R"({"code":1,"msg":"Not Found"})"},
      // Longer than the server takes at all: refused before the plug-in.
      {"GET", "/TitleShelfBridge/hot?diskless=" + std::string(60000, 'a'), 414, ""},
      {"GET", "/TitleShelfBridge/hot?diskless", 404, R"({"code":1,"msg":"参数错误"})"},
      {"GET", "/TitleShelfBridge/hot?diskless=%ZZ", 404, R"({"code":1,"msg":"Not Found"})"},
      {"POST", "/TitleShelfBridge/LIST?x=%FF", 200, kListAnswer},
      {"DELETE", "/TitleShelfBridge/hot?diskless=wz", 200,
       R"({"code":0,"msg":"OK","data":{"diskless":"cloud","list":[]}})"},
  };
  for (const Case& c : kCases) {
    // Whatever is not POST or DELETE is sent as GET, so a row with a new method needs its own
    // branch here.
    httplib::Result result = std::string(c.method) == "POST"
                                 ? client_->Post(c.path, "x", "text/plain")
                             : std::string(c.method) == "DELETE" ? client_->Delete(c.path)
                                                                 : client_->Get(c.path);
    ASSERT_TRUE(result) << c.method << " " << c.path.substr(0, 80);
    EXPECT_EQ(result->status, c.status) << c.path.substr(0, 80);
    if (!c.body.empty()) {
      EXPECT_EQ(result->body, c.body) << c.path.substr(0, 80);
    }
  }
  // A last ordinary request shows that the host still gives the full answer after all the bad
  // ones.
  httplib::Result list = client_->Get("/TitleShelfBridge/list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body, kListAnswer);
}

}  // namespace
}  // namespace tsb

namespace tsb {
namespace {

// The file named secret lies beside the answers folder, and several rows try to climb out to it.
// For example deep/..%2F..%2Fsecret decodes to deep/../../secret, which would leave answers and
// reach the file; the expected reply is the same 404 as for a missing name. A folder such as deep
// is also 404, and a query string does not change which file is chosen.
TEST(DevHostFixedDirTest, AnswersWithTheFileThePathNames) {
  TempDir dir;
  dir.WriteFile(u"answers\\list", R"({"code":0})");
  dir.WriteFile(u"answers\\deep\\hot", "[1,2]");
  dir.WriteFile(u"secret", "outside");
  DevHostProcess host(dir, u"--fixed-dir \"" + dir.Sub(u"answers") + u"\"");
  ASSERT_NE(host.port(), 0);
  httplib::Client client("127.0.0.1", host.port());
  client.set_url_encode(false);
  struct Case {
    std::string path;
    int status;
    std::string_view body;
  };
  const Case kCases[] = {
      {"/TitleShelfBridge/list", 200, R"({"code":0})"},
      {"/TitleShelfBridge/list?diskless=x", 200, R"({"code":0})"},
      {"/TitleShelfBridge/deep/hot", 200, "[1,2]"},
      {"/TitleShelfBridge/deep", 404, "Not Found"},
      {"/TitleShelfBridge/missing", 404, "Not Found"},
      {"/TitleShelfBridge/", 404, "Not Found"},
      {"/TitleShelfBridge/../secret", 404, "Not Found"},
      {"/TitleShelfBridge/deep/..%2F..%2Fsecret", 404, "Not Found"},
      {"/TitleShelfBridge/deep%5C..%5C..%5Csecret", 404, "Not Found"},
      {"/TitleShelfBridge//list", 404, "Not Found"},
  };
  for (const Case& c : kCases) {
    httplib::Result result = client.Get(c.path);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path;
    EXPECT_EQ(result->body, c.body) << c.path;
    // The JSON content type is required of found files only; the type of the 404 replies is left
    // open.
    if (c.status == 200) {
      EXPECT_EQ(result->get_header_value("Content-Type"), kJson) << c.path;
    }
  }
}

// Exit codes are part of the contract: 0 for help and version, 2 for a flag the program does not
// know, which must also print the usage text.
TEST(DevHostProgramsTest, EveryProgramTakesHelpAndVersionAndRejectsUnknownFlags) {
  std::vector<std::string> programs = {TSB_DEVHOST_FILE_NAME, TSB_DEMO_MACHINE_FILE_NAME};
#ifdef TSB_HOT_SERVICE_FILE_NAME
  programs.push_back(TSB_HOT_SERVICE_FILE_NAME);
#endif
  struct Case {
    const char* arguments;
    std::uint32_t exitCode;
    const char* output;  ///< must appear in what the program wrote
  };
  const Case kCases[] = {
      {"--help", 0, "usage: "},
      {"--version", 0, " " TSB_VERSION_TEXT "\n"},
      {"--no-such-flag", 2, "usage: "},
      {"-x", 2, "usage: "},
  };
  TempDir dir;
  for (const std::string& program : programs) {
    for (const Case& c : kCases) {
      std::string output;
      // Run in the temporary folder: a program that took a flag for a folder
      // name would write there, not beside the tests.
      std::u16string command =
          u"\"" + JoinPath(test::BinaryFolder(), W(program)) + u"\" " + W(c.arguments);
      const std::uint32_t exitCode = RunToEnd(command, dir.path().c_str(), &output);
      // Text-mode output ends lines with CR LF on Windows.
      std::erase(output, '\r');
      EXPECT_EQ(exitCode, c.exitCode) << program << " " << c.arguments << ": " << output;
      EXPECT_NE(output.find(c.output), std::string::npos)
          << program << " " << c.arguments << ": " << output;
      // A program that took --no-such-flag for a folder name would leave an entry of that name in
      // its working folder, which is dir.
      EXPECT_FALSE(PathExists(dir.Sub(W(c.arguments)))) << program << " " << c.arguments;
    }
  }
}

// The exit code for a taken port is 1, distinct from the 2 that a wrong flag gives. The first host
// holds the port for the whole test, so the second has to fail and end by itself.
TEST(DevHostPortTest, RefusesAPortInUse) {
  TempDir dir;
  DevHostProcess first(dir);
  ASSERT_NE(first.port(), 0);
  std::string output;
  const std::uint32_t exitCode =
      RunToEnd(DevHostCommand() + u" --port " + W(std::to_string(first.port())), nullptr, &output);
  EXPECT_EQ(exitCode, 1u) << output;
  EXPECT_NE(output.find("port " + std::to_string(first.port()) + " on 127.0.0.1 is in use"),
            std::string::npos)
      << output;
  // The first host still answers every request.
  httplib::Client client("127.0.0.1", first.port());
  // Several requests, since a second listener sharing the port could pick up some of them while a
  // single one still happened to succeed.
  for (int i = 0; i < 4; ++i) {
    httplib::Result result = client.Get("/TitleShelfBridge/steamtq_list");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
  }
}

TEST(DevHostLogTest, WritesOneLinePerRequestUnlessQuiet) {
  for (const bool quiet : {false, true}) {
    TempDir dir;
    const std::u16string portFile = dir.Sub(u"port.txt");
    std::u16string command =
        DevHostCommand() + u" --port 0 --port-file \"" + portFile + u"\"" + (quiet ? u" --quiet" : u"");
    std::string output;
    // Guards output, which the reading thread appends to and the test thread searches.
    std::mutex mutex;
    std::uint32_t exitCode = 0;
    // The host runs until the client has made its requests and then gets
    // Ctrl-C's equivalent from the callback's refusal; RunCmd also ends it
    // after 5 s of silence.
    std::atomic<bool> done{false};
    // RunCmd blocks until the host ends, so it needs a thread of its own while this one plays the
    // client.
    std::thread running([&] {
      RunCmd(
          command, nullptr,
          [&](const char* data, std::uint32_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            output.append(data, size);
            // Checked after the append, so the chunk that brings the refusal is still kept in
            // output.
            return !done.load();
          },
          &exitCode);
    });
    const int port = test::WaitForPortFile(portFile);
    ASSERT_NE(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_url_encode(false);
    ASSERT_TRUE(client.Get("/TitleShelfBridge/ico?id=1"));
    ASSERT_TRUE(client.Post("/TitleShelfBridge/hot?diskless=%0Abad", "x", "text/plain"));
    done = true;
    // One more request makes the host write once more, so the callback sees
    // the flag.
    client.Get("/TitleShelfBridge/steamtq_list");
    // A quiet host that writes nothing never reaches the callback, so in that round the join waits
    // for RunCmd's silence limit.
    running.join();
    std::lock_guard<std::mutex> lock(mutex);
    // The byte count is that of the UTF-8 body. {"code":1,"msg":""} takes 19 bytes and 参数错误 adds
    // 12, which gives 31; Not Found adds 9, which gives the 28 in the next pattern.
    const std::regex icoLine(R"(GET /TitleShelfBridge/ico\?id=1 404 31 bytes [0-9]+\.[0-9] ms\r?\n)");
    // The line break in the query is written as %0A: no forged line.
    const std::regex hotLine(
        R"(POST /TitleShelfBridge/hot\?diskless=%0Abad 404 28 bytes [0-9]+\.[0-9] ms\r?\n)");
    // Comparing with !quiet checks both directions: the line must be there in the normal round and
    // must be missing in the quiet one.
    EXPECT_EQ(std::regex_search(output, icoLine), !quiet) << output;
    EXPECT_EQ(std::regex_search(output, hotLine), !quiet) << output;
  }
}

}  // namespace
}  // namespace tsb
