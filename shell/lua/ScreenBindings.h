#pragma once
// Lua bindings of the launch and loading screens (LaunchSceneScript, LoadingSceneScript).
void RegisterScreenBindings();
