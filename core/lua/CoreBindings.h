#pragma once
// Lua bindings of the core framework's script-facing classes: the action
// queues (CoroutineManager, CoroutineRunner, Coroutine_Runner), the settings
// record and reader, the extension helpers scripts call, hashing, the shared
// constants and the address lookup. Registers the engine's bindings first.
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterCoreBindings();
