#pragma once
// Registers the shell's content-placeable classes with the factory and
// installs the narrow hooks the core framework asks the shell for (idempotent).
void RegisterShellTypes();
