#pragma once
// Shared forms of the panel bindings.
#include <functional>
#include <string>
#include <utility>

#include "engine/lua/Lua.h"

namespace panels_lua {

// A callback member as a property: Lua assigns a function (or nil); reading
// tells whether one is set.
template <typename B, typename T, typename... A>
B& CallbackProperty(B& bind, const std::string& name, std::function<void(A...)> T::*member) {
  bind.Property(
      name, [member](const T& t) { return static_cast<bool>(t.*member); },
      [member](T& t, std::function<void(A...)> f) { t.*member = std::move(f); });
  return bind;
}

}  // namespace panels_lua
