#pragma once
// Copies a list of files in order on one worker thread. Each file is written
// whole and durably: a temporary file beside the target, flushed, renamed
// over it; each target folder is flushed once, after its last file, rather
// than once per file. A routine hands the worker one batch per frame, once
// the last batch is done, and waits for it up to the frame budget. The first
// batch is one file; a batch that ends within its frame makes the next four
// times as large, and later ones grow (at most fourfold) to what the worker
// copies in a few frames. So the first files land in small steps (a kill
// finds the copy part way) and a pack of thousands of bundles soon copies as
// fast as the disk allows, the worker idle at most a frame between batches.
//
//   co_await BatchFileCopy::CopyAll({{shipped + "/a.bundle", installed + "/a.bundle"}, ...});
//
// Failures are logged (a missing source as "Not exist: <src>") and the copy
// goes on; callers check the targets afterwards, as with
// FileHelper::CopyStreamingAssetsToFile. Sources are plain paths.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainThread.h"
#include "engine/core/Routine.h"

class BatchFileCopy {
 public:
  struct Job {
    std::string src;
    std::string dest;
  };

  explicit BatchFileCopy(std::vector<Job> jobs);
  // Stops after the file in hand and waits for the worker.
  ~BatchFileCopy();
  BatchFileCopy(const BatchFileCopy&) = delete;
  BatchFileCopy& operator=(const BatchFileCopy&) = delete;

  // Lets the worker copy the next n files (all that are left at most).
  void Release(std::size_t n);
  // Waits until every released file is copied (and, after the last file,
  // every folder flushed) or the time has passed; true when so.
  bool WaitReleased(double seconds);
  bool IsDone() const;
  std::size_t Count() const { return jobs_.size(); }
  // Files copied or failed so far, and the worker's time spent on them.
  std::size_t Finished() const { return finished_.load(); }
  double BusySeconds() const { return static_cast<double>(busyNanos_.load()) * 1e-9; }
  // Targets that were not written (each logged when it failed).
  std::vector<std::string> Failed() const;

  // The routine form above; ends when every file is copied and flushed.
  // firstBatch: the files of the first frame (1 unless the caller knows the
  // list is small and needs no frame boundaries between its files).
  static engine::Routine CopyAll(std::vector<Job> jobs, std::size_t firstBatch = 1);

  // The longest a frame waits for its batch (seconds): half a frame at 60
  // frames a second unless a test or benchmark sets another.
  static double FrameBudget();
  static void SetFrameBudget(double seconds);

  // One file: temporary beside dest, flushed, renamed over dest (dest's
  // folder not flushed). False, and why, when it could not be done.
  static bool CopyDurably(const std::string& src, const std::string& dest, std::string* why);

 private:
  void Work();

  const std::vector<Job> jobs_;
  std::atomic<std::size_t> finished_{0};
  std::atomic<std::int64_t> busyNanos_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t released_ = 0;  // under mutex_
  bool flushed_ = false;      // every folder flushed after the last file
  bool stop_ = false;
  std::vector<std::string> failed_;
  engine::MainThread::WorkToken work_;  // held while released files wait
  std::thread thread_;
};
