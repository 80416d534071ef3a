// The "eyoo" game database: one query over the table Game, one record per
// row, a launcher command line per game, and the names by popularity.
#include "catalog/eyoo_reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalog/game_catalog.h"
#include "catalog/game_writer.h"
#include "catalog/hot_list_bound.h"
#include "platform/base64.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

constexpr char kQuery[] =
    "select Name,Category,StartFile,ProcFile,InstallDir,Vitality,ResId from Game";
constexpr char16_t kNullResId[] = u"{00000000-0000-0000-0000-000000000000}";
constexpr std::size_t kCommandLineCapacity = 260;

/// "\"<launcher>\" " as formatted into the narrow command-line buffer, and
/// its wide form. Not valid when the launcher path has no narrow form or the
/// prefix alone does not fit the buffer.
struct LinkPrefix {
  bool valid = false;
  std::size_t narrowLength = 0;
  std::u16string wide;
};

LinkPrefix MakeLinkPrefix(std::u16string_view databasePath, std::uint32_t codePage) {
  LinkPrefix prefix;
  const std::u16string launcher = JoinPath(ParentPath(databasePath), u"ssgamerun.exe");
  const auto narrowLauncher = ToNarrow(codePage, launcher);
  if (!narrowLauncher || narrowLauncher->find('\0') != std::string::npos) return prefix;
  char buffer[kCommandLineCapacity];
  const int written = FormatBounded(buffer, sizeof buffer, "\"%s\" ", narrowLauncher->c_str());
  if (written <= 0) return prefix;
  auto wide = ToWide(codePage, std::string_view(buffer, static_cast<std::size_t>(written)));
  if (!wide) return prefix;
  prefix.valid = true;
  prefix.narrowLength = static_cast<std::size_t>(written);
  prefix.wide = std::move(*wide);
  return prefix;
}

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

enum Column : std::size_t {
  kName,
  kCategory,
  kStartFile,
  kProcFile,
  kInstallDir,
  kVitality,
  kResId
};
constexpr std::array<const char*, 7> kColumnNames = {
    "Name", "Category", "StartFile", "ProcFile", "InstallDir", "Vitality", "ResId"};

/// Result column index of each wanted column, or -1 when the result has none
/// of that name (letter case ignored, first match wins).
std::array<int, 7> FindColumns(sqlite3_stmt* statement) {
  std::array<int, 7> indexes;
  indexes.fill(-1);
  const int count = sqlite3_column_count(statement);
  for (std::size_t wanted = 0; wanted < kColumnNames.size(); ++wanted) {
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(statement, i);
      if (name != nullptr && EqualsIgnoreAsciiCase(name, kColumnNames[wanted])) {
        indexes[wanted] = i;
        break;
      }
    }
  }
  return indexes;
}

/// The column's value as SQLite gives it as text; nullopt for NULL or a
/// missing column. The text and its length come from the column's value
/// object, which costs one look-up of the column instead of the two that
/// sqlite3_column_text and sqlite3_column_bytes make. That object may be
/// read only by the connection's own thread, which is the case here.
std::optional<std::string_view> ColumnText(sqlite3_stmt* statement, int index) {
  if (index < 0) return std::nullopt;
  sqlite3_value* value = sqlite3_column_value(statement, index);
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return std::nullopt;
  const int size = sqlite3_value_bytes(value);
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

/// The column's text as the value of `field`: empty for NULL or text that
/// is not UTF-8.
void SetColumn(GameWriter& writer, GameField field, std::optional<std::string_view> text) {
  writer.SetUtf8(field, text.value_or(std::string_view()));
}

/// Writes "N=" and the name's bytes in the encoder's code page to `out`.
/// The name is the UTF-8 text of the column; one that is not valid UTF-8
/// counts as empty, as its wide form is. `nameField` is the game's name
/// text, decoded from the same text. Every code page the file-system code
/// page can be (an ANSI code page or UTF-8) keeps ASCII as it is, so ASCII
/// names skip both conversions. False when the name has no form in the code
/// page.
bool NarrowNameLine(std::string_view utf8Name, std::u16string_view nameField,
                    NarrowEncoder& encoder, std::string& out) {
  out.assign("N=");
  if (IsAsciiText(utf8Name)) {
    out.append(utf8Name);
    return true;
  }
  // A name without a zero byte that is shorter than the name field, nearly
  // every name, has no more units than bytes: the field holds its whole wide
  // form (empty when the name is not UTF-8).
  std::optional<std::u16string> longWide;
  std::u16string_view wide = nameField;
  if (utf8Name.size() >= GameFieldWidth(GameField::kName) ||
      utf8Name.find('\0') != std::string_view::npos) {
    longWide = ToWide(kCpUtf8, utf8Name);
    if (!longWide) return true;
    wide = *longWide;
  }
  return encoder.Append(wide, out);
}

/// Writes the launcher command line for the name at `link`, which has room
/// for kCommandLineCapacity - 1 units, and returns its length: the prefix, then
/// the Base64 text of "N=" and the name's bytes. The whole line must fit the
/// 260-byte buffer: a cut Base64 text would name another game, so an
/// overlong line (or a name without a form in the file-system code page)
/// gives an empty link.
std::size_t WriteLink(char16_t* link, const LinkPrefix& prefix, std::string_view utf8Name,
                      std::u16string_view nameText, NarrowEncoder& encoder, std::string& scratch) {
  if (!prefix.valid || !NarrowNameLine(utf8Name, nameText, encoder, scratch)) {
    return 0;
  }
  const std::size_t encodedSize = Base64EncodedSize(scratch.size());
  if (prefix.narrowLength + encodedSize >= kCommandLineCapacity) return 0;
  char encoded[kCommandLineCapacity];
  Base64EncodeTo(std::span<const std::uint8_t>(
                     reinterpret_cast<const std::uint8_t*>(scratch.data()), scratch.size()),
                 encoded);
  // The prefix ends in a space and Base64 is ASCII, so converting the whole
  // narrow line equals the converted prefix followed by the widened Base64.
  // The prefix has no zero and no more units than bytes, so the wide line
  // fits the link's room whole, as the narrow one fits the buffer.
  char16_t* at = std::copy(prefix.wide.begin(), prefix.wide.end(), link);
  at = std::copy_n(encoded, encodedSize, at);
  return static_cast<std::size_t>(at - link);
}

/// A row's place in the popularity order: its key, which sorts the rows
/// highest "Vitality" first when taken as an unsigned number from the lowest
/// up, and its row number.
struct Popularity {
  std::uint64_t key;
  std::uint32_t row;
};

Popularity MakePopularity(std::int64_t vitality, std::uint32_t row) {
  // Flipping the sign bit orders the signed values as unsigned ones; the
  // complement turns that order round.
  return {~(static_cast<std::uint64_t>(vitality) ^ (std::uint64_t{1} << 63)), row};
}

/// Sorts the rows by key, rows of equal key kept in their order (they come
/// in row order): a radix sort, byte by byte from the lowest. A byte that
/// every key has alike needs no pass, and the values of "Vitality" are
/// small numbers, so most bytes are skipped.
void SortByPopularity(std::vector<Popularity>& rows) {
  constexpr std::size_t kBytes = sizeof(std::uint64_t);
  const std::size_t count = rows.size();
  if (count < 2) return;
  std::array<std::array<std::size_t, 256>, kBytes> counts{};
  for (const Popularity& entry : rows) {
    for (std::size_t b = 0; b < kBytes; ++b) ++counts[b][(entry.key >> (8 * b)) & 0xFF];
  }
  std::vector<Popularity> spare(count);
  for (std::size_t b = 0; b < kBytes; ++b) {
    std::array<std::size_t, 256>& next = counts[b];
    if (next[(rows.front().key >> (8 * b)) & 0xFF] == count) continue;
    std::size_t at = 0;
    for (std::size_t& slot : next) at += std::exchange(slot, at);
    for (const Popularity& entry : rows) spare[next[(entry.key >> (8 * b)) & 0xFF]++] = entry;
    rows.swap(spare);
  }
}

// What one run of the query gives: the records and the hot names, kept
// apart from the store until the run has read every row.
struct EyooRows {
  GameCatalog games;
  std::vector<std::string> hotNames;
};

// The failure of an SQLite call that gave `code`, with the connection's
// message when there is one.
ReadResult DatabaseFailure(sqlite3* database, int code) {
  ReadResult result;
  result.failure = ReadFailure::kNotDatabase;
  result.systemError = static_cast<std::uint32_t>(code);
  const char* message = database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(code);
  if (message != nullptr) result.detail = message;
  return result;
}

// Runs the query over the database once. Fails when the database cannot be
// opened, the query cannot be prepared, or a step ends in an error (a busy
// or damaged database) before the last row: the rows read until then are
// not the table.
ReadResult QueryGames(const std::string& fileName, std::u16string_view databasePath,
                      EyooRows& rows) {
  Database database;
  {
    sqlite3* raw = nullptr;
    // The connection lives in this call on this thread only, so it needs
    // none of SQLite's per-call locking.
    const int opened = sqlite3_open_v2(fileName.c_str(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite hands back a connection even when the open fails; it is closed
    // by the owner either way.
    database.reset(raw);
    if (opened != SQLITE_OK) return DatabaseFailure(raw, opened);
  }

  Statement statement;
  {
    sqlite3_stmt* raw = nullptr;
    const int prepared =
        sqlite3_prepare_v2(database.get(), kQuery, static_cast<int>(sizeof(kQuery)), &raw, nullptr);
    statement.reset(raw);
    if (prepared != SQLITE_OK || raw == nullptr) {
      return DatabaseFailure(database.get(), prepared != SQLITE_OK ? prepared : SQLITE_ERROR);
    }
  }

  const std::uint32_t codePage = FileSystemCodePage();
  // An overlong or unconvertible launcher path gives every game an empty
  // link rather than a command line that names a wrong program.
  const LinkPrefix prefix = MakeLinkPrefix(databasePath, codePage);

  // The names' bytes in the file-system code page, with the converter's
  // set-up paid once for the run.
  NarrowEncoder nameEncoder(codePage);

  const std::array<int, 7> columns = FindColumns(statement.get());
  std::vector<std::string> names;
  std::vector<Popularity> order;
  std::string lineScratch;
  GameWriter writer(rows.games);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = statement.get();
    const auto resId = ColumnText(row, columns[kResId]);
    const auto name = ColumnText(row, columns[kName]);
    const auto installDir = ColumnText(row, columns[kInstallDir]);
    const auto category = ColumnText(row, columns[kCategory]);
    const auto startFile = ColumnText(row, columns[kStartFile]);
    const auto procFile = ColumnText(row, columns[kProcFile]);
    // Each text is decoded straight into the catalogue, in the order of
    // the game's fields; the launcher line comes last.
    writer.Begin();
    if (resId) {
      SetColumn(writer, GameField::kId, resId);
    } else {
      writer.SetWide(GameField::kId, kNullResId);
    }
    SetColumn(writer, GameField::kName, name);
    SetColumn(writer, GameField::kPath, installDir);
    SetColumn(writer, GameField::kType, category);
    SetColumn(writer, GameField::kStartFile, startFile);
    SetColumn(writer, GameField::kFile, procFile);
    const std::u16string_view nameText = writer.Text(GameField::kName);
    writer.SetComposed(GameField::kLink, kCommandLineCapacity - 1, [&](char16_t* link) {
      return WriteLink(link, prefix, name.value_or(std::string_view()), nameText, nameEncoder,
                       lineScratch);
    });
    writer.End();
    const std::int64_t vitality =
        columns[kVitality] < 0 ? 0 : sqlite3_column_int64(row, columns[kVitality]);
    order.push_back(MakePopularity(vitality, static_cast<std::uint32_t>(names.size())));
    names.emplace_back(name ? *name : std::string_view());
  }
  if (step != SQLITE_DONE) return DatabaseFailure(database.get(), step);

  // Highest first; rows of equal popularity keep their order.
  SortByPopularity(order);
  rows.hotNames.reserve(order.size());
  for (const Popularity& entry : order) rows.hotNames.push_back(std::move(names[entry.row]));
  return ReadResult::Success(names.size());
}

}  // namespace

ReadResult GetGameList_EYOO(GameStore& store, Logger& logger, std::u16string_view databasePath) {
  const auto fileName = ToNativeFileName(databasePath);
  if (!fileName) {
    const ReadResult result = ReadResult::Unreadable(kErrorInvalidName);
    LogReadFailure(logger, u"GetGameList_EYOO", databasePath, result);
    return result;
  }

  // The rows count only when the database file did not change while they
  // were read; a vendor update meanwhile makes the run start over.
  EyooRows rows;
  // Until a query has run, the failure is that of the file's times.
  ReadResult result = ReadResult::Unreadable(0);
  result.detail = "its size and times cannot be read";
  bool queried = false;
  if (!ReadWhileUnchanged(databasePath, [&] {
        rows = EyooRows();
        result = QueryGames(*fileName, databasePath, rows);
        queried = true;
        return result.ok();
      })) {
    // A query that succeeded every time over a file that changed meanwhile.
    if (queried && result) result = ReadResult::Unreadable(kErrorSharingViolation);
    LogReadFailure(logger, u"GetGameList_EYOO", databasePath, result);
    return result;
  }

  store.AddGames(std::move(rows.games));
  auto& hot = store.HotLists().eyoo;
  // The first list, within the bound, is taken as it is instead of copied
  // name by name.
  if (hot.empty() && rows.hotNames.size() <= kMaxHotGames) {
    hot = std::move(rows.hotNames);
    return result;
  }
  std::size_t dropped = 0;
  hot.reserve(std::min(hot.size() + rows.hotNames.size(), kMaxHotGames));
  for (std::string& name : rows.hotNames) AppendBounded(hot, name, dropped);
  if (dropped != 0) LogHotListCut(logger, "GetGameList_EYOO", hot.size() + dropped);
  return result;
}

}  // namespace tsb
