#include "content/PackageDownloader.h"

#include <filesystem>

#include "content/AssetBundleManager.h"
#include "content/Common.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"

using engine::Log;

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// ---------------------------------------------------------------- small operations

void PackageDownloader::Awake() { Reset(); }

void PackageDownloader::OnDestroy() { DropTransfers(); }

// Unlike the pack update, nobody listens for errors here: the log is the report.
void PackageDownloader::Error(emErrorCode code, const std::string& message) {
  errorCode_ = code;
  Log::Error(ToString(code) + (message.empty() ? std::string() : " - " + message));
}

// ---------------------------------------------------------------- runs

bool PackageDownloader::StartDownload(const std::vector<std::string>& url_group,
                                      const std::vector<std::string>& packages_name) {
  AssetBundleManager* main = AssetBundleManager::Instance();
  if (!main || !main->IsReady()) return false;
  // A component that never ran is not done either: only a started run counts.
  if (IsRunning()) return false;
  StopAllRoutines();
  Reset();
  DropTransfers();
  url_group_ = url_group;  // our own copy: the address step rewrites it
  packages_name_ = packages_name;
  StartRoutine(Run());
  return true;
}

void PackageDownloader::CancelDownload() { StopRun(emState::Cancel); }
void PackageDownloader::AbortDownload() { StopRun(emState::Abort); }

// After each event a handler may have ended the run: it then stops there.
engine::Routine PackageDownloader::Run() {
  const std::uint64_t run = RunToken();
  if (!Report(emState::VerifyURL, run)) co_return;
  co_await VerifyURLStep();
  if (!Report(emState::DownloadAssetBundle, run)) co_return;
  co_await DownloadAssetBundleStep();
  if (Report(IsFailed() ? emState::Failed : emState::Completed, run)) Done();
}

// ---------------------------------------------------------------- steps

engine::Routine PackageDownloader::VerifyURLStep() {
  if (IsFailed()) co_return;
  if (!Progress(0, 1, RunToken())) co_return;
  for (std::string& url : url_group_) url = Common::CalcAssetBundleDownloadURL(url);
  co_await PickURL(url_group_);
  if (current_url_.empty()) Error(emErrorCode::InvalidURL, "");
}

engine::Routine PackageDownloader::DownloadAssetBundleStep() {
  if (IsFailed()) co_return;
  if (!Progress(0, 0, RunToken())) co_return;
  if (packages_name_.empty() || packages_name_.front().empty()) {
    Error(emErrorCode::InvalidPackageName, "");
    co_return;
  }
  // The name becomes a folder: nothing outside the pack folders.
  const std::string package = packages_name_.front();
  if (!engine::Resources::IsSafeRelativePath(package)) {
    Error(emErrorCode::InvalidPackageName, "refused package name \"" + package + "\"");
    co_return;
  }
  auto installedMain = Common::LoadMainManifest(Common::MAINAPP);
  if (!installedMain) {
    Error(emErrorCode::LoadMainManifestFailed, "Can't load the installed MainManifest!");
    co_return;
  }
  std::vector<std::string> download;
  for (const std::string& name : installedMain->GetAllAssetBundles()) {
    // An unsafe name is never looked up on disk; the list downloader refuses it and the run fails.
    const bool present =
        engine::Resources::IsSafeRelativePath(name) && IsFile(Common::GetFileFullName(name, Common::MAINAPP));
    if (!present) download.push_back(name);
  }
  if (download.empty()) co_return;
  bool ok = false;
  co_await FetchBundles(Common::PATH() + "/" + package, download, Common::LoadResourcesManifest(Common::MAINAPP), &ok);
  if (!ok && ab_download_) Error(emErrorCode::DownloadAssetBundleFailed, "");
}
