// Finds the installed diskless system and runs its reader.
//
// One operation per system: look for the vendor's client program among the
// running processes (or at the vendor's fixed install path), find the
// catalogue file beside it, record the program path in the store, and read
// the catalogue. The chain runs them in the order nds, icafe8, cloud, eyoo,
// wz and stops at the first that succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/diskless_kind.h"
#include "catalog/eyoo_icon_library.h"
#include "catalog/game_store.h"
#include "catalog/read_result.h"
#include "log/logger.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tsb {

class WzExportTool;

/// Settings of the catalogue readers.
struct CatalogOptions {
  /// The "cloud" catalogue's mask byte; when absent it is derived from the
  /// file's first byte (every file starts with a game entry, tag 10).
  std::optional<std::uint8_t> cloudMask;
};

/// How a fallback file was looked at.
enum class FallbackCheck {
  kPresent,   ///< the file exists; it becomes the catalogue file
  kAbsent,    ///< the file does not exist (or its check failed)
  kNotTried,  ///< the system's client program was not seen running
};

/// Told what a detection operation looks at, for a diagnosis of the machine.
/// Every call has a default that does nothing; the plug-in passes none, and
/// an observer that keeps the defaults changes nothing of what detection does.
class DetectionObserver {
 public:
  virtual ~DetectionObserver() = default;
  /// The process walk for `program` starts (by exact name, or as a
  /// case-insensitive part of the name when `substring`).
  virtual void OnProgramSearch(DisklessKind /*kind*/, std::u16string_view /*program*/,
                               bool /*substring*/) {}
  /// A matching process was seen; `candidate` is the catalogue file beside
  /// it and `exists` whether it is there.
  virtual void OnProcess(DisklessKind /*kind*/, std::u16string_view /*programPath*/,
                         std::u16string_view /*candidate*/, bool /*exists*/) {}
  /// The fixed install path of the system was (or was not) looked at.
  virtual void OnFallback(DisklessKind /*kind*/, std::u16string_view /*file*/,
                          std::u16string_view /*program*/, FallbackCheck /*check*/) {}
  /// The catalogue file was found; the reader is about to run on it. Returning
  /// false skips the reader (and its side steps), and the operation returns
  /// false.
  virtual bool BeforeReader(DisklessKind /*kind*/, std::u16string_view /*catalogPath*/) {
    return true;
  }
  /// The reader ran and gave `ok`.
  virtual void AfterReader(DisklessKind /*kind*/, bool /*ok*/) {}
  /// The reader's whole result, right after AfterReader: on failure why it
  /// failed (see ReadResult and DescribeReadFailure).
  virtual void OnReadResult(DisklessKind /*kind*/, const ReadResult& /*result*/) {}
};

/// The file a catalogue was read from, and its stamp taken right before the
/// read: a later stamp that differs tells that the file changed since.
struct CatalogueSource {
  std::u16string path;
  FileStamp stamp;
  bool stamped = false;  ///< false when the stamp could not be taken
};

/// What the detection operations read and fill.
struct DetectionContext {
  GameStore& store;
  EyooIconLibrary& eyooIcons;
  Logger& logger;
  std::u16string hostDir;  ///< the "wz" export tool lives in hostDir\tools
  CatalogOptions options;
  /// Told what the operations look at; nullptr (the plug-in) for none.
  DetectionObserver* observer = nullptr;
  /// The process list that the operations search; nullptr: each operation
  /// reads the system's list itself. The chain reads it once per round.
  const ProcessList* processes = nullptr;
  /// Runs the "wz" export one attempt at a time and keeps a tool that
  /// outlives its wait (WzExportTool); nullptr runs each attempt on its own
  /// and leaves such a tool running on its own.
  WzExportTool* exportTool = nullptr;
  /// When given, every reader run records here the file it reads and the
  /// file's stamp before the read; after a successful operation it names
  /// the file the catalogue came from.
  CatalogueSource* source = nullptr;
};

/// The detection operation of `kind` (its row's detection rule): looks for
/// the client program among the running processes, then at the fixed install
/// path, and runs the kind's reader on the catalogue file found. True when
/// the file was found and the reader succeeded.
bool Detect(DetectionContext& context, DisklessKind kind);

/// Runs the reader of `kind` on `catalogPath` as detection does once it has
/// found the file (side steps included, the observer not told), recording
/// the file and its stamp in `context.source` first. For reading a settled
/// kind's catalogue again after its file changed.
ReadResult ReadCatalogue(DetectionContext& context, DisklessKind kind,
                         std::u16string_view catalogPath);

/// Runs the operations in chain order, stopping at the first that returns
/// true. Returns that kind, or nullopt. Unless the context names a process
/// list, the system's list is read once, before the first operation, and
/// every operation searches that one. Does not set the store's current kind;
/// the caller does, once.
std::optional<DisklessKind> RunDetectionChain(DetectionContext& context);

}  // namespace tsb
