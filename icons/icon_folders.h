// The folders that icon files are read from, made once for a settled
// catalogue.
//
// Each kind's icon files lie in one folder (the vendor's icon folder, the
// "icafe8" cache folder) whose path is derived from the kind's client
// program path or the cache root. Once the kind is settled those never
// change, so the folders are made once, in the form the file layer opens
// directly, and every later request only appends its game's file name.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/diskless_kind.h"
#include "catalog/game_store.h"
#include "platform/files.h"

namespace tsb {

/// The folders of one kind's icon files.
struct KindIconFolders {
  KindIconFolders(const GameStore& store, const KindTraits& kind, std::u16string_view cacheRoot);

  /// The vendor's ready icon files: under the program's grandparent for the
  /// vendor-folder kinds and "icafe8", the "Icon48" folder beside the
  /// program for "wz"; none (an empty path) for "eyoo", whose icons are in
  /// its library.
  FileFolder ready;
  /// "icafe8" only: its extracted icons, under the cache root.
  std::optional<FileFolder> cache;

  /// Removes the temporary files that a host ended in the middle of
  /// writing an extracted icon left in the folder this kind writes its
  /// extracted icons to (the cache folder of "icafe8", the "Icon48" folder
  /// of "wz"), once for the life of this object and before its first write.
  /// Only files of the temporary names of the file layer that are older
  /// than kStaleTemporaryFileSeconds go.
  void TidyBeforeFirstWrite() const;

 private:
  /// The folder extracted icons are written to; empty for the kinds that
  /// write none.
  std::u16string writtenFolder_;
  mutable std::once_flag tidied_;
};

/// How old a temporary icon file must be before it counts as left behind:
/// a write in progress takes milliseconds.
inline constexpr std::int64_t kStaleTemporaryFileSeconds = 300;

/// Every kind's icon folders, made on first use for one store and one cache
/// root and kept until the object goes. A few hundred bytes a kind, whatever
/// the size of the catalogue.
class IconFolders {
 public:
  IconFolders() = default;
  IconFolders(const IconFolders&) = delete;
  IconFolders& operator=(const IconFolders&) = delete;

  /// The folders of `kind`. The first call makes them for every kind from
  /// `store` and `cacheRoot`, which must no longer change (the store's kind
  /// is settled); later calls give the same folders, whatever they pass.
  const KindIconFolders& Of(DisklessKind kind, const GameStore& store,
                            std::u16string_view cacheRoot);

 private:
  std::once_flag made_;
  std::optional<KindIconFolders> kinds_[kDisklessKindCount];
};

}  // namespace tsb
