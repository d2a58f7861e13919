#pragma once
// Lua bindings of the developer views (ConsoleLogWindow, FPSCounter).
void RegisterConsoleBindings();
