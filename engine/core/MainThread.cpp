/*
 * Runs work from other threads on the main thread and tracks background jobs still under way. Post
 * appends to a queue that Drain empties in posting order; separately, tokens raise a counter that
 * WaitForBackgroundWork waits to see at zero. Each half has its own mutex.
 */
#include "engine/core/MainThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"

namespace engine {
namespace {
std::mutex g_mutex;
std::deque<std::function<void()>> g_queue;
std::thread::id g_mainId = std::this_thread::get_id();
std::mutex g_workMutex;
std::condition_variable g_workDone;
int g_pendingWork = 0;
}  // namespace

void MainThread::Post(std::function<void()> work) {
  if (!work) return;
  std::lock_guard lock(g_mutex);
  g_queue.push_back(std::move(work));
}

void MainThread::Drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(g_mutex);
    // The swap keeps the lock short, and running the batch outside it lets work call Post without
    // deadlock.
    batch.swap(g_queue);
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& e) {
      // A failure is logged and the rest of the batch still runs.
      Log::Exception(std::string("posted work failed: ") + e.what());
    } catch (...) {
      Log::Exception("posted work failed");
    }
  }
}

void MainThread::SetCurrent() { g_mainId = std::this_thread::get_id(); }
bool MainThread::IsCurrent() { return std::this_thread::get_id() == g_mainId; }

MainThread::WorkToken MainThread::BeginBackgroundWork() {
  {
    std::lock_guard lock(g_workMutex);
    ++g_pendingWork;
  }
  // shared_ptr calls a custom deleter even for a null pointer, so the count drops when the last
  // copy of the token goes.
  return WorkToken(nullptr, [](void*) {
    std::lock_guard lock(g_workMutex);
    --g_pendingWork;
    g_workDone.notify_all();
  });
}

bool MainThread::WaitForBackgroundWork(double timeoutSeconds) {
  std::unique_lock lock(g_workMutex);
  // The condition is tested before waiting, so this returns at once when nothing is pending.
  return g_workDone.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [] { return g_pendingWork == 0; });
}

void MainThread::Reset() {
  std::lock_guard lock(g_mutex);
  g_queue.clear();
}

}  // namespace engine
