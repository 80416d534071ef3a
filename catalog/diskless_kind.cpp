// The table of the five diskless systems.
#include "catalog/diskless_kind.h"

#include <string_view>

#include "catalog/cloud_reader.h"
#include "catalog/detection.h"
#include "catalog/eyoo_reader.h"
#include "catalog/game_store.h"
#include "catalog/icafe8_reader.h"
#include "catalog/nds_reader.h"
#include "catalog/wz_reader.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tsb {

namespace {

ReadResult ReadNds(DetectionContext& context, const std::u16string& catalogPath) {
  // The hot ids come from the menu archive in the same folder; the catalogue
  // decides the outcome.
  GetHotGames_NDS(context.store, context.logger, ParentPath(catalogPath));
  return GetGameList_NDS(context.store, context.logger, catalogPath);
}

ReadResult ReadIcafe8(DetectionContext& context, const std::u16string& catalogPath) {
  return GetGameList_ICAFE8(context.store, context.logger, catalogPath);
}

ReadResult ReadCloud(DetectionContext& context, const std::u16string& catalogPath) {
  return GetGameList_CLOUD(context.store, context.logger, catalogPath, context.options.cloudMask);
}

ReadResult ReadEyoo(DetectionContext& context, const std::u16string& catalogPath) {
  // Icon requests later find the games' icons in the library; a missing
  // library does not keep the games from being read.
  context.eyooIcons.LoadIconsLib_EYOO(ParentPath(catalogPath));
  return GetGameList_EYOO(context.store, context.logger, catalogPath);
}

ReadResult ReadWz(DetectionContext& context, const std::u16string& catalogPath) {
  return GetGameList_WZ(context.store, context.logger, context.hostDir, catalogPath,
                        context.exportTool);
}

constexpr KindTraits kKinds[] = {
    {
        .kind = DisklessKind::kNds,
        .text = "nds",
        .detection = {.programs = {u"GameMenu64.exe"},
                      .besideProgram = u"config\\gameinfo.dat",
                      .read = ReadNds},
        .hotSource = HotListSource::kCatalogue,
        .hotList = &HotGameLists::nds,
        .hotServedEmpty = false,
        .iconSource = IconSource::kVendorFolder,
        .iconFolder = u"xicons\\gameicon",
        .urlRule = IconUrlRule::kPluginPath,
    },
    {
        .kind = DisklessKind::kIcafe8,
        .text = "icafe8",
        .detection = {.programs = {u"BarClientView.exe", u"BarClientSafeCenter.exe"},
                      .besideProgram = u"data\\PkgMenuList.dat",
                      .fallbackFile = u"B:\\NBMSClient\\data\\PkgMenuList.dat",
                      .fallbackProgram = u"B:\\NBMSClient\\BarClientView.exe",
                      .fallbackNeedsProcess = true,
                      .read = ReadIcafe8},
        .hotSource = HotListSource::kIcafe8Web,
        .hotList = nullptr,
        .hotServedEmpty = false,
        .iconSource = IconSource::kIcafe8,
        .iconFolder = u"",
        .urlRule = IconUrlRule::kIcafe8Numeric,
    },
    {
        .kind = DisklessKind::kCloud,
        .text = "cloud",
        .detection = {.programs = {u"lwmenu64.exe"},
                      .besideProgram = u"config\\kgame.dat",
                      .fallbackFile = u"B:\\lwclient64\\config\\kgame.dat",
                      .fallbackProgram = u"B:\\lwclient64\\lwclient64.exe",
                      .read = ReadCloud},
        .hotSource = HotListSource::kCloudWeb,
        .hotList = nullptr,
        .hotServedEmpty = false,
        .iconSource = IconSource::kVendorFolder,
        .iconFolder = u"gameicon\\Icon",
        .urlRule = IconUrlRule::kPluginPath,
    },
    {
        .kind = DisklessKind::kEyoo,
        .text = "eyoo",
        .detection = {.programs = {u"eyoocore.exe"},
                      .besideProgram = u"STdataEx.dat",
                      .read = ReadEyoo},
        .hotSource = HotListSource::kCatalogue,
        .hotList = &HotGameLists::eyoo,
        .hotServedEmpty = false,
        .iconSource = IconSource::kEyooLibrary,
        .iconFolder = u"",
        .urlRule = IconUrlRule::kPluginPath,
    },
    {
        .kind = DisklessKind::kWz,
        .text = "wz",
        .detection = {.programs = {u"GM"},
                      .substring = true,
                      .besideProgram = u"gmdb.fdb",
                      .fallbackFile = u"G:\\HxDClient\\gmdb.fdb",
                      .fallbackProgram = u"G:\\HxDClient\\GM00505.exe",
                      .read = ReadWz},
        .hotSource = HotListSource::kCatalogue,
        .hotList = &HotGameLists::wz,
        // The "wz" list is served even when empty.
        .hotServedEmpty = true,
        .iconSource = IconSource::kWz,
        .iconFolder = u"",
        .urlRule = IconUrlRule::kPluginPath,
    },
};

static_assert(std::size(kKinds) == kDisklessKindCount);

// Evaluated at compile time. If the cloud and eyoo rows were swapped, index 2 would hold kind 3,
// the result would be false and the build would stop.
constexpr bool RowsInKindOrder() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(RowsInKindOrder(), "the rows are indexed by their kind");

}  // namespace

// The span views the static table, so it stays valid for the whole run and callers may keep
// references to its rows.
std::span<const KindTraits> AllKinds() {
  return kKinds;
}

// `kind` must be one of the enumerators, since the index is not range-checked.
const KindTraits& TraitsOf(DisklessKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

// Ignores ASCII case, unlike KindOfText. The empty check must come first because text[0] is read
// next. Setting bit 0x20 turns 'N' (0x4E) into 'n' (0x6E); it also alters some non-letters, but
// the full comparison still decides.
std::optional<DisklessKind> ParseKind(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The kinds' texts are lower case; only the rows that begin with the same
  // letter are compared in full.
  const char letter = static_cast<char>(text[0] | 0x20);
  for (const KindTraits& row : kKinds) {
    if (row.text[0] == letter && EqualsIgnoreAsciiCase(text, row.text)) return row.kind;
  }
  return std::nullopt;
}

}  // namespace tsb
