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

#include "platform/base64.h"
#include "platform/format.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"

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
/// missing column.
std::optional<std::string_view> ColumnText(sqlite3_stmt* statement, int index) {
  if (index < 0) return std::nullopt;
  const unsigned char* text = sqlite3_column_text(statement, index);
  if (text == nullptr) return std::nullopt;
  const int size = sqlite3_column_bytes(statement, index);
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

/// UTF-8 to wide; text that is not valid UTF-8 reads as empty.
std::u16string WideFromUtf8(std::string_view text) {
  auto wide = ToWide(kCpUtf8, text);
  return wide ? std::move(*wide) : std::u16string();
}

/// Stores a column's UTF-8 text in a record field (empty for NULL or text
/// that is not UTF-8). ASCII, the usual case for file names and ids, is
/// widened in place without building a wide copy first.
template <std::size_t N>
void SetUtf8Field(char16_t (&field)[N], std::optional<std::string_view> text) {
  if (!text) {
    SetField(field, u"");
    return;
  }
  const std::size_t ascii = static_cast<std::size_t>(
      std::find_if(text->begin(), text->end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
      text->begin());
  if (ascii < text->size()) {
    SetField(field, WideFromUtf8(*text));
    return;
  }
  const std::size_t zero = std::min(text->find('\0'), text->size());
  const std::size_t count = std::min(zero, N - 1);
  std::copy_n(text->begin(), count, field);
  std::fill(field + count, field + N, u'\0');
}

/// The name's bytes in the file-system code page. Every code page that
/// code page can be (an ANSI code page or UTF-8) keeps ASCII as it is, so
/// ASCII names skip the conversion.
std::optional<std::string> NarrowName(std::u16string_view name, std::uint32_t codePage) {
  std::string narrow;
  narrow.reserve(name.size());
  for (char16_t unit : name) {
    if (unit >= 0x80) return ToNarrow(codePage, name);
    narrow.push_back(static_cast<char>(unit));
  }
  return narrow;
}

/// The launcher command line for `name`: the prefix, then the Base64 text of
/// "N=" and the name's bytes. The whole line must fit the 260-byte buffer: a
/// cut Base64 text would name another game, so an overlong line (or a name
/// without a form in the file-system code page) gives an empty link.
std::u16string BuildLink(const LinkPrefix& prefix, std::u16string_view name,
                         std::uint32_t codePage) {
  if (!prefix.valid) return {};
  auto narrowName = NarrowName(name, codePage);
  if (!narrowName) return {};
  narrowName->insert(0, "N=");
  const std::string encoded = Base64Encode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(narrowName->data()), narrowName->size()));
  if (prefix.narrowLength + encoded.size() >= kCommandLineCapacity) return {};
  // The prefix ends in a space and Base64 is ASCII, so converting the whole
  // narrow line equals the converted prefix followed by the widened Base64.
  std::u16string link;
  link.reserve(prefix.wide.size() + encoded.size());
  link = prefix.wide;
  link.append(encoded.begin(), encoded.end());
  return link;
}

}  // namespace

bool GetGameList_EYOO(GameStore& store, std::u16string_view databasePath) {
  const auto fileName = ToNativeFileName(databasePath);
  if (!fileName) return false;

  Database database;
  {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(fileName->c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite hands back a connection even when the open fails; it is closed
    // by the owner either way.
    database.reset(raw);
    if (opened != SQLITE_OK) return false;
  }

  Statement statement;
  {
    sqlite3_stmt* raw = nullptr;
    const int prepared =
        sqlite3_prepare_v2(database.get(), kQuery, static_cast<int>(sizeof(kQuery)), &raw, nullptr);
    statement.reset(raw);
    if (prepared != SQLITE_OK || raw == nullptr) return false;
  }

  const std::uint32_t codePage = FileSystemCodePage();
  // An overlong or unconvertible launcher path gives every game an empty
  // link rather than a command line that names a wrong program.
  const LinkPrefix prefix = MakeLinkPrefix(databasePath, codePage);

  const std::array<int, 7> columns = FindColumns(statement.get());
  std::vector<std::pair<std::int64_t, std::string>> popularity;
  GameRecord record;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    sqlite3_stmt* row = statement.get();
    record = GameRecord{};
    const auto name = ColumnText(row, columns[kName]);
    const std::u16string wideName = name ? WideFromUtf8(*name) : std::u16string();
    SetField(record.name, wideName);
    if (auto text = ColumnText(row, columns[kCategory])) SetField(record.type, WideFromUtf8(*text));
    if (auto text = ColumnText(row, columns[kStartFile])) {
      SetField(record.startFile, WideFromUtf8(*text));
    }
    if (auto text = ColumnText(row, columns[kProcFile])) SetField(record.file, WideFromUtf8(*text));
    if (auto text = ColumnText(row, columns[kInstallDir]))
      SetField(record.path, WideFromUtf8(*text));
    if (auto text = ColumnText(row, columns[kResId])) {
      SetField(record.id, WideFromUtf8(*text));
    } else {
      SetField(record.id, kNullResId);
    }
    const std::int64_t vitality =
        columns[kVitality] < 0 ? 0 : sqlite3_column_int64(row, columns[kVitality]);
    popularity.emplace_back(vitality, name ? std::string(*name) : std::string());
    SetField(record.link, BuildLink(prefix, wideName, codePage));
    store.AddGame(record);
  }

  std::stable_sort(popularity.begin(), popularity.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  auto& hot = store.HotLists().eyoo;
  hot.reserve(hot.size() + popularity.size());
  for (auto& entry : popularity) hot.push_back(std::move(entry.second));
  return true;
}

}  // namespace tsb
