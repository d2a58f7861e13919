#pragma once
// Fetches a list of bundle files from one server folder into one local
// folder over the resumable downloader, as many at once as the process-wide
// per-server connection limit allows, and unpacks the ones the server keeps
// compressed (".7z", see Compress). Sizes and compression flags come from the
// new "ResourcesManifest.cfg".
//
//   AssetBundleDownloader list(bundleFolderUrl, 1);   // the limit is now 1 for every transfer
//   list.Start(stagingFolder, names, newManifest);
//   ... each frame: list.IsDone(), list.CompletedSize(), list.TotalSize()
//
// The work runs in the transfers' callbacks on their threads. Lock order is
// always a transfer's lock, then the list lock: the list lock is never held
// while a transfer is started, cancelled or aborted, so a callback waiting
// for the list lock can never wait on a thread that waits for its transfer.
// The polled values are readable from any thread without a lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "content/ErrorCode.h"
#include "content/ResourcesManifest.h"
#include "content/WebRequestDownload.h"

class AssetBundleDownloader {
 public:
  static constexpr int CONCURRENCE_DOWNLOAD_NUMBER = 1;

  // Sets the HTTP client's process-wide connection limit per server to
  // connectionCount; it holds for every later transfer of the process.
  explicit AssetBundleDownloader(std::string url, int connectionCount = CONCURRENCE_DOWNLOAD_NUMBER);
  // Stops the list and ends its transfers without further callbacks.
  ~AssetBundleDownloader();
  AssetBundleDownloader(const AssetBundleDownloader&) = delete;
  AssetBundleDownloader& operator=(const AssetBundleDownloader&) = delete;

  // Aborts what runs, then fetches the names into root. False (done, with
  // ParameterError) without a manifest.
  bool Start(const std::string& root, const std::vector<std::string>& names,
             std::shared_ptr<ResourcesManifest> manifest);
  bool Start(const std::string& root, const std::string& name, std::shared_ptr<ResourcesManifest> manifest);
  // No further file starts; running transfers stop at their next read
  // (Cancel) or at once (Abort) and are listed as failed.
  void Cancel();
  void Abort();

  const std::string& URL() const { return url_; }
  std::string Root() const;
  bool IsDone() const { return isDone_.load(); }
  // DownloadFailed when a file failed; SpaceNotEnough when one ran out of room.
  emErrorCode ErrorCode() const { return errorCode_.load(); }
  std::int64_t CompletedSize() const { return completedSize_.load(); }
  std::int64_t TotalSize() const { return totalSize_.load(); }
  // Copies, taken under the list lock.
  std::vector<std::string> ImcompleteDownloads() const;
  std::vector<std::string> CompleteDownloads() const;
  std::vector<std::string> FailedDownloads() const;
  // Transfer objects made so far (they are reused from file to file).
  std::size_t TransferCount() const;

 private:
  struct Slot {
    std::unique_ptr<WebRequestDownload> download;
    bool busy = false;  // carries `file` for the current run
    std::string file;
  };
  using Plan = std::vector<std::pair<Slot*, std::string>>;

  void Stop(bool abort);
  void StartFiles();
  void PlanLocked(Plan& plan);
  void Launch(Slot* slot, const std::string& file, std::uint64_t run);
  void OnProgress(Slot* slot, const std::string& file, std::uint64_t run, WebRequestDownload& d, std::int64_t bytes);
  void OnError(Slot* slot, const std::string& file, std::uint64_t run, WebRequestDownload& d);
  void UpdateStateLocked();
  void EndLaunch();
  bool RemovePending(const std::string& name);

  const std::string url_;
  std::string root_;
  std::atomic<bool> isDone_{false};
  std::atomic<emErrorCode> errorCode_{emErrorCode::None};
  std::atomic<std::int64_t> completedSize_{0};
  std::atomic<std::int64_t> totalSize_{0};

  // Guarded by lock_obj_.
  mutable std::recursive_mutex lock_obj_;
  std::condition_variable_any launchesEnded_;
  std::vector<std::string> imcompleteDownloads_;
  std::vector<std::string> completeDownloads_;
  std::vector<std::string> failedDownloads_;
  std::shared_ptr<ResourcesManifest> resources_manifest_;
  std::vector<std::unique_ptr<Slot>> downloads_;
  std::uint64_t run_ = 0;  // callbacks of an earlier Start are ignored
  bool stopped_ = false;
  bool outOfSpace_ = false;  // a file failed for want of room (SpaceNotEnough)
  int launching_ = 0;  // transfers being started outside the lock
};
