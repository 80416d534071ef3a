// Firebird fixture databases.
#include "tests/support/firebird_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "tools/fbe/fbe_settings.h"
#include "tools/fbe/firebird_database.h"
#include "tools/fbe/sql_literal.h"

namespace tsb::test {

void UseTestLockFolder() {
  static std::once_flag once;
  // The variable is set once per process, and it stays as it was when the folder has no native
  // name.
  std::call_once(once, [] {
    const std::u16string folder = JoinPath(TempFolder(), u"tsb-test-firebird-lock");
    CreateDirectories(folder);
    if (auto native = ToNativeFileName(folder)) {
      SetEnvironmentValue("FIREBIRD_LOCK", native->c_str());
    }
  });
}

const fbe::FirebirdApi* TestFirebirdApi(std::string* error) {
  static std::once_flag once;
  static std::unique_ptr<fbe::FirebirdApi> api;
  static std::string reason;
  std::call_once(once, [] {
    // Must come before the load, so that the engine finds FIREBIRD_LOCK already set when it
    // starts.
    UseTestLockFolder();
    api = fbe::FirebirdApi::Load({fbe::ClientLibraryFileName()}, &reason);
  });
  // The first load's outcome is kept: after a failure, later calls do not retry but report the
  // same stored reason.
  if (!api && error != nullptr) *error = reason;
  return api.get();
}

bool WriteFirebirdDatabase(std::u16string_view path, const std::vector<std::string>& statements) {
  std::string error;
  const fbe::FirebirdApi* api = TestFirebirdApi(&error);
  if (api == nullptr) {
    ADD_FAILURE() << error;
    return false;
  }
  const auto fileName = ToNativeFileName(path);
  if (!fileName) {
    ADD_FAILURE() << "no file name for the database";
    return false;
  }
  // The result is not checked, so a path with no old file simply goes on to Create.
  RemoveFile(path);
  CreateDirectories(ParentPath(path));
  std::unique_ptr<fbe::Database> database =
      fbe::Database::Create(*api, *fileName, fbe::kDefaultProviders, "UTF8", &error);
  if (!database) {
    ADD_FAILURE() << error;
    return false;
  }
  for (const std::string& statement : statements) {
    // Firebird lets a table be used only after its CREATE TABLE is committed, so an INSERT that
    // follows depends on this commit. On failure, the statements already committed stay in the
    // file.
    if (!database->Execute(statement, &error) || !database->Commit(&error)) {
      // Cut to 200 bytes, since statements with long literals would flood the test output.
      ADD_FAILURE() << error << " in: " << statement.substr(0, 200);
      return false;
    }
  }
  return true;
}

std::string SqlText(std::string_view utf8) {
  return fbe::SqlStringLiteral(utf8);
}

std::string SqlBytes(std::string_view bytes) {
  return fbe::SqlBinaryLiteral(bytes);
}

}  // namespace tsb::test
