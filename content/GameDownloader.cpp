/*
 * Updates one content pack, or only works out how much an update would fetch. A run picks an
 * address, fetches the two manifests into a staging folder and compares them with the installed
 * ones. An update then fetches the changed bundles, assembles a complete new version beside the
 * installed one and swaps the two folders. The steps share the lists and manifests that BuildLists
 * fills, so it must succeed before bundles are fetched, sizes summed or files assembled. After an
 * error the remaining steps return early, and DisposeStep keeps the staged work for a later run.
 * Run tokens let a step notice that an event handler has ended its run.
 */
#include "content/GameDownloader.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "content/AssetBundleSubGameManager.h"
#include "content/Common.h"
#include "content/DownloadCache.h"
#include "content/FileHelper.h"
#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"

using engine::Log;
namespace fs = std::filesystem;

namespace {

// Inside the staging folder: the next version being assembled, the complete
// one about to be swapped in (afterwards: the replaced one), and the replaced
// one on file systems without an atomic exchange.
const std::string kNext = ".install-next";
// FinishInterruptedInstall looks for this name in a later process, so changing it would strand an
// install that was cut off halfway.
const std::string kReady = ".install-ready";
const std::string kOld = ".install-old";
// The text of an update that ran out of room.
const std::string kNoSpace = "Not enough space left on the device";

using engine::Lower;

// An error while looking, such as a missing permission, counts as not existing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A hard link where the file system allows one (same bytes, no copy), else a copy.
bool LinkOrCopy(const fs::path& src, const fs::path& dst, std::string& why) {
  // A hard link shares its bytes with the source, so a linked file must be replaced and not edited
  // in place; otherwise the staged or installed copy would change with it.
  std::error_code ec;
  fs::create_directories(dst.parent_path(), ec);
  // Creating a link fails on a name that exists. Removing the old name first also keeps the
  // fallback copy from writing through an earlier link into shared bytes.
  fs::remove(dst, ec);
  fs::create_hard_link(src, dst, ec);
  if (!ec) return true;
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  if (ec) why = src.string() + ": " + ec.message();
  return !ec;
}

// Swaps two folders in one step; false with errno set where that cannot be done.
bool Exchange(const std::string& a, const std::string& b) {
  // The exchange needs both paths to exist and to lie on one file system. SwapIn reads errno right
  // after a false result, so nothing may run in between.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

// ---------------------------------------------------------------- small operations

void GameDownloader::Awake() { Reset(); }

void GameDownloader::OnDestroy() { DropTransfers(); }

void GameDownloader::Reset() {
  ResetRun();
  isDownload_ = false;
}

float GameDownloader::CurrentStateProgress() const {
  // A total of 0 would divide by zero; the bundle step starts with 0 of 0 before its lists are
  // known.
  if (std::fabs(totalValue_) < FLT_EPSILON) return 0.f;
  return completeValue_ / totalValue_;
}

// Gives each state a fixed share of the bar: bundles up to 0.8, the copy up to 0.9, cleanup up to
// 0.95. One of two manifests in the copy state gives 0.8 + 0.1 * 0.5 = 0.85. The states before the
// bundle download show 0, as do a failed and a stopped run.
float GameDownloader::CurrentProgress() const {
  switch (currentState_) {
    case emState::DownloadAssetBundle: return 0.8f * CurrentStateProgress();
    case emState::CopyCacheFile: return 0.8f + 0.1f * CurrentStateProgress();
    case emState::Dispose: return 0.9f + 0.05f * CurrentStateProgress();
    case emState::Completed: return 1.f;
    default: return 0.f;
  }
}

// Stores the code before the event is raised, so a handler already finds it set. This does not end
// the calling step: each caller has to return by itself.
void GameDownloader::Error(emErrorCode code, const std::string& message) {
  errorCode_ = code;
  Log::Error(ToString(code) + (message.empty() ? std::string() : " - " + message));
  RaiseWhileStanding(OnError, code, message);
}

// The lower-case name is the folder in staging and in the installed tree, so "Chess" and "chess"
// are one pack there. GamePackName keeps its spelling for the address function and the record's
// file name.
std::string GameDownloader::Game() const { return Lower(GamePackName); }
std::string GameDownloader::StagingFolder() const { return Common::CACHE_PATH() + "/" + Game(); }
std::string GameDownloader::InstalledFolder() const { return Common::PATH() + "/" + Game(); }

// ---------------------------------------------------------------- runs

bool GameDownloader::StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName) {
  return Begin(url_group, gamePackName, true);
}

// Goes through the same start as an update, so the two kinds of run exclude each other on one
// downloader.
bool GameDownloader::StartCheckDownloadSize(const std::vector<std::string>& url_group,
                                            const std::string& gamePackName) {
  return Begin(url_group, gamePackName, false);
}

bool GameDownloader::Begin(const std::vector<std::string>& url_group, const std::string& gamePackName, bool download) {
  // A run in progress is left untouched; the caller learns from false that its request was not
  // taken.
  if (IsRunning()) return false;
  NewRun();
  StopAllRoutines();
  Reset();
  // Results of the previous run must go before the new one starts. A run that fails before
  // BuildLists still calls SaveDownloadCacheData, which would otherwise record old bundles under
  // old hashes.
  ab_download_.reset();
  newMain_.reset();
  newResources_.reset();
  newManifestBytes_[0].clear();
  newManifestBytes_[1].clear();
  download_files_.clear();
  staged_files_.clear();
  delete_files_.clear();
  recorded_.clear();
  url_group_ = url_group;  // our own copy: the address step rewrites it
  GamePackName = gamePackName;
  downloadCacheFilePath_ = Common::GetCacheFileFullName("DownloadCache.cfg", gamePackName);
  // Must follow Reset, which clears the flag. DisposeStep reads it to choose between removing the
  // whole staging folder and only the fetched manifests.
  isDownload_ = download;
  routine_ = StartRoutine(download ? RunDownload() : RunCheckSize());
  return true;
}

// Cancel and abort end the run in the same way and differ only in the state that is passed on.
void GameDownloader::CancelDownload() { Stop(emState::Cancel); }
void GameDownloader::AbortDownload() { Stop(emState::Abort); }

void GameDownloader::Stop(emState state) {
  routine_ = {};
  // Nested steps run as routines of their own: all of them stop.
  StopRun(state);
}

// After each event a handler may have ended the run: the step that raised it
// then returns at once, and the steps after it are never started.
engine::Routine GameDownloader::RunDownload() {
  // An error does not cut the sequence short: the later states are still reported while their
  // steps return at once. That way DisposeStep runs after a failure too and can save what was
  // fetched.
  const std::uint64_t run = RunToken();
  if (!Report(emState::VerifyURL, run)) co_return;
  co_await VerifyURLStep();
  if (!Report(emState::DownloadManifeset, run)) co_return;
  co_await DownloadManifestStep();
  if (!Report(emState::DownloadAssetBundle, run)) co_return;
  co_await DownloadAssetBundleStep();
  if (!Report(emState::CopyCacheFile, run)) co_return;
  co_await CopyCacheFileStep();
  if (!Report(emState::Dispose, run)) co_return;
  co_await DisposeStep();
  Finish(run);
}

// The size check has no state of its own and runs under the manifest state, so CurrentProgress
// stays at 0 until cleanup begins.
engine::Routine GameDownloader::RunCheckSize() {
  const std::uint64_t run = RunToken();
  if (!Report(emState::VerifyURL, run)) co_return;
  co_await VerifyURLStep();
  if (!Report(emState::DownloadManifeset, run)) co_return;
  co_await DownloadManifestStep();
  co_await CheckSizeStep();
  if (!Report(emState::Dispose, run)) co_return;
  co_await DisposeStep();
  Finish(run);
}

void GameDownloader::Finish(std::uint64_t run) {
  // Done is called only when the run still stands after its final state was reported, because a
  // handler of that event may have ended it.
  if (Report(IsFailed() ? emState::Failed : emState::Completed, run)) Done();
}

// ---------------------------------------------------------------- steps

engine::Routine GameDownloader::VerifyURLStep() {
  if (IsFailed()) co_return;
  const std::uint64_t run = RunToken();
  if (!Progress(0, 1, run)) co_return;
  if (!Common::GetAssetBundleDownloadURLBySubGameFunc) {
    // Marks the run as failed without going through Error, so no OnError event is raised here; the
    // failure shows in the final state.
    errorCode_ = emErrorCode::PreprocessError;
    co_return;
  }
  for (std::string& url : url_group_) url = Common::GetAssetBundleDownloadURLBySubGameFunc(url, GamePackName);
  // The choice arrives in current_url_, and an empty value there means that no address was usable.
  co_await PickURL(url_group_);
  if (current_url_.empty()) {
    Error(emErrorCode::InvalidURL, "Empty URL");
    co_return;
  }
  UpdateCompleteValue(1, 1);
}

engine::Routine GameDownloader::DownloadManifestStep() {
  if (IsFailed()) co_return;
  // The name becomes a folder: nothing outside the pack folders.
  if (Game().empty()) {
    Error(emErrorCode::InvalidPackageName, "");
    co_return;
  }
  if (!engine::Resources::IsSafeRelativePath(Game())) {
    Error(emErrorCode::InvalidPackageName, "refused pack name \"" + GamePackName + "\"");
    co_return;
  }
  // Must come before the comparison in BuildLists, which needs the finished folder in place, and
  // before AssembleNewVersion, which deletes the folder this call would still move.
  FinishInterruptedInstall(Game());
  const std::uint64_t run = RunToken();
  // The order, resources manifest first, is also the index order of newManifestBytes_ in
  // BuildLists and CopyCacheFileStep; the three places must change together.
  const std::string names[2] = {Common::RESOURCES_MANIFEST_FILE_NAME, Common::MAIN_MANIFEST_FILE_NAME};
  for (int i = 0; i < 2; ++i) {
    file_download_ = std::make_unique<WebRequestDownload>(current_url_);
    co_await file_download_->StartYield(StagingFolder(), names[i], 0, nullptr, nullptr, 0);
    // Lack of room gets its own code, so a handler can tell it from a network failure that may
    // pass on a retry.
    if (file_download_->errorCode() == WebRequestDownload::ErrorCodeEnum::SpaceNotEnough) {
      Error(emErrorCode::SpaceNotEnough, current_url_ + names[i] + " download failed! " + kNoSpace);
      co_return;
    }
    if (file_download_->errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
      Error(emErrorCode::DownloadMainConfigFileFailed, current_url_ + names[i] + " download failed!");
      co_return;
    }
    file_download_.reset();
    if (!Progress(static_cast<float>(i), 2, run)) co_return;
  }
}

// Leaves newMain_ and newResources_ set whenever it returns true; on false it has already raised
// the error, so callers just return.
bool GameDownloader::BuildLists() {
  const std::string staging = StagingFolder();
  const std::string installed = InstalledFolder();
  // Compared with the folder this run replaces.
  auto installedResources = Common::LoadResourcesManifestByPath(installed + "/" + Common::RESOURCES_MANIFEST_FILE_NAME);
  newResources_ = Common::LoadResourcesManifestByPath(staging + "/" + Common::RESOURCES_MANIFEST_FILE_NAME);
  if (!newResources_) {
    Error(emErrorCode::LoadNewResourcesManiFestFailed, "Can't load new verion ResourcesManifest!");
    return false;
  }
  // Only a comparison needs the installed bundle manifest; a first install
  // has none, and looking for it would log a missing file as an error.
  std::shared_ptr<engine::AssetBundleManifest> installedMain;
  if (installedResources && installedResources->Data)
    installedMain = Common::LoadMainManifestByPath(installed + "/" + Common::MAIN_MANIFEST_FILE_NAME);
  newMain_ = Common::LoadMainManifestByPath(staging + "/" + Common::MAIN_MANIFEST_FILE_NAME);
  if (!newMain_) {
    Error(emErrorCode::LoadNewMainManifestFailed, "Can't find new version MainManifest!");
    return false;
  }
  // The bytes are remembered so that CopyCacheFileStep can prove its copies equal what was
  // compared here. A failed read leaves an empty text, which that step rejects.
  newManifestBytes_[0] = engine::ReadFileText(staging + "/" + Common::RESOURCES_MANIFEST_FILE_NAME).value_or("");
  newManifestBytes_[1] = engine::ReadFileText(staging + "/" + Common::MAIN_MANIFEST_FILE_NAME).value_or("");

  // The comparison needs both installed manifests. If one cannot be loaded, the pack is treated as
  // a first install: the whole list is fetched and nothing counts as removed.
  if (installedResources && installedResources->Data && installedMain) {
    const std::string shipped = Common::INITIAL_PATH() + "/" + Game();
    Difference d = CompareAssetBundleDifference(
        installedMain.get(), *newMain_, installedResources.get(), *newResources_, [&](const std::string& name) {
          // An unsafe name counts as absent, so no path is built from it here.
          if (!engine::Resources::IsSafeRelativePath(name)) return false;
          if (IsFile(installed + "/" + name)) return true;
          // Not installed yet, but shipped as the new version has it: the pack
          // manager copies it when it is first loaded.
          std::string why;
          return IsFile(shipped + "/" + name) && MatchesManifest(shipped + "/" + name, *newResources_, name, &why);
        });
    download_files_ = std::move(d.download);
    delete_files_ = std::move(d.remove);
  } else {
    download_files_ = newMain_->GetAllAssetBundles();
    delete_files_.clear();
  }
  // Copied before the recorded bundles are taken out, because the two lists answer different
  // questions. With a, b and c changed and a already staged, download_files_ becomes b and c,
  // while staged_files_ keeps all three for AssembleNewVersion.
  staged_files_ = download_files_;
  DownloadCache record;
  if (Exists(downloadCacheFilePath_)) record.Load(downloadCacheFilePath_);
  SkipRecorded(download_files_, record, *newMain_, staging);
  return true;
}

// Collects in a bit mask per bundle which of the four lists name it and sorts the bundles by that
// mask. One in all four has 15 and is compared by hash, one only in the new lists has 10 and is
// fetched, and one only in the old lists has 5 and is removed.
GameDownloader::Difference GameDownloader::CompareAssetBundleDifference(
    const engine::AssetBundleManifest* installedMain, const engine::AssetBundleManifest& newMain,
    const ResourcesManifest* installedResources, const ResourcesManifest& newResources,
    const std::function<bool(const std::string&)>& installedFileExists) {
  enum : int { kOldMain = 1, kNewMain = 2, kOldResources = 4, kNewResources = 8 };
  // Keeps the order in which names were first seen; the map alone would return them sorted by
  // name.
  std::vector<std::string> order;
  std::map<std::string, int> flags;
  auto add = [&](const std::string& name, int flag) {
    auto [it, inserted] = flags.try_emplace(name, 0);
    if (inserted) order.push_back(name);
    it->second |= flag;
  };
  if (installedMain)
    for (const std::string& name : installedMain->GetAllAssetBundles()) add(name, kOldMain);
  for (const std::string& name : newMain.GetAllAssetBundles()) add(name, kNewMain);
  if (installedResources && installedResources->RawData)
    for (const auto& [name, record] : installedResources->RawData->AssetBundles) add(name, kOldResources);
  if (newResources.RawData)
    for (const auto& [name, record] : newResources.RawData->AssetBundles) add(name, kNewResources);

  Difference d;
  std::vector<std::string> candidates;
  for (const std::string& name : order) {
    const int f = flags[name];
    // Tested first, so a bundle that is new in the resources manifest is fetched without a hash
    // comparison, even when both bundle manifests name it.
    if ((f & (kOldResources | kNewResources)) == kNewResources) d.download.push_back(name);
    else if ((f & (kOldMain | kNewMain)) == (kOldMain | kNewMain)) candidates.push_back(name);
    else if (f & kOldMain) d.remove.push_back(name);
  }
  // A candidate carries the old-manifest flag, which is set only when installedMain was given, so
  // the pointer can be used here. Without an existence callback every candidate counts as missing
  // and is fetched.
  for (const std::string& name : candidates) {
    // A bundle gone from the installed folder is fetched like a changed one:
    // the new version would otherwise be recorded without it.
    const bool present = installedFileExists && installedFileExists(name);
    if (!present ||
        installedMain->GetAssetBundleHash(name).ToString() != newMain.GetAssetBundleHash(name).ToString())
      d.download.push_back(name);
  }
  return d;
}

// A bundle without an entry passes, since there is nothing to compare it with. The caller must
// supply why, which is filled only when the result is false.
bool GameDownloader::MatchesManifest(const std::string& path, const ResourcesManifest& manifest,
                                     const std::string& name, std::string* why) {
  const auto* entry = manifest.Find(name);
  if (!entry) return true;
  // The size is compared first because it needs no reading, while the CRC reads the whole file.
  // Both describe the file on disk, so Size is used even for a bundle whose CompressSize counts in
  // CheckSizeStep.
  const std::int64_t size = FileHelper::GetFileSize(path);
  if (size != entry->Size) {
    *why = "has " + std::to_string(size) + " bytes where the manifest lists " + std::to_string(entry->Size);
    return false;
  }
  const std::uint32_t crc = FileHelper::GetFileCrc(path);
  if (crc != entry->Crc) {
    *why = "has the CRC " + std::to_string(crc) + " where the manifest lists " + std::to_string(entry->Crc);
    return false;
  }
  return true;
}

// Deletes staged bundles that do not match the new manifest and returns their names for another
// fetch. Names that are missing from staging are not returned; AssembleNewVersion reports those as
// missing.
std::vector<std::string> GameDownloader::DropDamagedStaged(const std::vector<std::string>& names) {
  std::vector<std::string> bad;
  if (!newResources_) return bad;
  const std::string staging = StagingFolder();
  for (const std::string& name : names) {
    const std::string path = staging + "/" + name;
    std::string why;
    if (!engine::Resources::IsSafeRelativePath(name) || !IsFile(path) ||
        MatchesManifest(path, *newResources_, name, &why))
      continue;
    Log::Warning("GameDownloader: the staged " + name + " " + why + "; fetching it again");
    std::error_code ec;
    fs::remove(path, ec);
    // Forgetting the name lets SaveDownloadCacheData record the bundle again once a new copy has
    // arrived.
    recorded_.erase(name);
    bad.push_back(name);
  }
  // The record on disk loses the same names, so it does not go on listing bundles that were just
  // deleted.
  if (!bad.empty() && Exists(downloadCacheFilePath_)) {
    DownloadCache record;
    if (record.Load(downloadCacheFilePath_)) {
      for (const std::string& name : bad) record.Data.AssetBundles.erase(name);
      record.Save(downloadCacheFilePath_);
    }
  }
  return bad;
}

void GameDownloader::SkipRecorded(std::vector<std::string>& download, const DownloadCache& record,
                                  const engine::AssetBundleManifest& newMain, const std::string& stagingFolder) {
  if (!record.HasData()) return;
  // A bundle is skipped only if its recorded hash equals the new manifest's and its file is still
  // staged. If the server has moved on since the record was written, the hashes differ and it is
  // fetched again. The content is not read here; DownloadAssetBundleStep checks it afterwards.
  std::erase_if(download, [&](const std::string& name) {
    const std::string hash = record.GetHash(name);
    return !hash.empty() && hash == newMain.GetAssetBundleHash(name).ToString() &&
           engine::Resources::IsSafeRelativePath(name) && IsFile(stagingFolder + "/" + name);
  });
}

engine::Routine GameDownloader::DownloadAssetBundleStep() {
  if (IsFailed()) co_return;
  if (!Progress(0, 0, RunToken())) co_return;
  if (!BuildLists()) co_return;
  // For other packs the bundles of the main app are left out of both lists. Dropping them from the
  // download list alone would make AssembleNewVersion fail on files that were never fetched.
  if (Game() != Common::MAINAPP) {
    auto mainapp = [](const std::string& name) { return name.find(Common::MAINAPP) != std::string::npos; };
    std::erase_if(download_files_, mainapp);
    std::erase_if(staged_files_, mainapp);
  }
  // What an earlier run left in staging counts only while it is still the
  // bundle the new manifest lists: bytes can go bad between runs.
  std::vector<std::string> earlier;
  // These are the bundles SkipRecorded took out of the download list, that is, those relied on
  // from an earlier run.
  for (const std::string& name : staged_files_)
    if (std::find(download_files_.begin(), download_files_.end(), name) == download_files_.end())
      earlier.push_back(name);
  for (std::string& name : DropDamagedStaged(earlier)) download_files_.push_back(std::move(name));
  // With nothing to fetch the run still goes on to the copy step, which installs the new manifests
  // and any bundles already staged.
  if (download_files_.empty()) {
    Log::Info("local files are right, no need to download again");
    co_return;
  }
  Log::Info("--> download_files count: " + std::to_string(download_files_.size()));
  // Into the staging folder: the installed version stays whole until the copy step.
  // Recorded as they arrive, so that a run killed later does not fetch them again.
  std::function<void()> record = [this] { SaveDownloadCacheData(); };
  bool ok = false;
  co_await FetchBundles(StagingFolder(), download_files_, newResources_, &ok, record);
  if (!ok) {
    if (ab_download_) ReportListFailure();
    co_return;
  }
  // What arrived is checked too; a bundle that came in wrong is fetched once more.
  std::vector<std::string> bad = DropDamagedStaged(download_files_);
  // Only the mismatched bundles are fetched again, and only once, so a server that keeps sending
  // wrong bytes cannot hold the run in a loop.
  if (bad.empty()) co_return;
  co_await FetchBundles(StagingFolder(), bad, newResources_, &ok, std::move(record));
  if (!ok) {
    if (ab_download_) ReportListFailure();
    co_return;
  }
  // A second mismatch fails the run. The message names the first such bundle, and the damaged
  // files are already gone from staging.
  bad = DropDamagedStaged(bad);
  if (!bad.empty())
    Error(emErrorCode::DownloadAssetBundleFailed,
          ab_download_->URL() + bad.front() + " does not match the manifest (size or CRC)");
}

// Reads ab_download_ without a check, so callers must make sure it is set.
void GameDownloader::ReportListFailure() {
  if (ab_download_->ErrorCode() == emErrorCode::SpaceNotEnough)
    Error(emErrorCode::SpaceNotEnough, ab_download_->URL() + " failed! " + kNoSpace);
  else
    Error(emErrorCode::DownloadAssetBundleFailed, ab_download_->URL() + " failed!");
}

engine::Routine GameDownloader::CheckSizeStep() {
  if (IsFailed()) co_return;
  if (!Progress(0, 0, RunToken())) co_return;
  if (!BuildLists()) co_return;
  // Counts what would travel: a compressed bundle with Size 1000 and CompressSize 300 adds 300.
  // Bundles already staged are not in the list, and one without a manifest entry adds nothing.
  std::int64_t total = 0;
  for (const std::string& name : download_files_)
    if (const auto* entry = newResources_->Find(name)) total += entry->IsCompress ? entry->CompressSize : entry->Size;
  TotalSize = total;
  Log::Info("GetTotalDownloadSize:" + std::to_string(TotalSize));
  co_await engine::NextFrame{};
}

engine::Routine GameDownloader::CopyCacheFileStep() {
  if (IsFailed()) co_return;
  const std::string staging = StagingFolder();
  const std::string installed = InstalledFolder();
  // The new version grows inside staging, so a stop or failure up to SwapIn leaves the installed
  // folder as it was.
  const std::string next = staging + "/" + kNext;
  if (!AssembleNewVersion(next)) co_return;
  const std::uint64_t run = RunToken();
  const std::string names[2] = {Common::RESOURCES_MANIFEST_FILE_NAME, Common::MAIN_MANIFEST_FILE_NAME};
  for (int i = 0; i < 2; ++i) {
    if (!Progress(static_cast<float>(i), 2, run)) {
      // Stopped before the swap: the half-assembled version goes, the installed one stays.
      std::error_code ec;
      fs::remove_all(next, ec);
      co_return;
    }
    Log::Infof("<color=blue>COPY:</color>\n{0}\n=>\n{1}", staging + "/" + names[i], installed + "/" + names[i]);
    std::vector<std::pair<std::string, std::string>> copy = {{staging + "/" + names[i], next + "/" + names[i]}};
    co_await Common::StartCopyFiles(std::move(copy));
    // The copy only logs its failures; what counts is that the fetched bytes arrived.
    if (newManifestBytes_[i].empty() || engine::ReadFileText(next + "/" + names[i]) != newManifestBytes_[i]) {
      Error(emErrorCode::DownloadMainConfigFileFailed, staging + "/" + names[i] + " copy failed!");
      co_return;
    }
  }
  // The result needs no check here: on failure SwapIn has raised the error, and DisposeStep acts
  // on that.
  SwapIn(next);
}

// Builds a full folder from three sources: unchanged installed files, staged bundles, and the
// manifests that CopyCacheFileStep adds afterwards. On false the error has been raised and the
// installed folder is unchanged.
bool GameDownloader::AssembleNewVersion(const std::string& next) {
  const std::string staging = StagingFolder();
  const std::string installed = InstalledFolder();
  std::error_code ec;
  fs::remove_all(next, ec);
  fs::remove_all(staging + "/" + kReady, ec);  // an older run's leftover (FinishInterruptedInstall ran)
  fs::remove_all(staging + "/" + kOld, ec);
  fs::create_directories(next, ec);
  // Each call above overwrites ec, so this test concerns only the creation of the folder; failed
  // removals are not reported here.
  if (ec) {
    Error(emErrorCode::DownloadMainConfigFileFailed, "cannot create " + next + ": " + ec.message());
    return false;
  }
  // Fetched bundles come from staging, this run's and those an earlier run recorded.
  std::set<std::string> replaced(staged_files_.begin(), staged_files_.end());
  // Names in this set are not carried over from the installed folder. With a replaced, b deleted
  // and c unchanged, only c is linked from there, a comes from staging and b disappears.
  replaced.insert(delete_files_.begin(), delete_files_.end());
  replaced.insert(Common::RESOURCES_MANIFEST_FILE_NAME);
  replaced.insert(Common::MAIN_MANIFEST_FILE_NAME);
  std::string why;
  // On a first install there is no folder to carry over and the staged bundles make up the whole
  // version.
  if (fs::is_directory(installed, ec)) {
    for (auto it = fs::recursive_directory_iterator(installed, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path rel = it->path().lexically_relative(installed);
      const fs::path target = fs::path(next) / rel;
      std::error_code e;
      // Links are tested first because the folder test follows them. The link itself is recreated,
      // not what it points to.
      if (it->is_symlink(e)) {
        fs::copy_symlink(it->path(), target, e);
      } else if (it->is_directory(e)) {
        fs::create_directories(target, e);
      } else if (!replaced.count(rel.generic_string()) && !LinkOrCopy(it->path(), target, why)) {
        break;
      }
      if (e) why = it->path().string() + ": " + e.message();
      if (!why.empty()) break;
    }
    if (ec) why = installed + ": " + ec.message();
  }
  // A non-empty text is the failure sign for the whole walk, whether it came from LinkOrCopy, a
  // single entry or the iterator.
  if (!why.empty()) {
    Error(emErrorCode::DownloadMainConfigFileFailed, "cannot assemble the new version: " + why);
    return false;
  }
  // Includes bundles staged by an earlier run, so a file that vanished in the meantime is caught
  // here, before the swap.
  for (const std::string& name : staged_files_) {
    const std::string src = staging + "/" + name;
    if (!IsFile(src)) {
      Error(emErrorCode::DownloadAssetBundleFailed, src + " is missing");
      return false;
    }
    if (!LinkOrCopy(src, fs::path(next) / name, why)) {
      Error(emErrorCode::DownloadMainConfigFileFailed, "cannot assemble the new version: " + why);
      return false;
    }
  }
  return true;
}

// Moves the assembled folder into place by renaming, not copying, so staging and the installed
// tree must lie on one file system. After an exchange the replaced version sits in staging, where
// DisposeStep removes it with the rest.
bool GameDownloader::SwapIn(const std::string& next) {
  const std::string staging = StagingFolder();
  const std::string installed = InstalledFolder();
  const std::string ready = staging + "/" + kReady;
  std::error_code ec;
  // The ready name is given only to a complete version. A run killed during assembly leaves just
  // the other folder, which FinishInterruptedInstall ignores and the next assembly deletes.
  fs::rename(next, ready, ec);
  if (!ec) {
    if (!Exists(installed)) {
      fs::create_directories(fs::path(installed).parent_path(), ec);
      fs::rename(ready, installed, ec);
    } else if (!Exchange(ready, installed)) {
      // These three codes are taken to mean that the exchange is not supported here. Any other
      // code is a real failure and must not lead to the two renames.
      if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        ec = std::error_code(errno, std::generic_category());
      } else {
        // No atomic exchange here: two renames, the gap closed by FinishInterruptedInstall.
        fs::rename(installed, staging + "/" + kOld, ec);
        // Between the renames there is no installed folder. If the process dies there or this
        // rename fails, the ready folder stays in staging and a later run moves it into place.
        if (!ec) fs::rename(ready, installed, ec);
      }
    }
  }
  if (ec) {
    Error(emErrorCode::DownloadMainConfigFileFailed, "cannot install " + installed + ": " + ec.message());
    return false;
  }
  Log::Info("GameDownloader: installed " + installed);
  return true;
}

void GameDownloader::FinishInterruptedInstall(const std::string& game) {
  // The name becomes part of both paths below, so an empty or unsafe one must end here.
  if (game.empty() || !engine::Resources::IsSafeRelativePath(game)) return;
  const std::string installed = Common::PATH() + "/" + game;
  const std::string ready = Common::CACHE_PATH() + "/" + game + "/" + kReady;
  // Acts only when the installed folder is missing and the ready one holds its main manifest.
  // After a completed exchange the ready folder is the replaced version, but then the installed
  // folder exists and nothing is moved back.
  if (Exists(installed) || !IsFile(ready + "/" + Common::MAIN_MANIFEST_FILE_NAME)) return;
  std::error_code ec;
  fs::rename(ready, installed, ec);
  if (ec) Log::Error("GameDownloader: cannot finish installing " + installed + ": " + ec.message());
  else Log::Info("GameDownloader: finished installing " + installed);
}

engine::Routine GameDownloader::DisposeStep() {
  const std::uint64_t run = RunToken();
  if (!Progress(0, 1, run)) co_return;
  // A failed run keeps its staging folder and records the bundles that arrived, so the next run
  // fetches only the rest.
  if (IsFailed()) {
    Log::Info("Cache content as Download Errors Happened:" + ToString(errorCode_));
    SaveDownloadCacheData();
  } else if (isDownload_) {
    std::error_code ec;
    // Removes the bundles, the manifests and the replaced version together, since the installed
    // folder now holds its own links or copies.
    fs::remove_all(StagingFolder(), ec);
    AssetBundleSubGameManager::Instance();
  } else {
    // A size check takes away only the manifests it fetched: bundles and
    // partial files of an interrupted update stay for the next one.
    std::error_code ec;
    for (const std::string& name : {Common::RESOURCES_MANIFEST_FILE_NAME, Common::MAIN_MANIFEST_FILE_NAME})
      fs::remove(StagingFolder() + "/" + name, ec);
    fs::remove(StagingFolder(), ec);  // only when empty
    AssetBundleSubGameManager::Instance();
  }
  if (!Progress(1, 1, run)) co_return;
  co_await engine::NextFrame{};
}

// Runs as bundles arrive and again after a failure. It adds only names not yet recorded in this
// run: with a and b recorded and c just finished, only c is written.
void GameDownloader::SaveDownloadCacheData() {
  if (!ab_download_ || !newMain_ || !Exists(StagingFolder())) return;
  std::vector<std::string> fresh;
  // Only what is still staged: a bundle that did not match was deleted.
  for (const std::string& name : ab_download_->CompleteDownloads())
    if (!recorded_.count(name) && IsFile(StagingFolder() + "/" + name)) fresh.push_back(name);
  if (fresh.empty()) return;
  DownloadCache record;
  // The existing record is loaded first, so entries from earlier runs survive the save.
  if (Exists(downloadCacheFilePath_)) record.Load(downloadCacheFilePath_);
  for (const std::string& name : fresh) {
    // Marked before the hash is checked, so a bundle without a valid hash is not looked at again
    // on every later call.
    recorded_.insert(name);
    const engine::Hash128 hash = newMain_->GetAssetBundleHash(name);
    if (!hash.isValid()) continue;
    auto it = record.Data.AssetBundles.find(name);
    if (it != record.Data.AssetBundles.end()) {
      it->second.Hash = hash.ToString();  // an older version's entry
      continue;
    }
    Log::Info(std::to_string(record.Data.AssetBundles.size()) + " - Cache Add:" + name);
    record.Data.AssetBundles.insert(name, DownloadCacheData::AssetBundle{name, hash.ToString()});
  }
  if (record.HasData()) record.Save(downloadCacheFilePath_);
}
