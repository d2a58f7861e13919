#pragma once
// One game's pack update (or size check), run as a routine on its own scene
// object. Steps: pick the base address, fetch the two new manifests into the
// game's staging folder (Common::CACHE_PATH() + "/" + game), compare them
// with the installed ones, fetch new and changed bundles into the staging
// folder, then install the new version as a whole and clean up.
//
// Installing never mixes versions: the new version is assembled next to the
// installed folder (unchanged files hard-linked from it, fetched bundles and
// the new manifests added, removed bundles left out) and swapped with the
// installed folder in one atomic exchange. A run killed at any point leaves
// either the whole old version or the whole new one; the staging folder keeps
// what was fetched, recorded in "DownloadCache.cfg" as each bundle arrives,
// so the next run fetches only what is missing.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/AssetBundleDownloader.h"
#include "content/DownloadRun.h"
#include "content/ErrorCode.h"
#include "content/ResourcesManifest.h"
#include "content/URLVerifier.h"
#include "content/WebRequestDownload.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"

class DownloadCache;

enum class GameDownloaderState {
  None = 0,
  VerifyURL = 1,
  DownloadManifeset = 2,
  DownloadAssetBundle = 3,
  CopyCacheFile = 4,
  Dispose = 5,
  Completed = 6,
  Failed = 7,
  Cancel = 8,
  Abort = 9,
  Max = 10,
};

class GameDownloader : public DownloadRun<GameDownloader, GameDownloaderState> {
 public:
  using emState = GameDownloaderState;

  // An error of the run, with its message (OnUpdate and OnDone come from the base).
  engine::Event<GameDownloader*, emErrorCode, std::string> OnError;

  // The game's name as the caller gave it (paths use it in lower case).
  std::string GamePackName;
  // Bytes to fetch, set by the size check.
  std::int64_t TotalSize = 0;

  // False while a run is under way; otherwise resets and starts the run.
  bool StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName);
  bool StartCheckDownloadSize(const std::vector<std::string>& url_group, const std::string& gamePackName);
  // End the run at once with state Cancel or Abort; nothing is installed and
  // the interrupted-update record is not written.
  void CancelDownload();
  void AbortDownload();

  void Reset();

  bool IsDownload() const { return isDownload_; }
  float CurrentStateProgress() const;
  float CurrentProgress() const;

  // The addresses of this run: the caller's group, turned into bundle-folder
  // addresses by the address step (the caller's own list is never changed).
  const std::vector<std::string>& url_group() const { return url_group_; }
  // Common::CACHE_PATH() + "/" + lower-case game + "/DownloadCache.cfg".
  const std::string& DOWNLOADCACHE_FILE_PATH() const { return downloadCacheFilePath_; }

  // The bundles to fetch and to remove when the installed manifests (either
  // may be null) are replaced by the new ones. Names are taken in the order
  // first met (installed bundle manifest, new bundle manifest, installed
  // resources manifest, new resources manifest). Fetched: names only the new
  // resources manifest lists, then names both bundle manifests list whose
  // hash changed or whose installed file is missing (installedFileExists
  // counts a shipped copy the pack manager installs on first load). Removed:
  // names only the installed bundle manifest lists.
  struct Difference {
    std::vector<std::string> download;
    std::vector<std::string> remove;
  };
  static Difference CompareAssetBundleDifference(const engine::AssetBundleManifest* installedMain,
                                                 const engine::AssetBundleManifest& newMain,
                                                 const ResourcesManifest* installedResources,
                                                 const ResourcesManifest& newResources,
                                                 const std::function<bool(const std::string&)>& installedFileExists);
  // Whether the file at path is the bundle the manifest lists under name (its
  // size and CRC); a bundle the manifest does not describe passes. why says
  // what differs.
  static bool MatchesManifest(const std::string& path, const ResourcesManifest& manifest, const std::string& name,
                              std::string* why);
  // Drops the bundles that an earlier run already fetched whole: recorded in
  // the interrupted-update record with the new hash, file present in staging.
  static void SkipRecorded(std::vector<std::string>& download, const DownloadCache& record,
                           const engine::AssetBundleManifest& newMain, const std::string& stagingFolder);

  // Where a file system cannot exchange two folders in one step, installing
  // is two renames; a run killed between them leaves the new version beside
  // a missing installed folder. This moves it into place. Every run calls it
  // first, and so does the manager when it is created.
  static void FinishInterruptedInstall(const std::string& game);

  void Awake() override;
  void OnDestroy() override;

 private:
  bool Begin(const std::vector<std::string>& url_group, const std::string& gamePackName, bool download);
  void Stop(emState state);
  void Error(emErrorCode code, const std::string& message);

  engine::Routine RunDownload();
  engine::Routine RunCheckSize();
  engine::Routine VerifyURLStep();
  engine::Routine DownloadManifestStep();
  engine::Routine DownloadAssetBundleStep();
  engine::Routine CheckSizeStep();
  engine::Routine CopyCacheFileStep();
  engine::Routine DisposeStep();
  void Finish(std::uint64_t run);

  // Loads both new manifests and builds the lists; false after an Error.
  bool BuildLists();
  void SaveDownloadCacheData();
  // The bundle list failed: its error, SpaceNotEnough when it ran out of room.
  void ReportListFailure();
  bool AssembleNewVersion(const std::string& next);
  // The staged bundles among names that are not what the new manifest lists:
  // deleted, dropped from the record, and returned to be fetched again.
  std::vector<std::string> DropDamagedStaged(const std::vector<std::string>& names);
  bool SwapIn(const std::string& next);

  std::string Game() const;          // lower case
  std::string StagingFolder() const;  // Common::CACHE_PATH() + "/" + game
  std::string InstalledFolder() const;  // Common::PATH() + "/" + game

  bool isDownload_ = false;
  std::vector<std::string> url_group_;
  std::string downloadCacheFilePath_;
  engine::RoutineHandle routine_;

  std::unique_ptr<WebRequestDownload> file_download_;

  // Of the current run.
  std::shared_ptr<engine::AssetBundleManifest> newMain_;
  std::shared_ptr<ResourcesManifest> newResources_;
  std::string newManifestBytes_[2];  // ResourcesManifest.cfg, AssetBundle as fetched
  std::vector<std::string> download_files_;
  std::vector<std::string> staged_files_;  // download_files_ plus those fetched by an earlier run
  std::vector<std::string> delete_files_;
  std::set<std::string> recorded_;  // bundles written to the record this run
};
