#include "content/BatchFileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace fs = std::filesystem;
using engine::Log;

namespace {

constexpr double kDefaultFrameBudget = 0.5 / 60.0;
std::atomic<double> g_frameBudget{kDefaultFrameBudget};
// Batches grow to what the worker copies in this time: it then idles at most
// a frame (between two batches) out of about eight.
constexpr double kBatchSeconds = 8.0 / 60.0;
constexpr std::size_t kReadSize = 1 << 20;

}  // namespace

double BatchFileCopy::FrameBudget() { return g_frameBudget.load(); }

void BatchFileCopy::SetFrameBudget(double seconds) {
  // A world reset (tests) brings the default back.
  static const bool hooked = [] {
    engine::World::hooks().reset.Add([] { g_frameBudget = kDefaultFrameBudget; });
    return true;
  }();
  (void)hooked;
  g_frameBudget = seconds;
}

bool BatchFileCopy::CopyDurably(const std::string& src, const std::string& dest, std::string* why) {
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *why = errno == ENOENT ? "Not exist: " + src : "cannot read " + src + ": " + std::strerror(errno);
    return false;
  }
  engine::AtomicFileWriter out;
  out.set_syncFolder(false);  // once per folder, after its last file
  bool ok = out.Open(dest, why);
  std::vector<char> buffer(ok ? kReadSize : 0);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = "cannot read " + src + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    ok = out.Write(buffer.data(), static_cast<std::size_t>(n), why);
  }
  ::close(in);
  return ok && out.Commit(why);  // a writer dropped uncommitted removes its temporary
}

BatchFileCopy::BatchFileCopy(std::vector<Job> jobs) : jobs_(std::move(jobs)) {
  if (jobs_.empty()) {
    flushed_ = true;
    return;
  }
  thread_ = std::thread([this] { Work(); });
}

BatchFileCopy::~BatchFileCopy() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    work_.reset();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BatchFileCopy::Release(std::size_t n) {
  {
    std::lock_guard lock(mutex_);
    released_ = std::min(jobs_.size(), released_ + n);
    // A scripted frame waits for released files as for a transfer.
    if (finished_.load() < released_ && !work_) work_ = engine::MainThread::BeginBackgroundWork();
  }
  changed_.notify_all();
}

bool BatchFileCopy::WaitReleased(double seconds) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
    return finished_.load() >= released_ && (released_ < jobs_.size() || flushed_);
  });
}

bool BatchFileCopy::IsDone() const {
  std::lock_guard lock(mutex_);
  return flushed_;
}

std::vector<std::string> BatchFileCopy::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void BatchFileCopy::Work() {
  std::set<fs::path> folders;
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || i < released_; });
      if (stop_) return;
    }
    const Job& job = jobs_[i];
    std::string why;
    const auto begun = std::chrono::steady_clock::now();
    const bool ok = CopyDurably(job.src, job.dest, &why);
    if (ok) {
      // The folder holds the new name; its own folder holds the folder, which may be new.
      const fs::path folder = fs::path(job.dest).parent_path();
      folders.insert(folder);
      folders.insert(folder.parent_path());
    } else {
      // A missing source says only that, as a plain-path copy does.
      Log::Error(why.starts_with("Not exist: ") ? why : why + "\nsrc :" + job.src + "\ndest:" + job.dest);
    }
    const bool last = i + 1 == jobs_.size();
    if (last)
      for (const fs::path& folder : folders) engine::SyncFolder(folder);
    busyNanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begun).count();
    {
      std::lock_guard lock(mutex_);
      if (!ok) failed_.push_back(job.dest);
      finished_ = i + 1;
      if (last) flushed_ = true;
      if (finished_.load() >= released_) work_.reset();
    }
    changed_.notify_all();
  }
}

engine::Routine BatchFileCopy::CopyAll(std::vector<Job> jobs, std::size_t firstBatch) {
  if (jobs.empty()) co_return;
  // In the routine's frame: a stopped routine stops the worker after its file in hand.
  BatchFileCopy copy(std::move(jobs));
  std::size_t batch = std::max<std::size_t>(firstBatch, 1);
  std::size_t handed = 0;
  bool withinFrame = false;  // the last batch ended within the frame it was handed over in
  for (;;) {
    // One batch handed over per frame, once the last one is done: four times
    // the last when that fitted its frame, else what the worker copies in
    // kBatchSeconds (growing at most fourfold).
    bool handing = false;
    if (copy.Finished() >= handed) {
      if (handed > 0) {
        const double perFile = copy.BusySeconds() / static_cast<double>(copy.Finished());
        const double fits = perFile > 0 ? kBatchSeconds / perFile : static_cast<double>(batch * 4);
        batch = withinFrame ? batch * 4 : std::clamp<std::size_t>(static_cast<std::size_t>(fits), batch, batch * 4);
      }
      copy.Release(batch);
      handed = std::min(copy.Count(), handed + batch);
      handing = true;
    }
    withinFrame = copy.WaitReleased(FrameBudget()) && handing;
    if (copy.IsDone()) co_return;
    co_await engine::NextFrame{};
  }
}
