// The "eyoo" database reader against the SQLite floor: the same query over
// the same 20,000-row database, once only stepped through and once read into
// a fresh store. The ratio counter is the reader's rows per second divided by
// the floor's, both measured in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "catalog/eyoo_reader.h"
#include "catalog/game_store.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"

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

/// Opens, prepares and steps the query to its end; the least any reader of
/// this query can do.
int StepOnly(const std::string& native) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(native.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  sqlite3_stmt* rawStatement = nullptr;
  sqlite3_prepare_v2(raw, kQuery, static_cast<int>(sizeof kQuery), &rawStatement, nullptr);
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(rawStatement);
  int rows = 0;
  while (sqlite3_step(rawStatement) == SQLITE_ROW) ++rows;
  return rows;
}

/// Reads the database into `store`. The store is built and torn down by the
/// caller, outside the measured time, as the plug-in keeps its store.
std::size_t ReadInto(tsb::GameStore& store, const std::u16string& path) {
  tsb::GetGameList_EYOO(store, path);
  return store.HotLists().eyoo.size();
}

void BM_EyooSqliteFloor(benchmark::State& state) {
  const std::string& native = Database().native();
  for (auto _ : state) benchmark::DoNotOptimize(StepOnly(native));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EyooSqliteFloor)->Unit(benchmark::kMillisecond);

void BM_EyooReader(benchmark::State& state) {
  const std::u16string& path = Database().path();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<tsb::GameStore>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReadInto(*store, path));
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EyooReader)->Unit(benchmark::kMillisecond);

/// Both measured alternately in one benchmark, so that the ratio compares
/// runs under the same conditions.
void BM_EyooReaderToFloorRatio(benchmark::State& state) {
  const BenchDatabase& database = Database();
  double floorSeconds = 0;
  double readerSeconds = 0;
  for (auto _ : state) {
    auto store = std::make_unique<tsb::GameStore>();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(StepOnly(database.native()));
    const auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadInto(*store, database.path()));
    const auto end = std::chrono::steady_clock::now();
    store.reset();
    floorSeconds += std::chrono::duration<double>(middle - start).count();
    readerSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double rows = static_cast<double>(state.iterations()) * kRows;
  state.counters["floor_rows_per_s"] = rows / floorSeconds;
  state.counters["reader_rows_per_s"] = rows / readerSeconds;
  state.counters["reader_to_floor"] = floorSeconds / readerSeconds;
}
BENCHMARK(BM_EyooReaderToFloorRatio)->Unit(benchmark::kMillisecond);

}  // namespace
