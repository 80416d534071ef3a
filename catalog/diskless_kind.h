// The five diskless client systems and what sets each one apart.
//
// One row per system holds everything the rest of the plug-in needs to know
// about it: its key text, how detection finds its catalogue and which reader
// runs on it, where "/hot" takes its list from, how "/ico" finds a game's
// icon, and how the list's "ico" URL is formed. Code elsewhere looks a kind
// up here and acts on the row; it never compares kind texts itself, so a new
// system is a new row and its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/read_result.h"

namespace tsb {

struct DetectionContext;
struct HotGameLists;

/// A diskless client system, in the order of the detection chain.
enum class DisklessKind : std::uint8_t { kNds, kIcafe8, kCloud, kEyoo, kWz };
inline constexpr std::size_t kDisklessKindCount = 5;

/// Runs a system's reader (and its side steps) on the catalogue file that
/// detection found; returns the reader's result.
using CatalogReader = ReadResult (*)(DetectionContext& context, const std::u16string& catalogPath);

/// How detection finds a system's catalogue file.
struct DetectionRule {
  /// The client programs looked for, in order; the second is searched only
  /// when the first leaves no catalogue file. Unused slots are empty.
  std::u16string_view programs[2] = {};
  /// Match a program name as a case-insensitive part of the process's
  /// program file name instead of exactly.
  bool substring = false;
  /// The catalogue file relative to the client program's folder.
  std::u16string_view besideProgram = {};
  /// The fixed install path tried when no process gave the file; empty for
  /// none. It becomes the kind's program path when the file exists.
  std::u16string_view fallbackFile = {};
  std::u16string_view fallbackProgram = {};
  /// The fallback counts only when one of the programs was seen running.
  bool fallbackNeedsProcess = false;
  CatalogReader read = nullptr;
};

/// Where "/hot" takes a system's list from.
enum class HotListSource : std::uint8_t {
  kIcafe8Web,  ///< the icafe8 vendor's web service
  kCloudWeb,   ///< the cloud vendor's web service
  kCatalogue,  ///< the list the system's reader kept in the store
};

/// How "/ico" finds the icon of one game.
enum class IconSource : std::uint8_t {
  kVendorFolder,  ///< "<id>.ico" in a folder under the client program's grandparent
  kIcafe8,        ///< the vendor's image, the cache, then the program's shell icon
  kEyooLibrary,   ///< the image of the game's GUID in the eyoo icon library
  kWz,            ///< the record's icon file, the Icon48 folder, then the shell icon
};

/// How the game list's "ico" URL of a game is formed.
enum class IconUrlRule : std::uint8_t {
  kPluginPath,     ///< the plug-in's icon path with the kind and the id as text
  kIcafe8Numeric,  ///< by the id's number: vendor image, Steam capsule, or the plug-in path
};

/// Everything that sets one system apart.
struct KindTraits {
  DisklessKind kind;
  const char* text;  ///< its key, the "diskless" text of requests and answers
  DetectionRule detection;
  HotListSource hotSource;
  /// The store's list for kCatalogue; nullptr for a web source.
  std::vector<std::string> HotGameLists::*hotList;
  /// An empty catalogue list is served (as an empty list) instead of "not found".
  bool hotServedEmpty;
  IconSource iconSource;
  /// The folder of kVendorFolder, relative to the program's grandparent.
  std::u16string_view iconFolder;
  IconUrlRule urlRule;
};

/// Every system, in the order of the detection chain.
std::span<const KindTraits> AllKinds();

/// The row of `kind`.
const KindTraits& TraitsOf(DisklessKind kind);

/// The kind whose text equals `text`, ASCII letters compared without case
/// (a request's parameter); nullopt for none.
std::optional<DisklessKind> ParseKind(std::string_view text);

}  // namespace tsb
