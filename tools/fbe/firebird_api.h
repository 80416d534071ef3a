// The entry points of Firebird's classic C API, taken at run time from
// whichever client library the machine has (fbclient.dll, libfbclient.so.2),
// so one tool works with the engine a cafe machine carries.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/library.h"

namespace tsb::fbe {

/// The loaded client library and the functions the export uses.
class FirebirdApi {
 public:
  /// Tries each candidate in order: a full path is loaded as it is, a bare
  /// file name from the system's own library folders. Returns the first
  /// library that loads and has every entry point; null otherwise, with
  /// `*error` naming every candidate and why it failed, on one line.
  static std::unique_ptr<FirebirdApi> Load(const std::vector<std::u16string>& candidates,
                                           std::string* error);

  /// The path or name the library was loaded from.
  const std::u16string& source() const { return source_; }

  decltype(&::isc_attach_database) attachDatabase = nullptr;
  decltype(&::isc_create_database) createDatabase = nullptr;
  decltype(&::isc_detach_database) detachDatabase = nullptr;
  decltype(&::isc_start_transaction) startTransaction = nullptr;
  decltype(&::isc_commit_transaction) commitTransaction = nullptr;
  decltype(&::isc_rollback_transaction) rollbackTransaction = nullptr;
  decltype(&::isc_dsql_allocate_statement) allocateStatement = nullptr;
  decltype(&::isc_dsql_prepare) prepare = nullptr;
  decltype(&::isc_dsql_describe) describe = nullptr;
  decltype(&::isc_dsql_execute) execute = nullptr;
  decltype(&::isc_dsql_execute_immediate) executeImmediate = nullptr;
  decltype(&::isc_dsql_fetch) fetch = nullptr;
  decltype(&::isc_dsql_free_statement) freeStatement = nullptr;
  decltype(&::isc_open_blob2) openBlob = nullptr;
  decltype(&::isc_get_segment) getSegment = nullptr;
  decltype(&::isc_close_blob) closeBlob = nullptr;
  decltype(&::fb_interpret) interpret = nullptr;

  /// The messages of a failed call's status vector on one line, separated
  /// by "; ".
  std::string Messages(const ISC_STATUS* status) const;

 private:
  FirebirdApi() = default;
  bool Resolve(std::string* missing);

  std::unique_ptr<LoadedLibrary> library_;
  std::u16string source_;
};

/// The client library's file name on this system, as the engine installs
/// it: fbclient.dll on Windows, libfbclient.so.2 elsewhere.
std::u16string ClientLibraryFileName();

/// True when a call's status vector reports an error.
inline bool Failed(const ISC_STATUS* status) {
  return status[0] == 1 && status[1] != 0;
}

/// True when the status vector holds the error code `code` anywhere.
bool HasErrorCode(const ISC_STATUS* status, ISC_STATUS code);

}  // namespace tsb::fbe
