// Finds the installed diskless system and runs its reader.
#include "catalog/detection.h"

#include <string>

#include "catalog/cloud_reader.h"
#include "catalog/eyoo_reader.h"
#include "catalog/icafe8_reader.h"
#include "catalog/nds_reader.h"
#include "catalog/wz_reader.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"

namespace tsb {

namespace {

// What one detection operation's process callback finds.
struct Search {
  std::u16string catalogPath;
  bool processSeen = false;
};

// Walks the processes named `program` and stops at the first whose folder
// holds `relativeFile`, keeping that file's path and storing the program's
// path for `kind`.
void SearchBesideProgram(GameStore& store, const char* kind, std::u16string_view program,
                         bool substring, std::u16string_view relativeFile, Search& search) {
  FindProcess(
      program,
      [&](std::uint32_t, const char16_t* programPath) {
        search.processSeen = true;
        std::u16string_view path = programPath != nullptr ? programPath : u"";
        std::u16string candidate = JoinPath(ParentPath(path), relativeFile);
        if (!PathExists(candidate)) return false;
        search.catalogPath = std::move(candidate);
        store.SetProgramPath(kind, path);
        return true;
      },
      substring);
}

// The fallback step: true when `file` exists, which then makes `program`
// the kind's program path.
bool UseFallback(GameStore& store, const char* kind, std::u16string_view file,
                 std::u16string_view program, Search& search) {
  search.catalogPath = file;
  if (!PathExists(search.catalogPath)) return false;
  store.SetProgramPath(kind, program);
  return true;
}

}  // namespace

bool UpdateGameList_NDS(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context.store, kKindNds, u"GameMenu64.exe", false, u"config\\gameinfo.dat",
                      search);
  if (search.catalogPath.empty()) return false;
  // The hot ids come from the menu archive in the same folder; the catalogue
  // decides the outcome.
  GetHotGames_NDS(context.store, context.logger, ParentPath(search.catalogPath));
  return GetGameList_NDS(context.store, search.catalogPath);
}

bool UpdateGameList_ICAFE8(DetectionContext& context) {
  static constexpr std::u16string_view kRelative = u"data\\PkgMenuList.dat";
  Search search;
  SearchBesideProgram(context.store, kKindIcafe8, u"BarClientView.exe", false, kRelative, search);
  if (search.catalogPath.empty()) {
    SearchBesideProgram(context.store, kKindIcafe8, u"BarClientSafeCenter.exe", false, kRelative,
                        search);
  }
  if (!search.catalogPath.empty()) return GetGameList_ICAFE8(context.store, search.catalogPath);
  // The fixed install path counts only while the client is running.
  if (!search.processSeen ||
      !UseFallback(context.store, kKindIcafe8, u"B:\\NBMSClient\\data\\PkgMenuList.dat",
                   u"B:\\NBMSClient\\BarClientView.exe", search)) {
    return false;
  }
  return GetGameList_ICAFE8(context.store, search.catalogPath);
}

bool UpdateGameList_CLOUD(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context.store, kKindCloud, u"lwmenu64.exe", false, u"config\\kgame.dat",
                      search);
  if (search.catalogPath.empty() &&
      !UseFallback(context.store, kKindCloud, u"B:\\lwclient64\\config\\kgame.dat",
                   u"B:\\lwclient64\\lwclient64.exe", search)) {
    return false;
  }
  return GetGameList_CLOUD(context.store, context.logger, search.catalogPath,
                           context.options.cloudMask);
}

bool UpdateGameList_EYOO(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context.store, kKindEyoo, u"eyoocore.exe", false, u"STdataEx.dat", search);
  if (search.catalogPath.empty()) return false;
  // Icon requests later find the games' icons in the library; a missing
  // library does not keep the games from being read.
  context.eyooIcons.LoadIconsLib_EYOO(ParentPath(search.catalogPath));
  return GetGameList_EYOO(context.store, search.catalogPath);
}

bool UpdateGameList_WZ(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context.store, kKindWz, u"GM", true, u"gmdb.fdb", search);
  if (search.catalogPath.empty() && !UseFallback(context.store, kKindWz, u"G:\\HxDClient\\gmdb.fdb",
                                                 u"G:\\HxDClient\\GM00505.exe", search)) {
    return false;
  }
  return GetGameList_WZ(context.store, context.logger, context.hostDir, search.catalogPath);
}

const char* RunDetectionChain(DetectionContext& context) {
  struct Step {
    bool (*detect)(DetectionContext&);
    const char* kind;
  };
  static constexpr Step kChain[] = {
      {UpdateGameList_NDS, kKindNds},     {UpdateGameList_ICAFE8, kKindIcafe8},
      {UpdateGameList_CLOUD, kKindCloud}, {UpdateGameList_EYOO, kKindEyoo},
      {UpdateGameList_WZ, kKindWz},
  };
  for (const Step& step : kChain) {
    if (step.detect(context)) return step.kind;
  }
  return nullptr;
}

}  // namespace tsb
