// The whole first "/list" of an "eyoo" machine against its floor.
//
// Ours: OnGameList on a fresh plug-in state, as the first request after the
// plug-in is loaded makes it: the detection (one walk of the process list,
// the client program found), the icon library indexed, the game database
// read into the catalogue, and the answer written. The session keeps the
// answer's address and size, as the host is handed them.
//
// The floor: a plain program doing the same job its own way, with nothing of
// the plug-in: one walk of the process list for the client program, SQLite
// stepping the same query over the same database, the rows put in the
// answer's order (by id), and the same JSON bytes written straight from the
// columns' UTF-8 into one buffer: the texts escaped, each game's launcher
// line (the launcher path and the Base64 text of the name in GBK, through
// glibc's iconv) and its icon URL. Its answer is checked byte for byte
// against ours before the rounds. It does not read the icon library, which
// the answer does not need.
//
// Both sides run in this process, interleaved, the first alternating.
//
//   eyoo_list_bench [--games 3000,20000] [--rounds 15]
#include <iconv.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/list_machine.h"
#include "bench/ratio_reporter.h"
#include "core/endpoints.h"
#include "core/plugin_state.h"
#include "platform/base64.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

using tsb::bench::Clock;
using tsb::bench::SecondsSince;

constexpr char16_t kClientProgram[] = u"eyoocore.exe";
constexpr char kQuery[] =
    "select Name,Category,StartFile,ProcFile,InstallDir,Vitality,ResId from Game";
constexpr std::size_t kCommandLineCapacity = 260;

// ---- the floor ----

/// The texts of every row, one after the other in one buffer, so that a
/// row costs no allocation of its own.
class RowTexts {
 public:
  /// The columns of a row in the answer's order of its keys.
  enum Text : std::size_t { kId, kName, kFile, kStartFile, kPath, kType, kLink, kCount };
  struct Row {
    std::uint32_t begin[kCount];
    std::uint32_t size[kCount];
  };

  explicit RowTexts(std::size_t rows) {
    rows_.reserve(rows);
    bytes_.reserve(rows * 160);
  }
  Row& NewRow() { return rows_.emplace_back(); }
  void Set(Row& row, Text text, std::string_view value) {
    row.begin[text] = static_cast<std::uint32_t>(bytes_.size());
    row.size[text] = static_cast<std::uint32_t>(value.size());
    bytes_.append(value);
  }
  std::string_view Get(const Row& row, Text text) const {
    return std::string_view(bytes_.data() + row.begin[text], row.size[text]);
  }
  std::vector<Row>& rows() { return rows_; }

 private:
  std::vector<Row> rows_;
  std::string bytes_;
};

/// Appends `text` as a JSON string: quotes, the quotation mark, the
/// backslash and control characters escaped.
void Quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr
             ? std::string_view(reinterpret_cast<const char*>(text),
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
             : std::string_view();
}

/// The launcher line of `name` after `prefix` ("\"<launcher>\" " in UTF-8,
/// `prefixBytes` long in GBK): the Base64 text of "N=" and the name in GBK,
/// or "" when the whole line does not fit the command line.
std::string LinkOf(const std::string& prefix, std::size_t prefixBytes, std::string_view name,
                   iconv_t gbk) {
  std::string line = "N=";
  if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
    line += name;
  } else {
    char converted[1024];
    char* in = const_cast<char*>(name.data());
    std::size_t inLeft = name.size();
    char* out = converted;
    std::size_t outLeft = sizeof converted;
    iconv(gbk, nullptr, nullptr, nullptr, nullptr);
    if (iconv(gbk, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return {};
    line.append(converted, static_cast<std::size_t>(out - converted));
  }
  if (prefixBytes + tsb::Base64EncodedSize(line.size()) >= kCommandLineCapacity) return {};
  return prefix + tsb::Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(line.data()),
                                              line.size()));
}

/// The floor's first "/list": the answer's bytes, or "" on failure.
std::string FloorList(iconv_t gbk) {
  tsb::ProcessList processes;
  if (!processes.Take()) return {};
  std::u16string program;
  processes.Find(
      kClientProgram,
      [&program](std::uint32_t, const char16_t* path) {
        program = path;
        return true;
      },
      false);
  if (program.empty()) return {};
  const std::u16string folder = tsb::ParentPath(program);
  const auto native = tsb::ToNativeFileName(tsb::JoinPath(folder, u"STdataEx.dat"));
  const auto launcher = tsb::ToNarrow(tsb::kCpUtf8, tsb::JoinPath(folder, u"ssgamerun.exe"));
  if (!native || !launcher) return {};
  const std::string prefix = "\"" + *launcher + "\" ";
  // The launcher path is ASCII here, the same bytes in GBK.
  const std::size_t prefixBytes = prefix.size();

  sqlite3* database = nullptr;
  if (sqlite3_open_v2(native->c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close_v2(database);
    return {};
  }
  sqlite3_stmt* statement = nullptr;
  RowTexts texts(4096);
  if (sqlite3_prepare_v2(database, kQuery, -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      RowTexts::Row& row = texts.NewRow();
      const std::string_view name = ColumnText(statement, 0);
      texts.Set(row, RowTexts::kName, name);
      texts.Set(row, RowTexts::kType, ColumnText(statement, 1));
      texts.Set(row, RowTexts::kStartFile, ColumnText(statement, 2));
      texts.Set(row, RowTexts::kFile, ColumnText(statement, 3));
      texts.Set(row, RowTexts::kPath, ColumnText(statement, 4));
      texts.Set(row, RowTexts::kId, ColumnText(statement, 6));
      texts.Set(row, RowTexts::kLink, LinkOf(prefix, prefixBytes, name, gbk));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close_v2(database);
  std::vector<RowTexts::Row>& rows = texts.rows();
  std::sort(rows.begin(), rows.end(), [&texts](const RowTexts::Row& a, const RowTexts::Row& b) {
    return texts.Get(a, RowTexts::kId) < texts.Get(b, RowTexts::kId);
  });

  std::string out;
  out.reserve(128 + rows.size() * 400);
  out += R"({"code":0,"msg":"OK","data":{"diskless":"eyoo","list":[)";
  bool first = true;
  for (const RowTexts::Row& row : rows) {
    out += first ? R"({"id":)" : R"(,{"id":)";
    first = false;
    Quoted(out, texts.Get(row, RowTexts::kId));
    out += R"(,"name":)";
    Quoted(out, texts.Get(row, RowTexts::kName));
    out += R"(,"file":)";
    Quoted(out, texts.Get(row, RowTexts::kFile));
    out += R"(,"startFile":)";
    Quoted(out, texts.Get(row, RowTexts::kStartFile));
    out += R"(,"path":)";
    Quoted(out, texts.Get(row, RowTexts::kPath));
    out += R"(,"path2":"","type":)";
    Quoted(out, texts.Get(row, RowTexts::kType));
    out += R"(,"link":)";
    Quoted(out, texts.Get(row, RowTexts::kLink));
    // GUIDs in braces go into the URL as they are.
    out += R"(,"ico":"/TitleShelfBridge/Ico?diskless=eyoo&id=)";
    out += texts.Get(row, RowTexts::kId);
    out += R"("})";
  }
  out += "]}}";
  return out;
}

struct Options {
  std::vector<int> games{3000, 20000};
  int rounds = 15;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--games") {
      options.games.clear();
      std::stringstream list(argv[i + 1]);
      std::string item;
      while (std::getline(list, item, ',')) options.games.push_back(std::atoi(item.c_str()));
    } else if (flag == "--rounds") {
      options.rounds = std::atoi(argv[i + 1]);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && options.rounds > 0 && !options.games.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: eyoo_list_bench [--games 3000,20000] [--rounds 15]\n");
    return 2;
  }
  iconv_t gbk = iconv_open("GBK", "UTF-8");
  if (gbk == reinterpret_cast<iconv_t>(-1)) return 1;
  for (const int games : options.games) {
    tsb::bench::ListMachine machine("eyoo", games);
    if (!machine.ready()) {
      std::fprintf(stderr, "eyoo_list_bench: the machine of %d games is not ready\n", games);
      return 1;
    }
    auto ours = [](std::string* copy) {
      auto state = std::make_unique<tsb::PluginState>();
      tsb::bench::ListSession session;
      const Clock::time_point start = Clock::now();
      tsb::OnGameList(*state, session);
      const double seconds = SecondsSince(start);
      if (session.status() != 200) return -1.0;
      if (copy != nullptr) copy->assign(session.body());
      return seconds;
    };
    auto floor = [gbk](std::string* copy) {
      const Clock::time_point start = Clock::now();
      std::string answer = FloorList(gbk);
      const double seconds = SecondsSince(start);
      if (answer.empty()) return -1.0;
      if (copy != nullptr) *copy = std::move(answer);
      return seconds;
    };
    std::string oursAnswer;
    std::string floorAnswer;
    if (ours(&oursAnswer) < 0 || floor(&floorAnswer) < 0 || oursAnswer != floorAnswer) {
      std::size_t at = 0;
      while (at < oursAnswer.size() && at < floorAnswer.size() && oursAnswer[at] == floorAnswer[at])
        ++at;
      std::fprintf(stderr, "eyoo_list_bench: the answers differ at %zu: %.60s | %.60s\n", at,
                   oursAnswer.c_str() + std::min(at, oursAnswer.size()),
                   floorAnswer.c_str() + std::min(at, floorAnswer.size()));
      return 1;
    }
    tsb::bench::Interleaved pair;
    for (int round = 0; round < options.rounds; ++round) {
      pair.TimedRound([&] { return ours(nullptr); }, [&] { return floor(nullptr); });
    }
    tsb::bench::PrintRatio("eyoo first /list, " + std::to_string(games) + " games (" +
                               std::to_string(oursAnswer.size()) + " bytes)",
                           pair);
  }
  iconv_close(gbk);
  return 0;
}
