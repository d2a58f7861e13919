#pragma once
// Lua bindings of the core framework's script-facing classes: the action
// queues (CoroutineManager, CoroutineRunner, Coroutine_Runner), the settings
// record and reader, the extension helpers scripts call, hashing, the shared
// constants and the address lookup. Registers the engine's bindings first.
// Idempotent; runs again after engine::lua::ResetBindings().
#include "engine/lua/Bind.h"

void RegisterCoreBindings();

// DestroySelf and Startup, on the binding of every component manager (a
// MonoSingleton<M>).
template <typename M>
void BindManagerHooks(engine::lua::Binder<M, false>& b) {
  b.Method("DestroySelf", [](M& m) { m.DestroySelf(); }).Method("Startup", [](M& m) { m.Startup(); });
}
