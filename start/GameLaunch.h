#pragma once
// The first scene's start-up component: brings the content up in a fixed
// order (load patterns, the main pack, pending hot-fix packages, the main
// pack's launch object) and then switches the logger as the settings say.
// The launch object's Lua-bound component normally creates the container's
// Lua environment, which hands control to the container scripts.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

class GameLaunch : public engine::Component {
 public:
  static inline const std::string kLaunchPrefab = "Prefabs/GameLaunch.prefab";

  enum class Outcome { NotStarted, Running, Done, NoLaunchObject };
  // How the start-up of this run went (the player reports it).
  static Outcome LastOutcome();

  void Start() override;

 private:
  static engine::Routine Launch();
  bool started_ = false;
};
