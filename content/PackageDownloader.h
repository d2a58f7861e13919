#pragma once
// Fetches the main app's bundles that are missing on disk: every bundle the
// installed "mainapp" bundle manifest lists whose installed file is gone is
// downloaded from the main app's bundle folder of the content server
// (base address + "/AssetBundle/") into Common::PATH() + "/" + the first
// package name. A run is a routine of two steps (pick the address, fetch the
// bundles) and ends Completed or Failed; errors are only logged.
//
//   auto* d = go->AddComponent<PackageDownloader>();
//   d->OnDone.Add([](PackageDownloader* d) { ... d->CurrentState() ... });
//   d->StartDownload({server}, {"mainapp"});
#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleDownloader.h"
#include "content/DownloadRun.h"
#include "content/ErrorCode.h"
#include "content/URLVerifier.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"

enum class PackageDownloaderState {
  None = 0,
  VerifyURL = 1,
  DownloadAssetBundle = 2,
  Completed = 3,
  Failed = 4,
  Cancel = 5,
  Abort = 6,
  Max = 7,
};

class PackageDownloader : public DownloadRun<PackageDownloader, PackageDownloaderState> {
 public:
  using emState = PackageDownloaderState;

  // False while the main app's pack is not ready or a run is under way;
  // otherwise starts a run on copies of both lists.
  bool StartDownload(const std::vector<std::string>& url_group, const std::vector<std::string>& packages_name);
  // End the run at once with state Cancel or Abort.
  void CancelDownload();
  void AbortDownload();

  void Reset() { ResetRun(); }

  // The run's own copy of the caller's addresses, turned into bundle-folder
  // addresses by the address step; the chosen one; the package names.
  const std::vector<std::string>& url_group() const { return url_group_; }
  const std::vector<std::string>& packages_name() const { return packages_name_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  void Error(emErrorCode code, const std::string& message);

  engine::Routine Run();
  engine::Routine VerifyURLStep();
  engine::Routine DownloadAssetBundleStep();

  std::vector<std::string> url_group_;
  std::vector<std::string> packages_name_;

};
