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
void SearchBesideProgram(DetectionContext& context, const char* kind, std::u16string_view program,
                         bool substring, std::u16string_view relativeFile, Search& search) {
  DetectionObserver* observer = context.observer;
  if (observer != nullptr) observer->OnProgramSearch(kind, program, substring);
  FindProcess(
      program,
      [&](std::uint32_t, const char16_t* programPath) {
        search.processSeen = true;
        std::u16string_view path = programPath != nullptr ? programPath : u"";
        std::u16string candidate = JoinPath(ParentPath(path), relativeFile);
        const bool exists = PathExists(candidate);
        if (observer != nullptr) observer->OnProcess(kind, path, candidate, exists);
        if (!exists) return false;
        search.catalogPath = std::move(candidate);
        context.store.SetProgramPath(kind, path);
        return true;
      },
      substring);
}

// The fallback step: true when `file` exists, which then makes `program`
// the kind's program path.
bool UseFallback(DetectionContext& context, const char* kind, std::u16string_view file,
                 std::u16string_view program, Search& search) {
  search.catalogPath = file;
  const bool exists = PathExists(search.catalogPath);
  if (context.observer != nullptr) {
    context.observer->OnFallback(kind, file, program,
                                 exists ? FallbackCheck::kPresent : FallbackCheck::kAbsent);
  }
  if (!exists) return false;
  context.store.SetProgramPath(kind, program);
  return true;
}

// Asks the observer, if any, whether the reader may run on the file found.
bool MayRead(DetectionContext& context, const char* kind, std::u16string_view catalogPath) {
  return context.observer == nullptr || context.observer->BeforeReader(kind, catalogPath);
}

// Passes the reader's result on, telling the observer.
bool Report(DetectionContext& context, const char* kind, bool ok) {
  if (context.observer != nullptr) context.observer->AfterReader(kind, ok);
  return ok;
}

}  // namespace

bool UpdateGameList_NDS(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context, kKindNds, u"GameMenu64.exe", false, u"config\\gameinfo.dat",
                      search);
  if (search.catalogPath.empty() || !MayRead(context, kKindNds, search.catalogPath)) return false;
  // The hot ids come from the menu archive in the same folder; the catalogue
  // decides the outcome.
  GetHotGames_NDS(context.store, context.logger, ParentPath(search.catalogPath));
  return Report(context, kKindNds, GetGameList_NDS(context.store, search.catalogPath));
}

bool UpdateGameList_ICAFE8(DetectionContext& context) {
  static constexpr std::u16string_view kRelative = u"data\\PkgMenuList.dat";
  static constexpr std::u16string_view kFallbackFile = u"B:\\NBMSClient\\data\\PkgMenuList.dat";
  static constexpr std::u16string_view kFallbackProgram = u"B:\\NBMSClient\\BarClientView.exe";
  Search search;
  SearchBesideProgram(context, kKindIcafe8, u"BarClientView.exe", false, kRelative, search);
  if (search.catalogPath.empty()) {
    SearchBesideProgram(context, kKindIcafe8, u"BarClientSafeCenter.exe", false, kRelative,
                        search);
  }
  if (search.catalogPath.empty()) {
    // The fixed install path counts only while the client is running.
    if (!search.processSeen) {
      if (context.observer != nullptr) {
        context.observer->OnFallback(kKindIcafe8, kFallbackFile, kFallbackProgram,
                                     FallbackCheck::kNotTried);
      }
      return false;
    }
    if (!UseFallback(context, kKindIcafe8, kFallbackFile, kFallbackProgram, search)) return false;
  }
  if (!MayRead(context, kKindIcafe8, search.catalogPath)) return false;
  return Report(context, kKindIcafe8, GetGameList_ICAFE8(context.store, search.catalogPath));
}

bool UpdateGameList_CLOUD(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context, kKindCloud, u"lwmenu64.exe", false, u"config\\kgame.dat", search);
  if (search.catalogPath.empty() &&
      !UseFallback(context, kKindCloud, u"B:\\lwclient64\\config\\kgame.dat",
                   u"B:\\lwclient64\\lwclient64.exe", search)) {
    return false;
  }
  if (!MayRead(context, kKindCloud, search.catalogPath)) return false;
  return Report(context, kKindCloud,
                GetGameList_CLOUD(context.store, context.logger, search.catalogPath,
                                  context.options.cloudMask));
}

bool UpdateGameList_EYOO(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context, kKindEyoo, u"eyoocore.exe", false, u"STdataEx.dat", search);
  if (search.catalogPath.empty() || !MayRead(context, kKindEyoo, search.catalogPath)) return false;
  // Icon requests later find the games' icons in the library; a missing
  // library does not keep the games from being read.
  context.eyooIcons.LoadIconsLib_EYOO(ParentPath(search.catalogPath));
  return Report(context, kKindEyoo,
                GetGameList_EYOO(context.store, context.logger, search.catalogPath));
}

bool UpdateGameList_WZ(DetectionContext& context) {
  Search search;
  SearchBesideProgram(context, kKindWz, u"GM", true, u"gmdb.fdb", search);
  if (search.catalogPath.empty() &&
      !UseFallback(context, kKindWz, u"G:\\HxDClient\\gmdb.fdb", u"G:\\HxDClient\\GM00505.exe",
                   search)) {
    return false;
  }
  if (!MayRead(context, kKindWz, search.catalogPath)) return false;
  return Report(context, kKindWz,
                GetGameList_WZ(context.store, context.logger, context.hostDir, search.catalogPath));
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
