#pragma once
// Registers the start-up component, the sub-game switcher and their Lua
// bindings (after the content and shell types they build on). Idempotent.
void RegisterStartTypes();
