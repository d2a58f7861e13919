#pragma once
// The Lua host's script bindings, registered in parts (one file each, to keep
// each compile small) by RegisterLuaHostBindings.
namespace host_parts {
void BindBehaviours();
}  // namespace host_parts
