/*
 * Switches sub-games from a coroutine and answers lookups into the shared catalogue,
 * SummaryModel::Instance. StartGame returns before the switch is done, so callers learn of its end
 * through onStartGameCallback. The routine's order matters: the folder name is set first, because
 * the Lua environment is built or restarted against it, and the event comes last. A pack that
 * fails does not stop the switch; only the closing log line tells the difference.
 */
#include "start/GameManager.h"

#include <stdexcept>

#include "content/AssetBundleSubGameManager.h"
#include "content/Common.h"
#include "content/ResourcesManager.h"
#include "engine/core/Log.h"
#include "shell/lua/QualaManager.h"

void GameManager::Awake() {
  MonoSingleton<GameManager>::Awake();
  // A static function, so the hook holds no pointer to this manager.
  Common::GetAssetBundleDownloadURLBySubGameFunc = &GameManager::CalcAssetBundleDownloadURLBySubGame;
}

void GameManager::StartGame(const std::string& gameName) {
  StartRoutine(SwitchRoutine(engine::Ref<GameManager>(this), gameName));
}

// Both parameters are taken by value because the coroutine outlives StartGame's caller; a
// reference to the caller's string could dangle after the first wait.
engine::Routine GameManager::SwitchRoutine(engine::Ref<GameManager> self, std::string gameName) {
  engine::Log::Info("GameManager: starting " + gameName);
  ResourcesManager::SetGameFolderName(gameName);
  // Scripts may destroy the pack manager or the sub-game environment; the
  // switch then goes on without them, as for a failed pack.
  engine::Ref<AssetBundleSubGameManager> packs = AssetBundleSubGameManager::InstanceFor("GameManager");
  if (packs) {
    packs->Relaunch(gameName);
    while (packs && !packs->WaitForLaunch()) co_await engine::NextFrame();
    if (!packs) AssetBundleSubGameManager::LogGone("GameManager");
  }

  // A manager made here builds its state for the folder just set; the
  // restart then finds the folder unchanged and only waits a frame.
  if (QualaManager* env = QualaManager::InstanceFor("GameManager")) co_await env->RestartGame();
  co_await engine::NextFrame();

  // Looked up again after the waits: if the manager has been destroyed meanwhile, nothing is
  // logged or raised.
  if (GameManager* manager = self.get()) {
    engine::Log::Info("GameManager: " + gameName + " started" + (packs && packs->IsReady() ? "" : " (its pack failed)"));
    manager->onStartGameCallback.Raise();
  }
}

std::shared_ptr<GameStateInfo> GameManager::GetGameStateInfo(const std::string& gameName) const {
  if (!localGameStateInfo) return nullptr;
  return localGameStateInfo->GetGameStateInfo(gameName);
}

// The reference points into the current catalogue, so copy the record to keep it beyond that
// catalogue's life.
const AppResInfo& GameManager::GetAppResInfo(const std::string& gameName) const {
  const std::shared_ptr<SummaryModel>& summary = SummaryModel::Instance;
  if (!summary) throw std::out_of_range("GetAppResInfo: no catalogue has been read");
  auto it = summary->gameconfig.find(gameName);
  if (it == summary->gameconfig.end())
    throw std::out_of_range("GetAppResInfo: the catalogue has no game \"" + gameName + "\"");
  return it->second;
}

std::string GameManager::CalcAssetBundleDownloadURLBySubGame(const std::string& url, const std::string& gamename) {
  std::string base = url;
  if (base.empty() || base.back() != '/') base += '/';
  // With url "cdn" and version 3 in the catalogue, "shapes" gives
  // "cdn/game/shapes/3/AssetBundle/"; "cdn/" gives the same.
  std::int64_t version = 0;
  if (const std::shared_ptr<SummaryModel>& summary = SummaryModel::Instance) {
    auto it = summary->gameconfig.find(gamename);
    version = it != summary->gameconfig.end() ? it->second.version : summary->mainapp.version;
  }
  return base + "game/" + gamename + "/" + std::to_string(version) + "/AssetBundle/";
}
