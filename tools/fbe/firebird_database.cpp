// Attaching with the embedded engine and reading rows through XSQLDA.
#include "tools/fbe/firebird_database.h"

#include <cstddef>
#include <cstring>

#include "tools/fbe/value_text.h"

namespace tsb::fbe {

namespace {

// Open and Create build a parameter block, attach through the entry points of FirebirdApi and
// start a transaction; Query, Execute and Commit then work on that one attachment and its current
// transaction. Query prepares a statement, lets RowBuffer give each result column its memory,
// fetches row by row, turns the values into text or raw bytes and hands them to the callback. Each
// method keeps a status vector of its own, from which a failure becomes a one-line message. What
// has not been committed is rolled back when the object is destroyed.
constexpr unsigned short kDialect = SQL_DIALECT_V6;
// getSegment takes the buffer's length as an unsigned short, so this must stay below 65536.
constexpr std::size_t kBlobSegment = 32768;

/// Appends one parameter of a database parameter block: its tag, a one-byte
/// length and the bytes.
void AddParameter(std::string& block, char tag, const std::string& value) {
  // "UTF8" is written as six bytes: the tag, the length 4 and the four letters.
  block += tag;
  block += static_cast<char>(value.size());
  block += value;
}

// Builds the block for both uses: a null `characterSet` attaches to an existing file, any other
// creates one with that default character set. The version byte must come first; the parameters
// follow it.
std::string ParameterBlock(const std::string& providers, const std::string* characterSet) {
  std::string block(1, static_cast<char>(isc_dpb_version1));
  AddParameter(block, isc_dpb_user_name, "SYSDBA");
  AddParameter(block, isc_dpb_lc_ctype, "UTF8");
  // The file name is UTF-8 whatever the system's narrow encoding.
  AddParameter(block, isc_dpb_utf8_filename, "");
  // Only the embedded engine: never a server or the network.
  AddParameter(block, isc_dpb_config, "Providers=" + providers);
  if (characterSet != nullptr) {
    AddParameter(block, isc_dpb_set_db_charset, *characterSet);
    block += static_cast<char>(isc_dpb_sql_dialect);
    // Numbers follow the same layout as strings: here a length of 1, then the value in one byte.
    block += static_cast<char>(1);
    block += static_cast<char>(kDialect);
  } else {
    // The vendor's database is read as it is; triggers on connect would run
    // its code in this process.
    block += static_cast<char>(isc_dpb_no_db_triggers);
    block += static_cast<char>(1);
    block += static_cast<char>(1);
  }
  return block;
}

/// An XSQLDA with room for `count` columns and a buffer for each value.
class RowBuffer {
 public:
  explicit RowBuffer(short count) { Resize(count); }

  // The pointer holds only until the next Resize, which may move the storage.
  XSQLDA* get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }

  // Makes room for `count` columns and discards the earlier descriptions. XSQLDA itself contains
  // one XSQLVAR, so the count is never taken below 1. The storage is made of max_align_t units,
  // rounded up, to keep the structure aligned.
  void Resize(short count) {
    const std::size_t bytes = XSQLDA_LENGTH(count < 1 ? 1 : count);
    storage_.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
    get()->version = SQLDA_VERSION1;
    get()->sqln = count < 1 ? 1 : count;
  }

  /// Gives every described column its data and null-indicator buffers.
  void Bind() {
    XSQLDA* area = get();
    // sqld is the number of columns the statement really has, so Bind must come after the final
    // prepare or describe. Both vectors get their full size before addresses are taken from them,
    // because growing them later would leave sqlind and sqldata dangling.
    data_.assign(static_cast<std::size_t>(area->sqld), {});
    indicators_.assign(static_cast<std::size_t>(area->sqld), 0);
    for (short i = 0; i < area->sqld; ++i) {
      XSQLVAR& var = area->sqlvar[i];
      // A VARCHAR carries its 2-byte length before the bytes; 8-byte units
      // keep every number aligned.
      const std::size_t bytes = static_cast<std::size_t>(var.sqllen) + 2;
      // A VARCHAR with sqllen 10 needs 12 bytes and gets two units, 16 bytes.
      data_[static_cast<std::size_t>(i)].assign((bytes + 7) / 8, 0);
      var.sqldata = reinterpret_cast<ISC_SCHAR*>(data_[static_cast<std::size_t>(i)].data());
      var.sqlind = &indicators_[static_cast<std::size_t>(i)];
    }
  }

 private:
  std::vector<std::max_align_t> storage_;
  std::vector<std::vector<std::uint64_t>> data_;
  std::vector<short> indicators_;
};

// Reads exactly sizeof(Number) bytes from the start of the column's buffer, so Number must be the
// type that sqltype stands for. For a VARCHAR that start is its length.
template <typename Number>
Number Load(const XSQLVAR& var) {
  Number value;
  std::memcpy(&value, var.sqldata, sizeof value);
  return value;
}

/// The column's name for messages: its alias, else its own name.
std::string ColumnName(const XSQLVAR& var) {
  // The names are counted by their length fields and need not end in a zero byte.
  const short length = var.aliasname_length > 0 ? var.aliasname_length : var.sqlname_length;
  const char* name = var.aliasname_length > 0 ? var.aliasname : var.sqlname;
  return std::string(name, static_cast<std::size_t>(length < 0 ? 0 : length));
}

/// Character sets 0 and 1 (NONE, OCTETS) hold bytes of no declared encoding.
bool IsRawCharacterSet(int characterSet) {
  // The low byte is the character set and the high byte the collation, so the mask keeps a
  // collation from hiding a raw set.
  return (characterSet & 0xFF) <= 1;
}

}  // namespace

std::unique_ptr<Database> Database::Open(const FirebirdApi& api, const std::string& fileName,
                                         const std::string& providers, Access access,
                                         std::string* error) {
  std::unique_ptr<Database> database(new Database(api, access));
  const std::string block = ParameterBlock(providers, nullptr);
  ISC_STATUS_ARRAY status = {};
  api.attachDatabase(status, static_cast<short>(fileName.size()), fileName.c_str(),
                     &database->database_, static_cast<short>(block.size()), block.data());
  if (Failed(status)) {
    *error = "cannot open the database " + fileName + ": " + api.Messages(status);
    if (HasErrorCode(status, isc_wrong_ods)) {
      *error +=
          " (the file was written by another Firebird version; this engine opens only its own "
          "on-disk structure, ODS 12 for Firebird 3: convert the file with gbak, or name a "
          "matching engine with ClientLibrary in fbe.ini)";
    } else if (HasErrorCode(status, isc_bad_db_format)) {
      *error +=
          " (the file is no Firebird database, or a damaged one: check the client's gmdb.fdb, "
          "which the plug-in copies here before each run)";
    } else if (HasErrorCode(status, isc_io_error)) {
      *error +=
          " (the engine cannot use the file: check that no other program holds it open and "
          "that it may be read)";
    }
    database->database_ = 0;
    return nullptr;
  }
  if (!database->StartTransaction(error)) return nullptr;
  return database;
}

std::unique_ptr<Database> Database::Create(const FirebirdApi& api, const std::string& fileName,
                                           const std::string& providers,
                                           const std::string& characterSet, std::string* error) {
  std::unique_ptr<Database> database(new Database(api, Access::kReadWrite));
  const std::string block = ParameterBlock(providers, &characterSet);
  ISC_STATUS_ARRAY status = {};
  api.createDatabase(status, static_cast<unsigned short>(fileName.size()), fileName.c_str(),
                     &database->database_, static_cast<short>(block.size()), block.data(), 0);
  if (Failed(status)) {
    *error = "cannot create the database " + fileName + ": " + api.Messages(status);
    database->database_ = 0;
    return nullptr;
  }
  // Creating a database also attaches to it, so a transaction can start at once on the same
  // handle.
  if (!database->StartTransaction(error)) return nullptr;
  return database;
}

Database::~Database() {
  ISC_STATUS_ARRAY status = {};
  // The transaction must end first, because the engine refuses to detach while one is active.
  // Errors are dropped, as a destructor has nobody to report them to.
  if (transaction_ != 0) api_.rollbackTransaction(status, &transaction_);
  if (database_ != 0) api_.detachDatabase(status, &database_);
}

// The result is always false, so a caller can set the message and return in one statement.
bool Database::Fail(const char* what, const ISC_STATUS* status, std::string* error) const {
  *error = std::string(what) + ": " + api_.Messages(status);
  return false;
}

bool Database::StartTransaction(std::string* error) {
  // Read committed, record versions, no waiting: a reader that neither
  // blocks nor is blocked by the vendor's writers.
  static const char kReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_nowait};
  // The writing transaction works on a snapshot and waits for a conflicting one to finish instead
  // of failing at once.
  static const char kReadWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                    isc_tpb_wait};
  const bool readOnly = access_ == Access::kReadOnly;
  ISC_STATUS_ARRAY status = {};
  api_.startTransaction(status, &transaction_, 1, &database_,
                        static_cast<unsigned short>(readOnly ? sizeof kReadOnly : sizeof kReadWrite),
                        readOnly ? kReadOnly : kReadWrite);
  if (Failed(status)) {
    // Zero keeps the destructor from rolling back a transaction that never started.
    transaction_ = 0;
    return Fail("cannot start a transaction", status, error);
  }
  return true;
}

bool Database::Commit(std::string* error) {
  ISC_STATUS_ARRAY status = {};
  api_.commitTransaction(status, &transaction_);
  // After a failed commit the handle is kept, so the destructor can still roll the transaction
  // back.
  if (Failed(status)) return Fail("cannot commit", status, error);
  transaction_ = 0;
  return StartTransaction(error);
}

bool Database::Execute(const std::string& sql, std::string* error) {
  ISC_STATUS_ARRAY status = {};
  // The length 0 says that the SQL text ends at its zero byte; prepare in Query is called the same
  // way.
  api_.executeImmediate(status, &database_, &transaction_, 0, sql.c_str(), kDialect, nullptr);
  if (Failed(status)) return Fail("statement failed", status, error);
  return true;
}

bool Database::Query(const std::string& sql, const RowCallback& onRow, std::string* error) {
  ISC_STATUS_ARRAY status = {};
  isc_stmt_handle statement = 0;
  api_.allocateStatement(status, &database_, &statement);
  if (Failed(status)) return Fail("cannot allocate a statement", status, error);
  // Drops the statement on every way out of Query from here on, including an exception from the
  // callback.
  struct StatementOwner {
    const FirebirdApi& api;
    isc_stmt_handle& handle;
    ~StatementOwner() {
      ISC_STATUS_ARRAY ignored = {};
      api.freeStatement(ignored, &handle, DSQL_drop);
    }
  } owner{api_, statement};

  RowBuffer row(8);
  api_.prepare(status, &transaction_, &statement, 0, sql.c_str(), kDialect, row.get());
  if (Failed(status)) return Fail("cannot prepare the query", status, error);
  // More columns than there was room for means that they were not all described. A select of 12
  // columns finds room for 8 here, so the area grows to 12 and is described again; selects of up
  // to 8 need no second call.
  if (row.get()->sqld > row.get()->sqln) {
    row.Resize(row.get()->sqld);
    api_.describe(status, &statement, kDialect, row.get());
    if (Failed(status)) return Fail("cannot describe the query", status, error);
  }
  row.Bind();
  api_.execute(status, &transaction_, &statement, kDialect, nullptr);
  if (Failed(status)) return Fail("cannot run the query", status, error);

  // No Resize follows, so this pointer and the buffers bound to it stay valid for the whole fetch
  // loop.
  const XSQLDA* area = row.get();
  std::vector<FieldValue> values(static_cast<std::size_t>(area->sqld));
  std::vector<char> segment(kBlobSegment);
  while (true) {
    const ISC_STATUS fetched = api_.fetch(status, &statement, kDialect, row.get());
    // 100 is the engine's code for the end of the rows, so a result without rows is a success too.
    if (fetched == 100) return true;
    if (fetched != 0 || Failed(status)) return Fail("cannot read a row", status, error);
    for (short i = 0; i < area->sqld; ++i) {
      const XSQLVAR& var = area->sqlvar[i];
      FieldValue& value = values[static_cast<std::size_t>(i)];
      // `values` is reused for each row. Without this reset a NULL would keep the bytes of the row
      // before it, and a callback that wants to keep a value must copy it.
      value.bytes.clear();
      value.inCodePage = false;
      // The low bit of sqltype says that the column can be NULL, and a negative indicator then
      // says that it is. The bit is masked off below to get the type itself.
      value.null = (var.sqltype & 1) != 0 && *var.sqlind < 0;
      if (value.null) continue;
      switch (var.sqltype & ~1) {
        case SQL_TEXT: {
          // CHAR values come padded to the declared length: blanks, or zero
          // bytes for OCTETS; the padding is not part of the value.
          const char pad = (var.sqlsubtype & 0xFF) == 1 ? '\0' : ' ';
          // With sqllen 5, "AB" and three blanks are cut to length 2. A value of nothing but
          // padding becomes empty, and blanks that were stored on purpose at the end go too.
          std::size_t length = static_cast<std::size_t>(var.sqllen);
          while (length > 0 && var.sqldata[length - 1] == pad) --length;
          value.bytes.assign(var.sqldata, length);
          value.inCodePage = IsRawCharacterSet(var.sqlsubtype);
          break;
        }
        case SQL_VARYING: {
          const std::size_t length = Load<unsigned short>(var);
          // A length greater than the declared one gives an empty value instead of a read past the
          // buffer.
          value.bytes.assign(var.sqldata + 2,
                             length <= static_cast<std::size_t>(var.sqllen) ? length : 0);
          value.inCodePage = IsRawCharacterSet(var.sqlsubtype);
          break;
        }
        case SQL_SHORT:
          // sqlscale is a power of ten, zero or negative: a stored 1234 with scale -2 stands for
          // 12.34. The two wider integer types work the same way.
          value.bytes = ScaledIntegerText(Load<std::int16_t>(var), var.sqlscale);
          break;
        case SQL_LONG:
          value.bytes = ScaledIntegerText(Load<std::int32_t>(var), var.sqlscale);
          break;
        case SQL_INT64:
          value.bytes = ScaledIntegerText(Load<std::int64_t>(var), var.sqlscale);
          break;
        case SQL_FLOAT:
          value.bytes = FloatText(Load<float>(var));
          break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
          value.bytes = DoubleText(Load<double>(var));
          break;
        case SQL_TYPE_DATE:
          value.bytes = DateText(Load<ISC_DATE>(var));
          break;
        case SQL_TYPE_TIME:
          value.bytes = TimeText(Load<ISC_TIME>(var));
          break;
        case SQL_TIMESTAMP: {
          const auto stamp = Load<ISC_TIMESTAMP>(var);
          value.bytes = TimestampText(stamp.timestamp_date, stamp.timestamp_time);
          break;
        }
        case SQL_BOOLEAN:
          value.bytes = Load<unsigned char>(var) != 0 ? "TRUE" : "FALSE";
          break;
        case SQL_BLOB: {
          // The row carries only the BLOB's id; the content is read piece by piece in the same
          // transaction.
          ISC_QUAD id = Load<ISC_QUAD>(var);
          isc_blob_handle blob = 0;
          api_.openBlob(status, &database_, &transaction_, &blob, &id, 0, nullptr);
          if (Failed(status)) return Fail("cannot open a BLOB", status, error);
          bool tooLong = false;
          while (true) {
            unsigned short got = 0;
            const ISC_STATUS read = api_.getSegment(status, &blob, &got,
                                                    static_cast<unsigned short>(segment.size()),
                                                    segment.data());
            // isc_segment means that the buffer was too small for the segment and the rest comes
            // with the next call, so those bytes are kept. Any other nonzero code ends the loop,
            // whether it is the end of the BLOB or an error.
            if (read != 0 && read != isc_segment) break;
            // Testing before the append keeps the value within the limit; one of exactly
            // kMaxBlobBytes is still accepted.
            if (value.bytes.size() + got > kMaxBlobBytes) {
              tooLong = true;
              break;
            }
            value.bytes.append(segment.data(), got);
          }
          // The end of the BLOB also arrives as an error code, isc_segstr_eof, and must not count
          // as a failure.
          const bool readFailed = Failed(status) && status[1] != isc_segstr_eof;
          std::string why = readFailed ? api_.Messages(status) : std::string();
          ISC_STATUS_ARRAY closing = {};
          api_.closeBlob(closing, &blob);
          // This is tested before readFailed, because stopping after a partial segment leaves
          // isc_segment in the status, which looks like a failed read.
          if (tooLong) {
            *error = "a value of column " + ColumnName(var) + " is longer than " +
                     std::to_string(kMaxBlobBytes) + " bytes";
            return false;
          }
          if (readFailed) {
            *error = "cannot read a BLOB: " + why;
            return false;
          }
          // A text BLOB holds its character set where other columns keep the
          // scale; a binary one has no encoding at all.
          value.inCodePage = var.sqlsubtype != 1 || IsRawCharacterSet(var.sqlscale);
          break;
        }
        default:
          *error = "column " + ColumnName(var) + " has a data type that fbe cannot export (code " +
                   std::to_string(var.sqltype & ~1) + ")";
          return false;
      }
    }
    // A callback that stops early is not an error, so the result is true, as at the end of the
    // rows.
    if (!onRow(values)) return true;
  }
}

}  // namespace tsb::fbe
