#pragma once
// Lua bindings of the developer views (ConsoleLogWindow, Daddy and its
// commands, FPSCounter) and the curve settings asset.
void RegisterConsoleBindings();
