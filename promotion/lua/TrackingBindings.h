#pragma once
// The tracking client and the SDK wrappers for Lua (host.TAMSEL.*).
void RegisterTrackingBindings();
