#pragma once
// Lua bindings of the content subsystem's script-facing classes: the asset
// and scene front doors with their load patterns, the two pack managers and
// their error codes, the server catalogue with its records, and the local
// game state. Asset types are named by text, as with host.engine.Resources:
//   host.ResourcesManager.Load("TextAsset", "Assets/Game/paint/Texts/a.txt", false)
// Installed as a registrar of the Lua host, so every new Lua state sees them.
void RegisterContentBindings();
