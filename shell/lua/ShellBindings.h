#pragma once
// Lua bindings of the shell's script-facing classes: ZNUtils (native calls
// and operations, native messages with their static events and the
// rewarded-video convention, the local utilities), ZNApplication, ZNSound2D,
// ZNChannelUtils, ZNAdUtils and their enums. Registers the core framework's
// and the engine's bindings first. Idempotent; runs again after
// engine::lua::ResetBindings().
void RegisterShellBindings();
