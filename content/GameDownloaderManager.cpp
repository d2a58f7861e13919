/*
 * Takes update and size-check requests by game name, queues them, and feeds them to per-game
 * workers from a polling routine. A request goes through AddTask, which binds it to a worker and
 * wakes CheckLoop if that is idle; StartQueued later pops it and StartTask runs it. The worker
 * map, the queue and isRunning are the state these share. A worker's done flag links them:
 * StartTask skips a task whose worker is done, and CheckLoop removes that worker.
 */
#include "content/GameDownloaderManager.h"

#include <filesystem>

#include "content/Common.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

void GameDownloaderManager::Init() {
  // An install cut short between its two renames (file systems without an
  // atomic folder exchange) is finished before anything reads the packs.
  std::error_code ec;
  // Staging folders are named after their game, so each folder name here serves as the game name.
  // The error_code overloads turn a missing cache folder into an empty loop instead of an
  // exception.
  for (auto it = std::filesystem::directory_iterator(Common::CACHE_PATH(), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->is_directory(ec)) GameDownloader::FinishInterruptedInstall(it->path().filename().string());
}

void GameDownloaderManager::OnDestroy() {
  for (auto& [name, worker] : _downloaders)
    if (GameDownloader* d = worker.get()) d->CancelDownload();
  MonoSingleton<GameDownloaderManager>::OnDestroy();
}

void GameDownloaderManager::StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName) {
  AddTask(url_group, gamePackName, false);
}

void GameDownloaderManager::StartDownload(const std::string& url, const std::string& gamePackName) {
  AddTask({url}, gamePackName, false);
}

void GameDownloaderManager::StartCheckDownloadSize(const std::vector<std::string>& url_group,
                                                   const std::string& gamePackName) {
  AddTask(url_group, gamePackName, true);
}

void GameDownloaderManager::StartCheckDownloadSize(const std::string& url, const std::string& gamePackName) {
  AddTask({url}, gamePackName, true);
}

void GameDownloaderManager::CancelDownload(const std::string& gamePackName) {
  // GetOrMakeDownloader resets an existing worker, which wipes its finished state. This further
  // cancel leaves it done, so StartTask drops the queued task.
  GetOrMakeDownloader(gamePackName)->CancelDownload();
}

void GameDownloaderManager::AbortDownload(const std::string& gamePackName) {
  GetOrMakeDownloader(gamePackName)->AbortDownload();
}

void GameDownloaderManager::Reset(const std::string& gamePackName) {
  auto it = _downloaders.find(gamePackName);
  GameDownloader* d = it != _downloaders.end() ? it->second.get() : nullptr;
  if (!d) d = GetOrMakeDownloader(gamePackName);
  d->Reset();
}

GameDownloader* GameDownloaderManager::GetDownloader(const std::string& gamePackName) const {
  auto it = _downloaders.find(gamePackName);
  return it == _downloaders.end() ? nullptr : it->second.get();
}

int GameDownloaderManager::DownloadingCount() const {
  int count = 0;
  for (const auto& [name, worker] : _downloaders)
    if (const GameDownloader* d = worker.get(); d && d->IsDownload()) ++count;
  return count;
}

void GameDownloaderManager::AddTask(const std::vector<std::string>& url_group, const std::string& gamePackName,
                                    bool checkSize) {
  if (!isRunning) {
    // Set before the routine starts, so that later requests join this loop instead of starting a
    // second one.
    isRunning = true;
    StartRoutine(CheckLoop());
  }
  TaskInfo task;
  task.url_group = url_group;
  task.gamePackName = gamePackName;
  task.isCheckDownloadSize = checkSize;
  task.downloader = GetOrMakeDownloader(gamePackName);
  _taksQueue.push_back(std::move(task));
}

GameDownloader* GameDownloaderManager::GetOrMakeDownloader(const std::string& gamePackName) {
  auto it = _downloaders.find(gamePackName);
  if (it != _downloaders.end()) {
    if (GameDownloader* d = it->second.get()) {
      d->CancelDownload();
      d->Reset();
      return d;
    }
    // The entry outlived its worker object; it is dropped and a new worker takes the name below.
    _downloaders.erase(it);
  }
  engine::GameObject* go = engine::GameObject::Create(gamePackName);
  go->transform()->SetParent(transform(), false);
  GameDownloader* d = go->AddComponent<GameDownloader>();
  // Relayed only while the worker's run stands: a handler here that ends it
  // keeps the rest from hearing of it.
  d->OnUpdate.Add([this](GameDownloader* g) { Relay(g, OnUpdate); });
  d->OnDone.Add([this](GameDownloader* g) { Relay(g, OnDone); });
  d->OnError.Add([this](GameDownloader* g, emErrorCode code, std::string message) { Relay(g, OnError, code, message); });
  _downloaders[gamePackName] = d;
  return d;
}

void GameDownloaderManager::StartTask(TaskInfo& task) {
  GameDownloader* d = task.downloader.get();
  if (!d || d->IsDone()) return;  // cancelled or aborted while queued
  d->Reset();
  if (task.isCheckDownloadSize) d->StartCheckDownloadSize(task.url_group, task.gamePackName);
  else d->StartDownload(task.url_group, task.gamePackName);
}

engine::Routine GameDownloaderManager::CheckLoop() {
  // lastCount begins at 0, so without this flag an empty queue would end the loop on its first
  // pass.
  bool first = true;
  int lastCount = 0;
  for (;;) {
    if (!first) {
      for (auto it = _downloaders.begin(); it != _downloaders.end(); ++it) {
        GameDownloader* d = it->second.get();
        if (d && !d->IsDone()) continue;
        if (d) engine::Destroy(d->gameObject());
        _downloaders.erase(it);
        // Erasing invalidates the iterator, so a pass removes at most one entry: three finished
        // workers need three passes, about three seconds.
        break;
      }
      if (lastCount == 0 && _taksQueue.empty()) break;
    }
    first = false;
    lastCount = StartQueued();
    // Finished workers are looked at once a second; a queued task starts on
    // the first frame a slot is free (a game asked for while nothing runs
    // starts on the next frame, not a second later).
    const float next = engine::Time::time() + 1.f;
    do {
      co_await engine::NextFrame{};
      StartQueued();
    } while (engine::Time::time() < next);
  }
  // Lets the next AddTask start a fresh loop.
  isRunning = false;
}

int GameDownloaderManager::StartQueued() {
  const int count = DownloadingCount();
  // The count is taken once, so started stands in for the tasks begun since. With 3 running, 3 <=
  // 4 holds and at most 5 - 3 = 2 tasks leave the queue; with 5 running none do. Size checks and
  // skipped tasks also use up a turn in this call, and the rest wait for the next one.
  for (int started = 0; count <= MAX_WORKER - 1 && !_taksQueue.empty() && started < MAX_WORKER - count; ++started) {
    // Moved out first, because the pop destroys the queue's own element.
    TaskInfo task = std::move(_taksQueue.front());
    _taksQueue.pop_front();
    StartTask(task);
  }
  return count;
}
