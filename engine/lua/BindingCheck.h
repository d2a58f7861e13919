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

// The rows whose member is a function scripts call (a method or a static
// method, host.<class>.<member>) that a call with one to ten arguments of a
// type no binding takes does not refuse with a Lua error naming the
// member; each with what happened. What an author's wrong call meets: a
// clear error, never a crash or a call that goes through.
std::vector<std::string> UncleanRefusals(State& state, const std::vector<BindingRow>& rows);

}  // namespace engine::lua
