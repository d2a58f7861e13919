#pragma once
// host.engine.Application.isBatchMode: whether the player runs without a
// screen, so content can tell a headless run (nobody taps) from a window or
// a device. Idempotent; start-up adds it to the Lua environments' bindings.
namespace engine::lua {
void RegisterPlayerModeBindings();
}  // namespace engine::lua
