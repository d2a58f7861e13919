#pragma once
// Calls a Lua environment's per-frame globals: Update(deltaTime,
// unscaledDeltaTime) every frame, LateUpdate() after the frame's updates and
// FixedUpdate(fixedDeltaTime) every physics step. The globals are read once
// per state (OnInit); a failure is logged every time it happens and the next
// frame calls again.
#include <memory>

#include "engine/core/Component.h"
#include "shell/lua/LuaEnv.h"

class LuaUpdater : public engine::Component {
 public:
  LuaHandler<float, float> luaUpdate;
  LuaHandler<> luaLateUpdate;
  LuaHandler<float> luaFixedUpdate;

  // Reads the globals "Update", "LateUpdate" and "FixedUpdate" (a missing one
  // leaves its handle empty).
  void OnInit(const std::shared_ptr<LuaEnv>& env);
  void Restart(const std::shared_ptr<LuaEnv>& env) { OnInit(env); }
  void OnDispose();

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override { OnDispose(); }
};
