#pragma once
// The current sub-game's Lua environment. Its loader looks at the sub-game's
// pack first, so a pack can replace a built-in module for that game only.
// RestartGame rebuilds the state when another game has been started.
#include <optional>
#include <string>

#include "engine/core/Routine.h"
#include "shell/lua/QualaBaseManager.h"

class QualaManager : public QualaBaseManager<QualaManager> {
 public:
  // Takes the game folder (from the settings when the front door has none yet), then builds the state.
  void Init() override;

  // A routine: when the front door's game folder differs from the state's,
  // disposes the state, waits (one check per frame) until the sub-game pack
  // is ready or has failed and builds a new state; then one more frame.
  engine::Routine RestartGame();
  // Forgets the game folder, so that the next RestartGame always rebuilds.
  // The running state stays.
  void QuitGame() { CurrentGameFolder.clear(); }

  // The sub-game loader: "Assets/Game/" + CurrentGameFolder + "/LuaScripts/" +
  // m + ".lua.txt" from the packs, else the built-in "LuaScripts/" + m + ".lua",
  // else m + ".lua.txt" from the packs; the chunk name is m + ".lua.txt".
  static std::optional<std::string> CustomLoader(std::string& filepath);
  CustomLoaderFn GetCustomLoader() override { return &QualaManager::CustomLoader; }

 private:
  static engine::Routine RestartRoutine(engine::Ref<QualaManager> self);
};
