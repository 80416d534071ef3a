// One attachment to a database file through Firebird's embedded engine: a
// transaction, queries whose rows come back as text, and the statements that
// the test fixtures use to build databases.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/fbe/firebird_api.h"

namespace tsb::fbe {

/// A column value of one row. Numbers, dates and times are already text;
/// character data are the bytes the engine gave, to be recoded.
struct FieldValue {
  bool null = true;
  /// True for bytes of character set NONE or OCTETS (or a binary BLOB), which
  /// carry no declared encoding; false for text the engine gave as UTF-8.
  bool inCodePage = false;
  std::string bytes;
};

/// Called with each row in the order the engine gives them; returning false
/// stops the query (with no error).
using RowCallback = std::function<bool(const std::vector<FieldValue>& row)>;

/// The longest BLOB value read; a longer one fails the query.
inline constexpr std::size_t kMaxBlobBytes = 1 << 20;

class Database {
 public:
  enum class Access { kReadOnly, kReadWrite };

  /// Attaches to the database file `fileName` (UTF-8, absolute) with the
  /// embedded engine only (the providers named by `providers`, e.g.
  /// "Engine12"), user SYSDBA, the UTF-8 connection character set and no
  /// database triggers, and starts one transaction of the given access.
  /// Returns null with the engine's reason in `*error` on failure; a file of
  /// an on-disk structure the engine does not open gets a hint saying so.
  static std::unique_ptr<Database> Open(const FirebirdApi& api, const std::string& fileName,
                                        const std::string& providers, Access access,
                                        std::string* error);

  /// Creates the database file `fileName` with the given default character
  /// set and page size, then opens it read-write.
  static std::unique_ptr<Database> Create(const FirebirdApi& api, const std::string& fileName,
                                          const std::string& providers,
                                          const std::string& characterSet, std::string* error);

  /// Rolls back the transaction (a read-only one has nothing to keep) and
  /// detaches.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Runs the select `sql` and hands each row to `onRow`. False with a
  /// one-line reason in `*error` when it cannot be prepared or run, a value
  /// has a type the export cannot write, or a BLOB is longer than
  /// kMaxBlobBytes.
  bool Query(const std::string& sql, const RowCallback& onRow, std::string* error);

  /// Runs one statement without a result (DDL, DML) in the transaction.
  bool Execute(const std::string& sql, std::string* error);

  /// Commits the transaction and starts a new one of the same access.
  bool Commit(std::string* error);

 private:
  Database(const FirebirdApi& api, Access access) : api_(api), access_(access) {}
  bool StartTransaction(std::string* error);
  bool Fail(const char* what, const ISC_STATUS* status, std::string* error) const;

  const FirebirdApi& api_;
  Access access_;
  isc_db_handle database_ = 0;
  isc_tr_handle transaction_ = 0;
};

}  // namespace tsb::fbe
