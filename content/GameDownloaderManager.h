#pragma once
// The pack-update queue that scripts drive: one GameDownloader per game, each
// on a scene object named after the game under the manager's object; at most
// MAX_WORKER full updates run at once (size checks do not count); finished
// workers are removed once a second, and a queued task starts on the first
// frame a slot is free. A second request for a game ends the
// first one (its OnDone fires with state Cancel).
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "content/ErrorCode.h"
#include "content/GameDownloader.h"
#include "content/TaskInfo.h"
#include "core/MonoSingleton.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"

class GameDownloaderManager : public MonoSingleton<GameDownloaderManager> {
 public:
  static constexpr int MAX_WORKER = 5;

  // Relays of every worker's events.
  engine::Event<GameDownloader*> OnUpdate;
  engine::Event<GameDownloader*> OnDone;
  engine::Event<GameDownloader*, emErrorCode, std::string> OnError;

  void StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName);
  void StartDownload(const std::string& url, const std::string& gamePackName);
  void StartCheckDownloadSize(const std::vector<std::string>& url_group, const std::string& gamePackName);
  void StartCheckDownloadSize(const std::string& url, const std::string& gamePackName);
  // The game's worker (an existing one cancelled and reset, a missing one
  // made), then cancelled or aborted; its queued task is skipped.
  void CancelDownload(const std::string& gamePackName);
  void AbortDownload(const std::string& gamePackName);
  // The game's worker back to its initial values (made when missing).
  void Reset(const std::string& gamePackName);
  GameDownloader* GetDownloader(const std::string& gamePackName) const;
  // Workers with IsDownload set (a finished one counts until the loop removes it).
  int DownloadingCount() const;

  bool IsRunning() const { return isRunning; }
  std::size_t QueuedCount() const { return _taksQueue.size(); }

  void Init() override;
  void OnDestroy() override;

 private:
  void AddTask(const std::vector<std::string>& url_group, const std::string& gamePackName, bool checkSize);
  GameDownloader* GetOrMakeDownloader(const std::string& gamePackName);
  void StartTask(TaskInfo& task);
  // Starts queued tasks while slots are free; the running count before.
  int StartQueued();
  engine::Routine CheckLoop();
  template <typename... Extra>
  static void Relay(GameDownloader* worker, const engine::Event<GameDownloader*, Extra...>& event, Extra... extra) {
    if (!worker->IsAlive()) return event.Raise(worker, extra...);
    const std::uint64_t run = worker->RunToken();
    event.RaiseWhile([worker, run] { return worker->Stands(run); }, worker, extra...);
  }

  std::map<std::string, engine::Ref<GameDownloader>> _downloaders;
  std::deque<TaskInfo> _taksQueue;
  bool isRunning = false;
};
