// The floor of the "wz" export tool for fbe_bench: a plain program over
// Firebird's client library, linked directly, that opens the database with
// the embedded engine as fbe opens it (the same parameter block and
// transaction), runs the select of the six columns that fbe's table choice
// ends in, and writes the same bytes fbe writes: a UTF-8 byte-order mark and
// a JSON array with one object per row, every value a string (NULL as "",
// the quotation mark, the backslash and control characters escaped). What
// it leaves out is what fbe does to find that select: its settings file,
// loading the client library by name, the query of the database's tables
// and columns, and the temporary file renamed into place. The texts of the
// benchmark's database are ASCII or UTF-8, so they are written as they are.
//
//   fbe_floor DATABASE OUTPUT
#include <ibase.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned short kDialect = SQL_DIALECT_V6;
constexpr char kSelect[] =
    "SELECT \"ID\", \"APP_NAME\", \"APP_PATH\", \"GROUPID\", \"APP_EXE\", \"APP_RESERVE_2\" "
    "FROM \"GAMES\"";
constexpr const char* kKeys[] = {"ID", "APP_NAME", "APP_PATH", "GROUPID", "APP_EXE",
                                 "APP_RESERVE_2"};
constexpr short kColumns = 6;

bool Failed(const ISC_STATUS* status) {
  return status[0] == 1 && status[1] != 0;
}

int Fail(const char* what, const ISC_STATUS* status) {
  std::fprintf(stderr, "fbe_floor: %s\n", what);
  if (status != nullptr) isc_print_status(status);
  return 1;
}

void AddParameter(std::string& block, char tag, const std::string& value) {
  block += tag;
  block += static_cast<char>(value.size());
  block += value;
}

/// Appends `bytes` as a JSON string's content: runs of plain bytes copied
/// whole, the others escaped.
void Escaped(std::string& out, const char* bytes, std::size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(bytes + run, i - run);
    run = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(bytes + run, length - run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fbe_floor DATABASE OUTPUT\n");
    return 2;
  }
  // The engine's lock files in a folder of the program's own, as fbe keeps
  // them, unless the caller chose one.
  const char* lock = std::getenv("FIREBIRD_LOCK");
  if (lock == nullptr || *lock == '\0') {
    ::mkdir("fblock", 0700);
    char folder[4096];
    if (::realpath("fblock", folder) != nullptr) ::setenv("FIREBIRD_LOCK", folder, 1);
  }

  std::string block(1, static_cast<char>(isc_dpb_version1));
  AddParameter(block, isc_dpb_user_name, "SYSDBA");
  AddParameter(block, isc_dpb_lc_ctype, "UTF8");
  AddParameter(block, isc_dpb_utf8_filename, "");
  AddParameter(block, isc_dpb_config, "Providers=Engine12");
  block += static_cast<char>(isc_dpb_no_db_triggers);
  block += static_cast<char>(1);
  block += static_cast<char>(1);

  ISC_STATUS_ARRAY status = {};
  isc_db_handle database = 0;
  const std::string file = argv[1];
  isc_attach_database(status, static_cast<short>(file.size()), file.c_str(), &database,
                      static_cast<short>(block.size()), block.data());
  if (Failed(status)) return Fail("cannot open the database", status);

  static const char kReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_nowait};
  isc_tr_handle transaction = 0;
  isc_start_transaction(status, &transaction, 1, &database,
                        static_cast<unsigned short>(sizeof kReadOnly), kReadOnly);
  if (Failed(status)) return Fail("cannot start a transaction", status);

  isc_stmt_handle statement = 0;
  isc_dsql_allocate_statement(status, &database, &statement);
  if (Failed(status)) return Fail("cannot allocate a statement", status);
  std::vector<char> area(XSQLDA_LENGTH(kColumns) + 16);
  auto* row = reinterpret_cast<XSQLDA*>(area.data());
  row->version = SQLDA_VERSION1;
  row->sqln = kColumns;
  isc_dsql_prepare(status, &transaction, &statement, 0, kSelect, kDialect, row);
  if (Failed(status) || row->sqld != kColumns) return Fail("cannot prepare the select", status);
  std::vector<std::vector<std::uint64_t>> data(kColumns);
  std::vector<short> indicators(kColumns);
  for (short i = 0; i < kColumns; ++i) {
    XSQLVAR& var = row->sqlvar[i];
    data[i].assign((static_cast<std::size_t>(var.sqllen) + 2 + 7) / 8, 0);
    var.sqldata = reinterpret_cast<ISC_SCHAR*>(data[i].data());
    var.sqlind = &indicators[i];
  }
  isc_dsql_execute(status, &transaction, &statement, kDialect, nullptr);
  if (Failed(status)) return Fail("cannot run the select", status);

  std::string out = "\xEF\xBB\xBF[";
  bool first = true;
  while (true) {
    const ISC_STATUS fetched = isc_dsql_fetch(status, &statement, kDialect, row);
    if (fetched == 100) break;
    if (fetched != 0) return Fail("cannot read a row", status);
    out += first ? "{" : ",{";
    first = false;
    for (short i = 0; i < kColumns; ++i) {
      const XSQLVAR& var = row->sqlvar[i];
      if (i != 0) out += ',';
      out += '"';
      out += kKeys[i];
      out += "\":\"";
      if ((var.sqltype & 1) == 0 || *var.sqlind >= 0) {
        switch (var.sqltype & ~1) {
          case SQL_VARYING: {
            unsigned short length = 0;
            std::memcpy(&length, var.sqldata, sizeof length);
            Escaped(out, var.sqldata + 2, length);
            break;
          }
          case SQL_TEXT: {
            std::size_t length = static_cast<std::size_t>(var.sqllen);
            while (length > 0 && var.sqldata[length - 1] == ' ') --length;
            Escaped(out, var.sqldata, length);
            break;
          }
          case SQL_LONG: {
            std::int32_t value = 0;
            std::memcpy(&value, var.sqldata, sizeof value);
            out += std::to_string(value);
            break;
          }
          default:
            return Fail("a column of a type the floor does not write", nullptr);
        }
      }
      out += '"';
    }
    out += '}';
  }
  out += ']';

  isc_dsql_free_statement(status, &statement, DSQL_drop);
  isc_rollback_transaction(status, &transaction);
  isc_detach_database(status, &database);

  std::FILE* output = std::fopen(argv[2], "wb");
  if (output == nullptr) return Fail("cannot create the output", nullptr);
  const bool written = std::fwrite(out.data(), 1, out.size(), output) == out.size();
  if (std::fclose(output) != 0 || !written) return Fail("cannot write the output", nullptr);
  return 0;
}
