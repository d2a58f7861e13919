#pragma once
// Registers the shell's content-placeable classes with the factory and
// installs the narrow hooks the core framework asks the shell for (idempotent).
void RegisterShellTypes();

// Points core's NativeFacts at the native bridge and the packaged-file reader
// of ZNUtils (done by RegisterShellTypes; again on every call).
void InstallNativeFacts();

// The Lua bindings of the shell's theme files (input, screens, screenshots)
// and of the core's diagnostics; idempotent.
void RegisterShellThemeBindings();
