#pragma once
// The core subsystem's script bindings, registered in parts (one file each,
// to keep each compile small) by RegisterCoreBindings.
#include "core/CoroutineManager.h"
#include "engine/core/Routine.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"

namespace core_parts {

void BindSettings();
void BindHelpers();
void BindRequests();

// A Lua table of functions as an action list, read live (see CoreBindings.cpp).
ActionList ToList(const engine::lua::Table& table);
engine::lua::RoutineValue Started(engine::Routine r);

}  // namespace core_parts
