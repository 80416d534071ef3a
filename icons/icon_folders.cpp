// The folders that icon files are read from, made once for a settled
// catalogue.
#include "icons/icon_folders.h"

#include "platform/path.h"

namespace tsb {

namespace {

// The icafe8 vendor's image folder below the folder that holds the client
// program's folder.
constexpr std::u16string_view kIcafe8IconFolder = u"BCData\\15113\\IcoResource\\Resource";
// The "icafe8" cache folder under CacheRoot.
constexpr std::u16string_view kCacheFolder = u"$web\\appicon";

std::u16string ReadyFolderPath(const GameStore& store, const KindTraits& kind) {
  switch (kind.iconSource) {
    case IconSource::kVendorFolder:
      return JoinPath(ParentPath(ParentPath(store.ProgramPath(kind.kind))), kind.iconFolder);
    case IconSource::kIcafe8:
      return JoinPath(ParentPath(ParentPath(store.ProgramPath(kind.kind))), kIcafe8IconFolder);
    case IconSource::kWz:
      return JoinPath(ParentPath(store.ProgramPath(kind.kind)), u"Icon48");
    case IconSource::kEyooLibrary:
      break;
  }
  return {};
}

}  // namespace

KindIconFolders::KindIconFolders(const GameStore& store, const KindTraits& kind,
                                 std::u16string_view cacheRoot)
    : ready(ReadyFolderPath(store, kind)) {
  if (kind.iconSource == IconSource::kIcafe8) {
    writtenFolder_ = JoinPath(cacheRoot, kCacheFolder);
    cache.emplace(writtenFolder_);
  } else if (kind.iconSource == IconSource::kWz) {
    writtenFolder_ = ReadyFolderPath(store, kind);
  }
}

void KindIconFolders::TidyBeforeFirstWrite() const {
  if (writtenFolder_.empty()) return;
  std::call_once(tidied_,
                 [this] { RemoveStaleTemporaryFiles(writtenFolder_, kStaleTemporaryFileSeconds); });
}

const KindIconFolders& IconFolders::Of(DisklessKind kind, const GameStore& store,
                                       std::u16string_view cacheRoot) {
  std::call_once(made_, [&] {
    for (const KindTraits& traits : AllKinds()) {
      kinds_[static_cast<std::size_t>(traits.kind)].emplace(store, traits, cacheRoot);
    }
  });
  return *kinds_[static_cast<std::size_t>(kind)];
}

}  // namespace tsb
