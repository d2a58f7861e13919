#pragma once
// Catching a missing binding: a test lists the (class, member) rows a
// subsystem's scripts need and asks which of them Lua cannot reach.
#include <string>
#include <vector>

#include "engine/lua/Registry.h"
#include "engine/lua/State.h"

namespace engine::lua {

// The rows Lua cannot reach in state: a row is reachable when
// host.<class>.<member> is a value (methods, static methods, static events,
// enum values) or <member> is in the class's member list (properties,
// fields, events, static properties, record fields). The row's kind is not
// compared, so hand-written rows may leave it at its default.
std::vector<BindingRow> MissingBindings(State& state, const std::vector<BindingRow>& rows);
// The same in a fresh State.
std::vector<BindingRow> MissingBindings(const std::vector<BindingRow>& rows);

// "engine.GameObject.SetActive (method)"
std::string Describe(const BindingRow& row);

}  // namespace engine::lua
