// The "eyoo" database reader against the SQLite floor: the same query over
// the same 20,000-row database, read by GetGameList_EYOO into an empty store
// and, by the floor, stepped through with the same seven columns read. One
// call of each per round; the ratio line is the reader's time over the
// floor's. Freed memory stays with the allocator (bench_memory.h), so no
// round pays page faults for the store that the one before freed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_memory.h"
#include "bench/ratio_reporter.h"
#include "catalog/eyoo_reader.h"
#include "catalog/game_store.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

constexpr int kRows = 20000;
constexpr char kQuery[] =
    "select Name,Category,StartFile,ProcFile,InstallDir,Vitality,ResId from Game";

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

/// A generated game database in a temporary folder, removed at the end.
class BenchDatabase {
 public:
  BenchDatabase() {
    folder_ = tsb::JoinPath(tsb::TempFolder(),
                            u"tsb-eyoo-bench-" + Wide(std::to_string(tsb::CurrentProcessId())));
    tsb::CreateDirectories(folder_);
    path_ = tsb::JoinPath(folder_, u"STdataEx.dat");
    native_ = tsb::ToNativeFileName(path_).value_or(std::string());
    Generate();
  }
  ~BenchDatabase() { tsb::RemoveTree(folder_); }

  const std::u16string& path() const { return path_; }
  const std::string& native() const { return native_; }

 private:
  static std::u16string Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

  void Generate() {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(native_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    sqlite3_exec(raw,
                 "BEGIN; CREATE TABLE Game (Id INTEGER PRIMARY KEY, Name TEXT, Category TEXT, "
                 "StartFile TEXT, ProcFile TEXT, InstallDir TEXT, Vitality INTEGER, ResId TEXT, "
                 "Size INTEGER, Note TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* rawStatement = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO Game VALUES (NULL,?,?,?,?,?,?,?,?,?)", -1, &rawStatement,
                       nullptr);
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> insert(rawStatement);
    char text[128];
    for (int i = 0; i < kRows; ++i) {
      sqlite3_reset(rawStatement);
      // Names like the cafes' lists: Chinese with a number, some plain ASCII.
      if (i % 4 == 0) {
        std::snprintf(text, sizeof text, "Game Title %d", i);
      } else {
        std::snprintf(text, sizeof text, "\xE8\x8B\xB1\xE9\x9B\x84\xE8\x81\x94\xE7\x9B\x9F%d", i);
      }
      sqlite3_bind_text(rawStatement, 1, text, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(rawStatement, 2, "\xE7\xBD\x91\xE7\xBB\x9C\xE6\xB8\xB8\xE6\x88\x8F", -1,
                        SQLITE_STATIC);
      std::snprintf(text, sizeof text, "bin\\game%d.exe", i);
      sqlite3_bind_text(rawStatement, 3, text, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(rawStatement, 4, text, -1, SQLITE_TRANSIENT);
      std::snprintf(text, sizeof text,
                    "E:\\\xE7\xBD\x91\xE7\xBB\x9C\xE6\xB8\xB8\xE6\x88\x8F\\Game%d\\", i);
      sqlite3_bind_text(rawStatement, 5, text, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(rawStatement, 6, (i * 7919) % 10007);
      std::snprintf(text, sizeof text, "{%08X-1234-5678-9ABC-%012X}", i, i * 31);
      sqlite3_bind_text(rawStatement, 7, text, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(rawStatement, 8, 1000000 + i);
      sqlite3_bind_text(rawStatement, 9, "a note that the reader does not query", -1,
                        SQLITE_STATIC);
      sqlite3_step(rawStatement);
    }
    insert.reset();
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }

  std::u16string folder_;
  std::u16string path_;
  std::string native_;
};

BenchDatabase& Database() {
  static BenchDatabase database;
  return database;
}

/// Opens, prepares and steps the query to its end, reading each row's seven
/// columns as the reader reads them (text as UTF-8 with its length, through
/// the column's value object; the popularity as an integer); the least any
/// reader of this query can do.
int StepAndRead(const std::string& native) {
  sqlite3* raw = nullptr;
  // Opened as the reader opens it: one thread, no per-call locking.
  sqlite3_open_v2(native.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  sqlite3_stmt* rawStatement = nullptr;
  sqlite3_prepare_v2(raw, kQuery, static_cast<int>(sizeof kQuery), &rawStatement, nullptr);
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(rawStatement);
  int rows = 0;
  std::size_t bytes = 0;
  while (sqlite3_step(rawStatement) == SQLITE_ROW) {
    for (int column : {0, 1, 2, 3, 4, 6}) {
      sqlite3_value* value = sqlite3_column_value(rawStatement, column);
      const unsigned char* text = sqlite3_value_text(value);
      benchmark::DoNotOptimize(text);
      bytes += static_cast<std::size_t>(sqlite3_value_bytes(value));
    }
    bytes += static_cast<std::size_t>(sqlite3_column_int64(rawStatement, 5) & 1);
    ++rows;
  }
  benchmark::DoNotOptimize(bytes);
  return rows;
}

/// The reader's call into a store that the caller made empty beforehand,
/// outside the timed part, as the plug-in fills its store once.
void BM_EyooReaderToFloor(benchmark::State& state) {
  const BenchDatabase& database = Database();
  auto store = std::make_unique<tsb::GameStore>();
  tsb::Logger logger;
  bool complete = true;
  tsb::bench::Interleaved pair;
  for (auto _ : state) {
    store = std::make_unique<tsb::GameStore>();
    int floorRows = 0;
    pair.Round([&] { tsb::GetGameList_EYOO(*store, logger, database.path()); },
               [&] { floorRows = StepAndRead(database.native()); });
    if (store->Catalog().size() != kRows || floorRows != kRows) complete = false;
  }
  if (!complete) state.SkipWithError("a side did not read every row");
  pair.Report(state);
}
BENCHMARK(BM_EyooReaderToFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tsb::bench::KeepFreedMemory();
  return tsb::bench::RunWithRatios(argc, argv);
}
