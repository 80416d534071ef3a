// Writes small Firebird databases for the tests, the benchmark and the demo
// of the "wz" export tool, with the embedded engine through the tool's own
// client layer (Debian's libfbclient2 and firebird3.0-server-core).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/fbe/firebird_api.h"

namespace tsb::test {

/// The folder this process and the programs it starts keep the engine's lock
/// files in (FIREBIRD_LOCK), set on first use; one folder for every test
/// process, so that engines in several processes coordinate.
void UseTestLockFolder();

/// The system's Firebird client library, loaded once; null (with the reason
/// in `*error` when given) when the machine has none.
const fbe::FirebirdApi* TestFirebirdApi(std::string* error = nullptr);

/// Creates the database file `path` (wide Windows path; an existing file is
/// replaced) with the default character set UTF8, then runs `statements` in
/// order, committing after each. Returns false, with a test failure naming
/// the statement, when anything fails.
bool WriteFirebirdDatabase(std::u16string_view path, const std::vector<std::string>& statements);

/// An SQL string literal of UTF-8 text: 'it''s'.
std::string SqlText(std::string_view utf8);

/// An SQL binary literal of raw bytes, x'C4E3', for NONE or OCTETS columns.
std::string SqlBytes(std::string_view bytes);

}  // namespace tsb::test
