// The vendor database of a demo "wz" cafe: a real Firebird file written with
// the embedded engine, which the real export tool then reads.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tsb::demo {

/// One game of the demo database.
struct WzDemoGame {
  const char* id;
  const char* name;        ///< with the vendor's "@<number>" suffix on one game
  const char16_t* path;    ///< the game's folder; stored as GBK bytes
  const char* group;
  const char* exe;         ///< the program in the folder, whose icon the plug-in extracts
  const char* iconFile;    ///< APP_RESERVE_2: an icon file under the folder, or null
};

/// The games that WriteWzDemoDatabase writes, in the table's order.
std::span<const WzDemoGame> WzDemoGames();

/// Writes the demo's "gmdb.fdb" at `path` (wide Windows path; an existing
/// file is replaced): the table of WzDemoGames, Chinese names among them,
/// one text column in GBK bytes as the vendor keeps them, and a settings
/// table the tool must pass over. False with a one-line reason in `*error` when the
/// machine has no Firebird client library or the engine fails.
bool WriteWzDemoDatabase(std::u16string_view path, std::string* error);

}  // namespace tsb::demo
