/*
 * Holds handles to three Lua globals and calls them from the engine's frame callbacks. OnInit
 * fills the handles and OnDispose empties them; with an empty handle a callback returns at once.
 */
#include "shell/lua/LuaUpdater.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace {
void Report(const char* prefix, const LuaFailure& f) {
  engine::Log::Error(std::string(prefix) + f.message + "\n" + f.traceback);
}
}  // namespace

void LuaUpdater::OnInit(const std::shared_ptr<LuaEnv>& env) {
  // The old handles go first, so a null or closed environment leaves all three empty instead of
  // pointing at the previous state.
  OnDispose();
  if (!env || !env->IsOpen()) return;
  luaUpdate = env->Handler<float, float>(nullptr, "Update");
  luaLateUpdate = env->Handler<>(nullptr, "LateUpdate");
  luaFixedUpdate = env->Handler<float>(nullptr, "FixedUpdate");
}

void LuaUpdater::OnDispose() {
  luaUpdate.reset();
  luaLateUpdate.reset();
  luaFixedUpdate.reset();
}

void LuaUpdater::Update() {
  if (!luaUpdate) return;
  if (auto f = luaUpdate(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime())) Report("luaUpdate err : ", *f);
}

void LuaUpdater::LateUpdate() {
  if (!luaLateUpdate) return;
  if (auto f = luaLateUpdate()) Report("luaLateUpdate err : ", *f);
}

void LuaUpdater::FixedUpdate() {
  if (!luaFixedUpdate) return;
  if (auto f = luaFixedUpdate(engine::Time::fixedDeltaTime())) Report("luaFixedUpdate err : ", *f);
}
