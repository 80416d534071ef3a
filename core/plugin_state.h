// Everything the plug-in keeps for the life of the library, in one object.
//
// The plug-in owns one PluginState; tests build a fresh one each. Members are
// created in declaration order and destroyed in reverse, so the Logger,
// declared last, is shut down (its writer stopped, unwritten lines dropped)
// before the hot lists, the catalogue and the paths are freed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "catalog/detection.h"
#include "catalog/eyoo_icon_library.h"
#include "catalog/game_store.h"
#include "catalog/wz_reader.h"
#include "core/host_api.h"
#include "core/hot_answers.h"
#include "core/json.h"
#include "core/settings.h"
#include "icons/icon_folders.h"
#include "log/logger.h"
#include "online/hot_games.h"
#include "platform/process.h"
#include "platform/sync.h"

namespace tsb {

/// The wide paths fixed at start-up.
struct Paths {
  std::u16string hostDir;    ///< folder of the host's program
  std::u16string iniPath;    ///< hostDir joined with "Hearthlift.ini"
  std::u16string cacheRoot;  ///< the configured cache folder (or hostDir) joined with
                             ///< "Quillborndepot"
};

/// What start-up fixes for requests: the paths and the settings. Never
/// changed once published.
struct StartupValues {
  Paths paths;
  Settings settings;
};

/// The start-up values in effect. Each start-up publishes a whole new set by
/// one atomic pointer; a request reads the set it took, so a second
/// HearthliftInit never changes what a running request reads. Every set
/// published stays alive until the state is destroyed (the library
/// unloads), since a request may still hold an older one.
class PublishedStartup {
 public:
  PublishedStartup() : current_(&initial_) {}
  PublishedStartup(const PublishedStartup&) = delete;
  PublishedStartup& operator=(const PublishedStartup&) = delete;

  /// The set in effect; before the first start-up, empty paths and the
  /// built-in settings. Valid until the state is destroyed.
  const StartupValues& Get() const { return *current_.load(std::memory_order_acquire); }

  /// Makes `values` the set in effect for every request that takes one
  /// afterwards.
  void Publish(StartupValues values) {
    auto published = std::make_unique<const StartupValues>(std::move(values));
    const StartupValues* next = published.get();
    {
      std::lock_guard<std::mutex> lock(keptMutex_);
      kept_.push_back(std::move(published));
    }
    current_.store(next, std::memory_order_release);
  }

 private:
  const StartupValues initial_;
  std::mutex keptMutex_;
  std::vector<std::unique_ptr<const StartupValues>> kept_;
  std::atomic<const StartupValues*> current_;
};

/// A catalogue read again after its file changed: the store and the eyoo
/// icon library that the read filled, and the "/list" answer built from
/// them. Never changed once published; it lives while a request holds it.
struct RereadCatalogue {
  GameStore store;
  EyooIconLibrary eyooIcons;
  JsonText answer;
};

/// The "/list" answer and the catalogue it serves.
///
/// The catalogue first read is PluginState's `store` and `eyooIcons`, and
/// `bytes` its answer: written only before `ready` is published and never
/// changed afterwards, so they stay valid until unload. When the file the
/// catalogue came from changes, one request reads it again into a
/// RereadCatalogue and publishes that as `latest`, replacing the one before
/// by one pointer swap; `replaced` tells that `latest` is set.
struct GameListAnswer {
  std::atomic<bool> ready{false};
  JsonText bytes;

  /// Held by the one request that checks the file and reads it again;
  /// requests that find it held serve the catalogue they have.
  SharedMutex reread;
  /// The file the served catalogue came from and its stamp before the last
  /// read of it, successful or not (so a failed read is tried again only
  /// once the file changes again). Written before `ready` is published,
  /// then only under `reread`.
  CatalogueSource source;

  std::atomic<bool> replaced{false};
  /// Guards the pointer `latest` only, never the catalogue it points to.
  SharedMutex latestGuard;
  std::shared_ptr<const RereadCatalogue> latest;
};

struct PluginState {
  /// The host object of HearthliftInit; must stay valid while loaded.
  std::atomic<HostApi*> host{nullptr};
  /// HostDir, IniPath, CacheRoot and the settings, as the last start-up
  /// published them.
  PublishedStartup startup;
  /// Filled by the detections until the kind is settled, then the first
  /// catalogue served (see GameListAnswer).
  GameStore store;
  EyooIconLibrary eyooIcons;
  /// The "wz" export, one attempt at a time, and its tool while it outlives
  /// its wait; the tool is ended with the state, when the library unloads.
  WzExportTool exportTool;
  /// Held exclusively while detection writes the store and the icon library;
  /// readers that come before the kind is settled hold it shared, so no
  /// request reads the store while a detection fills it.
  SharedMutex detectionGate;
  /// Created at start-up with the configured hosts; null before.
  std::unique_ptr<OnlineSources> online;
  GameListAnswer gameList;
  /// The "/hot" answers whose lists can no longer change.
  HotAnswers hotAnswers;
  /// The icon folders of every kind, made for `store` and the cache root by
  /// the first "/ico" after the kind is settled.
  IconFolders iconFolders;
  Logger logger;
};

}  // namespace tsb
