#pragma once
// The scripts' front for starting a sub-game: points the asset front door at
// the game's folder, relaunches the sub-game pack for it, waits for the pack,
// rebuilds the sub-game Lua environment when the folder changed and then
// tells the scripts the game has started. Also gives the pack update the
// download address of a game's bundles, and two lookups into the catalogue
// and the local game state. Created on demand by the scripts.
#include <memory>
#include <string>

#include "content/LocalGameStateInfo.h"
#include "content/SummaryModel.h"
#include "core/MonoSingleton.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"

class GameManager : public MonoSingleton<GameManager> {
 public:
  using OnStartGameCallback = engine::Event<>;

  // Set by the scripts; no host code writes it.
  std::shared_ptr<LocalGameStateInfo> localGameStateInfo;
  // Raised once after each sub-game start.
  OnStartGameCallback onStartGameCallback;

  void Awake() override;

  // The catalogue in use (null until one has been read).
  static std::shared_ptr<SummaryModel> SummaryInfo() { return SummaryModel::Instance; }

  // Starts the switch routine on the manager and returns at once.
  void StartGame(const std::string& gameName);

  // The game's record in the local state; null when the game is not in it
  // or the scripts have not set the state yet.
  std::shared_ptr<GameStateInfo> GetGameStateInfo(const std::string& gameName) const;
  // The game's catalogue record; throws std::out_of_range for a game the
  // catalogue does not hold (or before a catalogue has been read).
  const AppResInfo& GetAppResInfo(const std::string& gameName) const;

  // url + "/" (unless it ends in one) + "game/" + gamename + "/" + version +
  // "/AssetBundle/", with the game's catalogue version, else the main app's
  // (0 before any catalogue has been read).
  static std::string CalcAssetBundleDownloadURLBySubGame(const std::string& url, const std::string& gamename);

 private:
  static engine::Routine SwitchRoutine(engine::Ref<GameManager> self, std::string gameName);
};
