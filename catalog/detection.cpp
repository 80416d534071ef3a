// Finds the installed diskless system and runs its reader.
#include "catalog/detection.h"

#include <string>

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
// holds the kind's catalogue file, keeping that file's path and storing the
// program's path for the kind.
void SearchBesideProgram(DetectionContext& context, const KindTraits& kind,
                         std::u16string_view program, Search& search) {
  const DetectionRule& rule = kind.detection;
  DetectionObserver* observer = context.observer;
  if (observer != nullptr) observer->OnProgramSearch(kind.kind, program, rule.substring);
  const auto atProcess = [&](std::uint32_t, const char16_t* programPath) {
    search.processSeen = true;
    std::u16string_view path = programPath != nullptr ? programPath : u"";
    std::u16string candidate = JoinPath(ParentPath(path), rule.besideProgram);
    const bool exists = PathExists(candidate);
    if (observer != nullptr) observer->OnProcess(kind.kind, path, candidate, exists);
    if (!exists) return false;
    search.catalogPath = std::move(candidate);
    context.store.SetProgramPath(kind.kind, path);
    return true;
  };
  context.processes->Find(program, atProcess, rule.substring);
}

// The fallback step: true when the kind's fixed install file exists, which
// then makes the fixed program path the kind's program path.
bool UseFallback(DetectionContext& context, const KindTraits& kind, Search& search) {
  const DetectionRule& rule = kind.detection;
  if (rule.fallbackFile.empty()) return false;
  if (rule.fallbackNeedsProcess && !search.processSeen) {
    if (context.observer != nullptr) {
      context.observer->OnFallback(kind.kind, rule.fallbackFile, rule.fallbackProgram,
                                   FallbackCheck::kNotTried);
    }
    return false;
  }
  search.catalogPath = rule.fallbackFile;
  const bool exists = PathExists(search.catalogPath);
  if (context.observer != nullptr) {
    context.observer->OnFallback(kind.kind, rule.fallbackFile, rule.fallbackProgram,
                                 exists ? FallbackCheck::kPresent : FallbackCheck::kAbsent);
  }
  if (!exists) return false;
  context.store.SetProgramPath(kind.kind, rule.fallbackProgram);
  return true;
}

// Runs `run` on a context that names a process list: the caller's, or one
// read now. A list that cannot be read holds no process, so every search
// finds nothing, as a walk that fails would.
template <typename Run>
bool WithProcessList(DetectionContext& context, Run&& run) {
  if (context.processes != nullptr) return run(context);
  ProcessList processes;
  processes.Take();
  DetectionContext withList = context;
  withList.processes = &processes;
  return run(withList);
}

// The kind's reader on the file, after recording the file and its stamp.
ReadResult RunReader(DetectionContext& context, const KindTraits& kind,
                     const std::u16string& catalogPath) {
  if (context.source != nullptr) {
    context.source->path = catalogPath;
    context.source->stamped = GetFileStamp(catalogPath, context.source->stamp);
  }
  return kind.detection.read(context, catalogPath);
}

// Detect on a context that names a process list.
bool DetectIn(DetectionContext& context, const KindTraits& kind) {
  const DetectionRule& rule = kind.detection;
  Search search;
  for (std::u16string_view program : rule.programs) {
    if (program.empty() || !search.catalogPath.empty()) break;
    SearchBesideProgram(context, kind, program, search);
  }
  if (search.catalogPath.empty() && !UseFallback(context, kind, search)) return false;
  if (context.observer != nullptr &&
      !context.observer->BeforeReader(kind.kind, search.catalogPath)) {
    return false;
  }
  const ReadResult result = RunReader(context, kind, search.catalogPath);
  if (context.observer != nullptr) {
    context.observer->AfterReader(kind.kind, result.ok());
    context.observer->OnReadResult(kind.kind, result);
  }
  return result.ok();
}

}  // namespace

ReadResult ReadCatalogue(DetectionContext& context, DisklessKind kind,
                         std::u16string_view catalogPath) {
  return RunReader(context, TraitsOf(kind), std::u16string(catalogPath));
}

bool Detect(DetectionContext& context, DisklessKind kind) {
  return WithProcessList(
      context, [&](DetectionContext& withList) { return DetectIn(withList, TraitsOf(kind)); });
}

std::optional<DisklessKind> RunDetectionChain(DetectionContext& context) {
  std::optional<DisklessKind> found;
  // One process list serves the whole round.
  WithProcessList(context, [&](DetectionContext& withList) {
    for (const KindTraits& kind : AllKinds()) {
      if (DetectIn(withList, kind)) {
        found = kind.kind;
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace tsb
