#pragma once
// Lua bindings and component types of the game networking services
// (HttpManager and its packages, Connector).
void RegisterToolkitNetBindings();
void RegisterToolkitNetTypes();
