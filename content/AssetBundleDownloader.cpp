/*
 * Works through a list of pending names with a pool of reusable transfer slots. Planning under the
 * lock pairs names with idle slots, launching happens outside it, and the callback that ends a
 * transfer settles its name and plans again, so the list needs no thread of its own. A name stays
 * pending while its transfer runs and leaves when it completes, fails or is refused, so an empty
 * pending list means done. Each Start raises the run number that callbacks carry, which makes
 * those of an earlier run drop out instead of touching the new lists.
 */
#include "content/AssetBundleDownloader.h"

#include <algorithm>
#include <filesystem>

#include "content/Compress.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"

using engine::Log;
using Code = WebRequestDownload::ErrorCodeEnum;
using Lock = std::lock_guard<std::recursive_mutex>;

AssetBundleDownloader::AssetBundleDownloader(std::string url, int connectionCount) : url_(std::move(url)) {
  // The limit is not kept here: planning reads it back from the client each time, so a later
  // downloader that sets another number changes this list too.
  engine::net::HttpClient::SetConnectionLimit(connectionCount);
}

AssetBundleDownloader::~AssetBundleDownloader() {
  std::vector<std::unique_ptr<Slot>> slots;
  {
    std::unique_lock<std::recursive_mutex> lock(lock_obj_);
    stopped_ = true;
    // Callbacks still to come carry the old number and return before they touch the lists or plan
    // another file.
    ++run_;
    // A callback may be starting a transfer right now; let it finish first.
    launchesEnded_.wait(lock, [this] { return launching_ == 0; });
    slots = std::move(downloads_);
  }
  slots.clear();  // outside the lock: each transfer waits for its own callbacks
}

bool AssetBundleDownloader::Start(const std::string& root, const std::string& name,
                                  std::shared_ptr<ResourcesManifest> manifest) {
  return Start(root, std::vector<std::string>{name}, std::move(manifest));
}

bool AssetBundleDownloader::Start(const std::string& root, const std::vector<std::string>& names,
                                  std::shared_ptr<ResourcesManifest> manifest) {
  std::vector<WebRequestDownload*> running;
  {
    Lock lock(lock_obj_);
    stopped_ = true;
    ++run_;
    // The raw pointers stay valid once the lock is released, since slots are only added until the
    // destructor takes them.
    for (auto& slot : downloads_) running.push_back(slot->download.get());
  }
  for (WebRequestDownload* d : running) d->Abort();
  {
    Lock lock(lock_obj_);
    // Callbacks of the aborted run return at the run check without freeing their slots, so the
    // slots are freed here.
    for (auto& slot : downloads_) slot->busy = false;
    if (!manifest) {
      errorCode_ = emErrorCode::ParameterError;  // before done: pollers read them without the lock
      isDone_ = true;
      Log::Error("AssetBundleDownloader: Start -> resources_manifest is null");
      return false;
    }
    stopped_ = false;
    root_ = root;
    imcompleteDownloads_ = names;
    resources_manifest_ = std::move(manifest);
    isDone_ = false;
    errorCode_ = emErrorCode::None;
    completeDownloads_.clear();
    failedDownloads_.clear();
    outOfSpace_ = false;
    completedSize_ = 0;
    std::int64_t total = 0;
    // Counts what travels over the network: a compressed entry of Size 1000 and CompressSize 400
    // adds 400. A name the manifest does not list adds nothing and is refused in planning.
    for (const std::string& name : names)
      if (const auto* entry = resources_manifest_->Find(name)) total += entry->IsCompress ? entry->CompressSize : entry->Size;
    totalSize_ = total;
    Log::Info("Download AssetBundle Size:" + std::to_string(total));
    // An empty list is done right here, without an error, as no callback would ever report it.
    UpdateStateLocked();
  }
  StartFiles();
  return true;
}

void AssetBundleDownloader::Cancel() { Stop(false); }
void AssetBundleDownloader::Abort() { Stop(true); }

void AssetBundleDownloader::Stop(bool abort) {
  std::vector<WebRequestDownload*> all;
  {
    Lock lock(lock_obj_);
    stopped_ = true;
    for (auto& slot : downloads_) all.push_back(slot->download.get());
  }
  // Without the list lock: their error callbacks take it.
  for (WebRequestDownload* d : all) abort ? d->Abort() : d->Cancel();
}

void AssetBundleDownloader::StartFiles() {
  Plan plan;
  std::uint64_t run = 0;
  {
    Lock lock(lock_obj_);
    if (stopped_) return;
    const std::size_t pending = imcompleteDownloads_.size();
    PlanLocked(plan);
    // Refused names get no callback. When every name is refused nothing is launched, and this
    // update alone marks the list done, with DownloadFailed.
    if (imcompleteDownloads_.size() != pending) UpdateStateLocked();
    // Counted under the same lock as the stop check, so the destructor either waits for these
    // launches or has already prevented them.
    launching_ += static_cast<int>(plan.size());
    run = run_;
  }
  for (auto& [slot, file] : plan) Launch(slot, file, run);
}

// Pairs pending names with slots in list order until names or slots run out. With a limit of 2 and
// a, b, c pending, a and b get slots and c ends the loop; when a finishes, the next plan passes
// over b, still under way, and gives c the freed slot.
void AssetBundleDownloader::PlanLocked(Plan& plan) {
  const int limit = engine::net::HttpClient::ConnectionLimit();
  for (std::size_t i = 0; i < imcompleteDownloads_.size();) {
    const std::string name = imcompleteDownloads_[i];
    const auto* entry = resources_manifest_->Find(name);
    // The name becomes part of a local path below root, so an unsafe one is refused just like an
    // unlisted one. The index stays put because the erase moves the next name into its place.
    if (!entry || !engine::Resources::IsSafeRelativePath(name)) {
      Log::Warning("AssetBundleDownloader.Download - AssetBundleName is invalid. ->" + name);
      imcompleteDownloads_.erase(imcompleteDownloads_.begin() + static_cast<std::ptrdiff_t>(i));
      failedDownloads_.push_back(name);
      continue;
    }
    const std::string file = entry->IsCompress ? Compress::GetCompressFileName(name) : name;
    // Compares the transferred file's name, which for a compressed bundle differs from the listed
    // one. A name listed twice waits here until its first transfer ends.
    auto under_way = [&](const std::unique_ptr<Slot>& s) { return s->busy && s->file == file; };
    if (std::any_of(downloads_.begin(), downloads_.end(), under_way)) {
      ++i;
      continue;
    }
    Slot* free = nullptr;
    for (auto& s : downloads_)
      if (!s->busy) {
        free = s.get();
        break;
      }
    // A limit of zero or less means no cap, so a new slot is made whenever none is idle.
    if (!free && (limit <= 0 || static_cast<int>(downloads_.size()) < limit)) {
      auto slot = std::make_unique<Slot>();
      slot->download = std::make_unique<WebRequestDownload>(url_);
      free = slot.get();
      downloads_.push_back(std::move(slot));
    }
    if (!free) break;
    free->busy = true;
    free->file = file;
    plan.emplace_back(free, file);
    ++i;
  }
}

void AssetBundleDownloader::Launch(Slot* slot, const std::string& file, std::uint64_t run) {
  std::string root;
  {
    Lock lock(lock_obj_);
    root = root_;
  }
  Log::Infof("<color=green>FILE</color>:\n{0}{1} \n=>\n{2}/{1}", url_, file, root);
  slot->download->Start(
      root, file, 0,
      [this, slot, file, run](WebRequestDownload& d, std::int64_t bytes, float, float) {
        OnProgress(slot, file, run, d, bytes);
      },
      [this, slot, file, run](WebRequestDownload& d) { OnError(slot, file, run, d); }, 0);
  // The destructor may take the slots only after Start has returned; each planned file needs
  // exactly one such call, or the count never gets back to zero.
  EndLaunch();
}

void AssetBundleDownloader::EndLaunch() {
  Lock lock(lock_obj_);
  if (--launching_ == 0) launchesEnded_.notify_all();
}

bool AssetBundleDownloader::RemovePending(const std::string& name) {
  auto it = std::find(imcompleteDownloads_.begin(), imcompleteDownloads_.end(), name);
  if (it == imcompleteDownloads_.end()) return false;
  imcompleteDownloads_.erase(it);
  return true;
}

void AssetBundleDownloader::OnProgress(Slot* slot, const std::string& file, std::uint64_t run, WebRequestDownload& d,
                                       std::int64_t bytes) {
  // Progress calls arrive before the end too; only an end without error settles the file.
  const bool finished = d.isDone() && d.errorCode() == Code::None;
  bool ours = false;
  std::string root;
  {
    Lock lock(lock_obj_);
    if (run != run_) return;
    ours = finished && slot->busy && slot->file == file;
    root = root_;
  }
  const std::string name = Compress::GetDefaultFileName(file);
  bool unpacked = true;
  if (ours && Compress::IsCompressFile(file)) {
    // Unpacked here, on the transfer's thread, outside the list lock. A file
    // that does not unpack whole leaves the bundle's old file untouched.
    const std::string packed = root + "/" + file;
    unpacked = Compress::DecompressFile(packed, root + "/" + name);
    std::error_code ec;
    std::filesystem::remove(packed, ec);
  }
  {
    Lock lock(lock_obj_);
    // Unpacking ran without the lock, so a new Start may have replaced the lists meanwhile; run
    // and slot are checked again before anything is recorded.
    if (run != run_) return;
    if (ours && slot->busy && slot->file == file) {
      slot->busy = false;
      const bool listed = RemovePending(name);
      if (unpacked) {
        if (listed)
          Log::Info("AssetBundleDownloader: Download Succeed ->" + name + "  has " +
                    std::to_string(imcompleteDownloads_.size()));
        completeDownloads_.push_back(name);
      } else {
        Log::Error("AssetBundleDownloader: " + file + " did not unpack; " + name + " counts as failed");
        failedDownloads_.push_back(name);
      }
    } else {
      ours = false;
    }
    completedSize_ += bytes;
    UpdateStateLocked();
  }
  if (ours) StartFiles();
}

// Settles a file as failed and moves on: its name leaves the pending list, so this run does not
// try it again, and the freed slot can go to the next name.
void AssetBundleDownloader::OnError(Slot* slot, const std::string& file, std::uint64_t run, WebRequestDownload& d) {
  {
    Lock lock(lock_obj_);
    if (run != run_ || !slot->busy || slot->file != file) return;
    slot->busy = false;
    const std::string name = Compress::GetDefaultFileName(file);
    const std::size_t pending = imcompleteDownloads_.size();
    if (RemovePending(name))
      Log::Info("AssetBundleDownloader: Download Failed ->" + url_ + file + "  has " + std::to_string(pending));
    failedDownloads_.push_back(name);
    if (d.errorCode() == Code::SpaceNotEnough) outOfSpace_ = true;
    Log::Error("FAILED:\n" + url_ + file + "      <----" + ToString(d.errorCode()));
    // A compressed file that came in wrong (e.g. of the wrong length) is of no use later.
    if (Compress::IsCompressFile(file)) {
      std::error_code ec;
      std::filesystem::remove(root_ + "/" + file, ec);
    }
  }
  StartFiles();
  Lock lock(lock_obj_);
  // Planning and launching released the lock, so the run is checked once more before its state is
  // published.
  if (run == run_) UpdateStateLocked();
}

void AssetBundleDownloader::UpdateStateLocked() {
  // The code is set before done: a caller polling without the lock must never
  // see a failed list done without its error.
  if (!failedDownloads_.empty()) {
    for (std::size_t i = 0; i < failedDownloads_.size(); ++i)
      Log::Error("FAILED ==>" + failedDownloads_[i] + "  <= " + std::to_string(i));
    errorCode_ = outOfSpace_ ? emErrorCode::SpaceNotEnough : emErrorCode::DownloadFailed;
  }
  isDone_ = imcompleteDownloads_.empty();
}

std::string AssetBundleDownloader::Root() const {
  Lock lock(lock_obj_);
  return root_;
}

std::vector<std::string> AssetBundleDownloader::ImcompleteDownloads() const {
  Lock lock(lock_obj_);
  return imcompleteDownloads_;
}

std::vector<std::string> AssetBundleDownloader::CompleteDownloads() const {
  Lock lock(lock_obj_);
  return completeDownloads_;
}

std::vector<std::string> AssetBundleDownloader::FailedDownloads() const {
  Lock lock(lock_obj_);
  return failedDownloads_;
}

std::size_t AssetBundleDownloader::TransferCount() const {
  Lock lock(lock_obj_);
  return downloads_.size();
}
