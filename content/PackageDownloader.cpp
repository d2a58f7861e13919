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

void PackageDownloader::OnDestroy() {
  if (verifier_) verifier_->Abort();
  verifier_.reset();
  ab_download_.reset();
}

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
  if (verifier_) verifier_->Abort();
  verifier_.reset();
  ab_download_.reset();
  url_group_ = url_group;  // our own copy: the address step rewrites it
  packages_name_ = packages_name;
  StartRoutine(Run());
  return true;
}

void PackageDownloader::CancelDownload() { Stop(emState::Cancel); }
void PackageDownloader::AbortDownload() { Stop(emState::Abort); }

void PackageDownloader::Stop(emState state) {
  StopAllRoutines();
  if (verifier_) verifier_->Abort();
  verifier_.reset();
  if (ab_download_) {
    if (state == emState::Abort) ab_download_->Abort();
    else ab_download_->Cancel();
  }
  ab_download_.reset();
  UpdateState(state);
  Done();
}

engine::Routine PackageDownloader::Run() {
  UpdateState(emState::VerifyURL);
  co_await VerifyURLStep();
  UpdateState(emState::DownloadAssetBundle);
  co_await DownloadAssetBundleStep();
  UpdateState(IsFailed() ? emState::Failed : emState::Completed);
  Done();
}

// ---------------------------------------------------------------- steps

engine::Routine PackageDownloader::VerifyURLStep() {
  if (IsFailed()) co_return;
  UpdateCompleteValue(0, 1);
  for (std::string& url : url_group_) url = Common::CalcAssetBundleDownloadURL(url);
  verifier_ = std::make_unique<URLVerifier>(url_group_);
  verifier_->Start();
  while (!verifier_->IsDone()) co_await engine::NextFrame{};
  current_url_ = verifier_->URL();
  verifier_.reset();
  if (current_url_.empty()) Error(emErrorCode::InvalidURL, "");
}

engine::Routine PackageDownloader::DownloadAssetBundleStep() {
  if (IsFailed()) co_return;
  UpdateCompleteValue(0, 0);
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
  ab_download_ = std::make_unique<AssetBundleDownloader>(current_url_, 1);
  ab_download_->Start(Common::PATH() + "/" + package, download, Common::LoadResourcesManifest(Common::MAINAPP));
  for (;;) {
    const bool done = ab_download_->IsDone();
    UpdateCompleteValue(static_cast<float>(ab_download_->CompletedSize()),
                        static_cast<float>(ab_download_->TotalSize()));
    if (done) break;
    co_await engine::NextFrame{};
  }
  if (ab_download_->ErrorCode() != emErrorCode::None) Error(emErrorCode::DownloadAssetBundleFailed, "");
}
