// The vendor database of a demo "wz" cafe: a real Firebird file written with
// the embedded engine, which the real export tool then reads.
#pragma once

#include <string>
#include <string_view>

namespace tsb::demo {

/// Writes the demo's "gmdb.fdb" at `path` (wide Windows path; an existing
/// file is replaced): a table of a few games with Chinese names, one text
/// column in GBK bytes as the vendor keeps them, and a settings table the
/// tool must pass over. False with a one-line reason in `*error` when the
/// machine has no Firebird client library or the engine fails.
bool WriteWzDemoDatabase(std::u16string_view path, std::string* error);

}  // namespace tsb::demo
