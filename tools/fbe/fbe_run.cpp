// The export tool's run: settings, client library, table choice, rows,
// output file.
#include "tools/fbe/fbe_run.h"

#include <array>
#include <optional>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/utf.h"
#include "platform/working_folder.h"
#include "tools/fbe/fbe_settings.h"
#include "tools/fbe/firebird_api.h"
#include "tools/fbe/firebird_database.h"
#include "tools/fbe/table_choice.h"
#include "tools/fbe/value_text.h"
#include "tools/fbe/wz_json.h"

namespace tsb::fbe {

namespace {

// Exports the game table of a Firebird database as one JSON document and returns the process's
// exit status. RunFbe goes through steps that build on each other: fbe.ini supplies the library,
// the providers and the mapping, the loaded library opens the database, the list of its tables
// lets ChooseMapping pick the columns, and one query then feeds the JSON writer. The document is
// built in memory and written only after the database is closed, so a failure before that point
// does not touch the output file. Messages are appended to the caller's out and err strings.
#define FBE_TEXT2(a, b, c, d) #a "." #b "." #c "." #d
#define FBE_TEXT(a, b, c, d) FBE_TEXT2(a, b, c, d)
constexpr char kVersion[] =
    FBE_TEXT(TSB_VERSION_MAJOR, TSB_VERSION_MINOR, TSB_VERSION_PATCH, TSB_VERSION_TWEAK);

constexpr char kUsage[] =
    "Usage: fbe DATABASE OUTPUT\n"
    "Writes the game list of a \"wz\" diskless client's Firebird database to OUTPUT\n"
    "as wzgames.json: UTF-8 with a byte-order mark, a JSON array with one object\n"
    "per game whose members ID, APP_NAME, APP_PATH, GROUPID, APP_EXE and\n"
    "APP_RESERVE_2 are strings. Both paths are taken from the working folder.\n"
    "The database is opened with Firebird's embedded engine; the table and\n"
    "columns, the client library and the code page of untyped text come from\n"
    "fbe.ini beside the program (every setting is optional).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when OUTPUT was written; 1 on failure, with one line on\n"
    "standard error, OUTPUT left as it was; 2 for a wrong command line.\n";

/// The user tables and their columns, in name and position order.
constexpr char kTablesQuery[] =
    "SELECT r.RDB$RELATION_NAME, f.RDB$FIELD_NAME FROM RDB$RELATIONS r "
    "LEFT JOIN RDB$RELATION_FIELDS f ON f.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
    "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND r.RDB$VIEW_BLR IS NULL "
    "AND COALESCE(r.RDB$RELATION_TYPE, 0) IN (0, 2) "
    "ORDER BY r.RDB$RELATION_NAME, f.RDB$FIELD_POSITION";

// Returns the exit status so that a caller can report and leave in one statement.
int Failure(std::string& err, const std::string& reason) {
  err += "fbe: " + reason + "\n";
  return kExitFailed;
}

std::string Utf8(std::u16string_view text) {
  return Utf16ToUtf8Lenient(text);
}

/// The engine keeps its lock files in FIREBIRD_LOCK. A folder of the tool's
/// own keeps it away from a server's files and from other users' ones; a
/// value already set (by whoever runs the tool) is kept.
void UsePrivateLockFolder(std::u16string_view toolFolder) {
  // A variable that is set but empty counts as not set.
  const std::optional<std::string> set = GetEnvironmentValue("FIREBIRD_LOCK");
  if (set && !set->empty()) return;
  const std::u16string folder = JoinPath(toolFolder, u"fblock");
  CreateDirectories(folder);
  // When the folder's name has no native form, the variable is left as it was and the run goes on.
  if (std::optional<std::string> native = ToNativeFileName(folder)) {
    SetEnvironmentValue("FIREBIRD_LOCK", native->c_str());
  }
}

bool ReadTables(Database& database, std::vector<TableColumns>& tables, std::string* error) {
  std::size_t replaced = 0;
  std::string scratch;
  return database.Query(
      kTablesQuery,
      [&](const std::vector<FieldValue>& row) {
        const std::string table(TextToUtf8(row[0].bytes, false, 0, &replaced, scratch));
        if (tables.empty() || tables.back().table != table) tables.push_back({table, {}});
        if (!row[1].null) {
          tables.back().columns.emplace_back(
              TextToUtf8(row[1].bytes, false, 0, &replaced, scratch));
        }
        return true;
      },
      error);
}

}  // namespace

std::vector<std::u16string> ClientLibraryCandidates(const FbeSettings& settings,
                                                    std::u16string_view toolFolder) {
  const std::u16string name = ClientLibraryFileName();
  std::vector<std::u16string> candidates;
  if (!settings.clientLibrary.empty()) {
    candidates.push_back(JoinPath(toolFolder, settings.clientLibrary));
  }
  candidates.push_back(JoinPath(toolFolder, name));
  candidates.push_back(name);
  return candidates;
}

int RunFbe(const std::vector<std::string>& arguments, std::u16string_view toolPath,
           std::string& out, std::string& err) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      out += kUsage;
      return kExitDone;
    }
    if (argument == "--version") {
      out += std::string("fbe ") + kVersion + "\n";
      return kExitDone;
    }
    if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
      err += "fbe: unknown option " + argument + "; see fbe --help\n";
      return kExitUsage;
    }
    paths.push_back(argument);
  }
  if (paths.size() != 2) {
    err += "fbe: expected DATABASE OUTPUT; see fbe --help\n";
    return kExitUsage;
  }
  std::optional<std::u16string> databaseArgument = Utf8ToUtf16Strict(paths[0]);
  std::optional<std::u16string> outputArgument = Utf8ToUtf16Strict(paths[1]);
  if (!databaseArgument || !outputArgument || databaseArgument->empty() ||
      outputArgument->empty()) {
    err += "fbe: DATABASE and OUTPUT must be file names; see fbe --help\n";
    return kExitUsage;
  }
  const std::u16string databasePath = AbsolutePath(*databaseArgument);
  const std::u16string outputPath = AbsolutePath(*outputArgument);
  const std::u16string toolFolder = ParentPath(toolPath);

  std::string error;
  const std::optional<FbeSettings> settings =
      ReadFbeSettings(JoinPath(toolFolder, u"fbe.ini"), &error);
  if (!settings) return Failure(err, error);
  const std::optional<std::string> databaseFile = ToNativeFileName(databasePath);
  if (!databaseFile || !PathExists(databasePath)) {
    return Failure(err, "no database at " + (databaseFile ? *databaseFile : Utf8(databasePath)) +
                            "; the plug-in copies the client's gmdb.fdb there before each run: "
                            "check that the client's folder holds gmdb.fdb and that this folder "
                            "can be written");
  }

  UsePrivateLockFolder(toolFolder);
  const std::unique_ptr<FirebirdApi> api =
      FirebirdApi::Load(ClientLibraryCandidates(*settings, toolFolder), &error);
  if (!api) {
    return Failure(err, error + ". Put " + Utf8(ClientLibraryFileName()) +
                            " of a Firebird 3 kit, with its plugins folder, in " +
                            Utf8(toolFolder) + ", or name the library with ClientLibrary in " +
                            "fbe.ini");
  }

  std::string document;
  std::size_t replaced = 0;
  {
    std::unique_ptr<Database> database = Database::Open(
        *api, *databaseFile, settings->providers, Database::Access::kReadOnly, &error);
    if (!database) return Failure(err, error);
    std::vector<TableColumns> tables;
    if (!ReadTables(*database, tables, &error)) return Failure(err, error);
    const std::optional<Mapping> mapping = ChooseMapping(tables, settings->mapping, &error);
    if (!mapping) return Failure(err, error);

    // Only names from the database's own catalogue reach the statement, each
    // as a quoted identifier.
    std::string select = "SELECT ";
    std::array<int, kGameKeys.size()> field{};
    int fields = 0;
    for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
      field[k] = -1;
      if (mapping->columns[k].empty()) continue;
      if (fields != 0) select += ", ";
      select += QuotedIdentifier(mapping->columns[k]);
      field[k] = fields++;
    }
    select += " FROM " + QuotedIdentifier(mapping->table);

    WzJsonWriter writer;
    bool tooLarge = false;
    // A value that is UTF-8 already is written from the row itself; one
    // that is recoded goes through its key's scratch text, kept from row to
    // row so that it reuses its room.
    std::array<std::string, kGameKeys.size()> scratch;
    const bool read = database->Query(
        select,
        [&](const std::vector<FieldValue>& row) {
          std::array<std::string_view, kGameKeys.size()> values;
          for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
            if (field[k] < 0) continue;
            const FieldValue& value = row[static_cast<std::size_t>(field[k])];
            if (value.null) continue;
            values[k] = TextToUtf8(value.bytes, value.inCodePage, settings->codePage, &replaced,
                                   scratch[k]);
          }
          writer.AddGame(values);
          tooLarge = writer.size() > kMaxOutputBytes;
          return !tooLarge;
        },
        &error);
    if (!read) return Failure(err, "cannot read table " + mapping->table + ": " + error);
    if (tooLarge) {
      return Failure(err, "the export of table " + mapping->table + " is larger than " +
                              std::to_string(kMaxOutputBytes >> 20) +
                              " MiB; check that it is the table of games, or name that table "
                              "with Table in fbe.ini");
    }
    document = writer.Finish();
  }

  std::uint32_t code = 0;
  if (!WriteAllAtomic(outputPath, document.data(), static_cast<std::uint32_t>(document.size()),
                      &code)) {
    return Failure(err, "cannot write " + Utf8(outputPath) + " (error " + std::to_string(code) +
                            "); check that the folder can be written and the disk has room");
  }
  if (replaced != 0) {
    err += "fbe: warning: " + std::to_string(replaced) +
           (replaced == 1 ? " value holds" : " values hold") +
           " bytes that do not convert from code page " + std::to_string(settings->codePage) +
           " or UTF-8; they were written as U+FFFD\n";
  }
  return kExitDone;
}

}  // namespace tsb::fbe
