/*
 * Carries JSON values between C++ and Lua, supplies the helpers behind script routines, and runs
 * the full engine registration. The JSON converters hand over to two recursive functions, one
 * pushing a value onto the Lua stack and one reading it back, which share a depth limit. Reading
 * restores the stack on both success and failure. Registration runs the engine parts first and
 * then the UI, scene-render and tween bindings.
 */
#include "engine/lua/EngineBindings.h"
#include "engine/lua/UiBindings.h"
#include "engine/lua/EngineBindingParts.h"

#include <any>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/Bind.h"
#include "engine/lua/LayerBindings.h"
#include "engine/lua/Registry.h"
#include "engine/math/Math.h"
#include "engine/net/WebRequest.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Ray.h"
#include "engine/render/Camera.h"

namespace engine::lua {

// ---- the Lua-side values ----------------------------------------------------

Routine RoutineValue::Take() {
  // A routine can be handed over once. Moving it out leaves the slot empty, so a second Take
  // throws instead of starting the same coroutine twice.
  if (!slot_->routine) throw std::runtime_error("this host.engine.Routine has already been started");
  return std::move(slot_->routine);
}

// Calls fn at once and then once per frame until it returns false; results of true, true, false
// mean three calls and two waits. An empty function ends the routine immediately. fn is taken by
// value so that the coroutine frame owns it across suspensions.
Routine PollEveryFrame(std::function<bool()> fn) {
  while (fn && fn()) co_await NextFrame{};
}

namespace {

constexpr int kMaxJsonDepth = 100;

void PushJson(lua_State* L, const Json& j, int depth) {
  // The outermost value has depth 0, so depth 100 still passes and 101 throws.
  if (depth > kMaxJsonDepth) throw ConversionError("JSON value nested deeper than 100 levels");
  // Needed at every level, because the parent tables and pending keys stay on the stack during
  // recursion.
  detail::EnsureStack(L, 4);
  switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: lua_pushnil(L); break;
    case Json::value_t::boolean: lua_pushboolean(L, j.get<bool>() ? 1 : 0); break;
    case Json::value_t::number_integer: lua_pushinteger(L, static_cast<lua_Integer>(j.get<std::int64_t>())); break;
    case Json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      // Lua integers are signed, so a value such as 9223372036854775808 does not fit and is pushed
      // as a float, which may lose low digits, instead of wrapping to a negative number.
      if (std::in_range<lua_Integer>(u)) lua_pushinteger(L, static_cast<lua_Integer>(u));
      else lua_pushnumber(L, static_cast<lua_Number>(u));
      break;
    }
    case Json::value_t::number_float: lua_pushnumber(L, j.get<double>()); break;
    case Json::value_t::string: {
      const auto& s = j.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case Json::value_t::binary: {
      const auto& b = j.get_binary();
      lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
      break;
    }
    case Json::value_t::array: {
      // The size is just a preallocation hint, capped at 1,048,576 to fit an int and limit the
      // upfront memory. Larger arrays still convert in full as the table grows.
      lua_createtable(L, static_cast<int>(std::min<std::size_t>(j.size(), 1 << 20)), 0);
      lua_Integer i = 0;
      for (const auto& e : j) {
        PushJson(L, e, depth + 1);
        // Pre-increment makes the first element index 1, as Lua expects. A null element is stored
        // as nil, so [1, null, 3] leaves no entry at 2.
        lua_rawseti(L, -2, ++i);
      }
      break;
    }
    case Json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(j.size(), 1 << 20)));
      for (const auto& [k, v] : j.items()) {
        lua_pushlstring(L, k.data(), k.size());
        PushJson(L, v, depth + 1);
        // Pops key and value, leaving the table on top for the next member. A null member creates
        // no entry.
        lua_rawset(L, -3);
      }
      break;
    }
  }
}

Json ReadJson(lua_State* L, int idx, int depth) {
  // A relative index such as -1 would point elsewhere after the pushes below, so it is made
  // absolute first.
  idx = lua_absindex(L, idx);
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return nullptr;
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
    case LUA_TNUMBER:
      // Keeps Lua's two number kinds apart: 3 becomes a JSON integer and 3.0 a JSON float.
      if (lua_isinteger(L, idx)) return static_cast<std::int64_t>(lua_tointeger(L, idx));
      return static_cast<double>(lua_tonumber(L, idx));
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return std::string(s, len);
    }
    case LUA_TTABLE: break;
    default: detail::ThrowExpected(L, idx, "a JSON value (nil, boolean, number, string or table)");
  }
  // A table that contains itself would recurse forever; the limit turns that into an error.
  // Scalars return before this check, so they may sit at depth 100 while tables stop at 99.
  if (depth >= kMaxJsonDepth) throw ConversionError("table nested deeper than 100 levels (or inside itself)");
  detail::EnsureStack(L, 6);
  const auto n = static_cast<lua_Integer>(lua_rawlen(L, idx));
  // A sequence has exactly the keys 1..n.
  lua_Integer keys = 0;
  // An empty table has length 0 and so becomes an empty object, not an empty array.
  bool sequence = n > 0;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    ++keys;
    if (!lua_isinteger(L, -2) || lua_tointeger(L, -2) < 1 || lua_tointeger(L, -2) > n) sequence = false;
    lua_pop(L, 1);
  }
  // {10, 20} has n = 2 and two keys, giving an array. {10, 20, x = 5} has a third, non-integer
  // key, giving an object with keys "1", "2" and "x".
  if (sequence && keys == n) {
    Json arr = Json::array();
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      arr.push_back(ReadJson(L, -1, depth + 1));
      lua_pop(L, 1);
    }
    return arr;
  }
  Json obj = Json::object();
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    std::string key;
    const int kt = lua_type(L, -2);
    if (kt == LUA_TSTRING) {
      std::size_t len = 0;
      const char* k = lua_tolstring(L, -2, &len);
      key.assign(k, len);
    } else if (kt == LUA_TNUMBER) {
      lua_pushvalue(L, -2);  // converting a copy keeps lua_next's key intact
      key = lua_tostring(L, -1);
      lua_pop(L, 1);
    } else {
      throw ConversionError("table key of type " + detail::TypeText(L, -2) + " has no JSON form");
    }
    // Number 1 and string "1" give the same JSON key; the one visited later wins, and lua_next
    // promises no order.
    obj[key] = ReadJson(L, -1, depth + 1);
    lua_pop(L, 1);
  }
  return obj;
}

}  // namespace

void Convert<JsonValue>::Push(lua_State* L, const JsonValue& v) { PushJson(L, v.value, 0); }

JsonValue Convert<JsonValue>::Get(lua_State* L, int idx) {
  // ReadJson can throw halfway through a table, leaving keys and values behind, so the saved top
  // is restored on both paths.
  const int top = lua_gettop(L);
  try {
    JsonValue v{ReadJson(L, idx, 0)};
    lua_settop(L, top);
    return v;
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

// Looks at the outer type alone. A table holding a function passes here, yet Get throws on it.
bool Convert<JsonValue>::Is(lua_State* L, int idx) {
  const int t = lua_type(L, idx);
  return t == LUA_TNONE || t == LUA_TNIL || t == LUA_TBOOLEAN || t == LUA_TNUMBER || t == LUA_TSTRING ||
         t == LUA_TTABLE;
}

void RegisterEngineBindings() {
  using namespace parts;
  // The registry is the record of what is bound, so this runs again after ResetBindings().
  if (detail::Registry::Get().FindClass(typeid(EngineFunctions))) return;
  // The part functions run before the three registrations that follow them.
  BindMath();
  BindShapesAndCurves();
  BindObjects();
  BindFrameAndDevice();
  BindScenesAndAssets();
  BindCameraPhysicsAudio();
  RegisterUiBindings();
  RegisterSceneRenderBindings();
  RegisterTweenBindings();
}

}  // namespace engine::lua
