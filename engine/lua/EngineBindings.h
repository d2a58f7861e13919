#pragma once
// What content scripts use from the platform layer, under host.engine.*:
// scene objects, components, transforms, the math records, time, input,
// screen, application facts, the log, preferences, scenes, resources,
// cameras, ray casts and audio. Also the Lua-side values that other
// subsystems' bindings take: wait objects, not-yet-started routines and
// JSON values.
//
//   engine::lua::RegisterEngineBindings();   // idempotent; again after ResetBindings()
//
// Lua:
//   local go = host.engine.GameObject.Create("Ball")
//   go.transform.position = {x = 1, y = 2, z = 0}
//   local cam = go:AddComponent("Camera")
//   local w = host.engine.WaitForSeconds(0.5)   -- a wait object (host.engine.Wait)
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include "engine/assets/Serialization.h"
#include "engine/core/Routine.h"
#include "engine/lua/Convert.h"

namespace engine::lua {

// Registers every engine class, record and enum scripts use. Main thread,
// before the States that should see them are created.
void RegisterEngineBindings();

// Resources.Load(path, typeName) knows "TextAsset", "AudioClip",
// "GameObject" (an object template), "ScriptableObject", "Object" and every
// settings record type of the component factory; later layers add theirs
// (textures, sprites) here. Idempotent per name.
void RegisterLoadableType(const std::string& typeName, const std::type_info& type);

// Loads with the asset type a script names, the way Resources.Load does:
// `load` is called with the type; a settings record's type is checked on the
// result. An unknown name is logged (with `caller`) and gives null.
std::shared_ptr<Asset> LoadAsNamedType(const std::optional<std::string>& typeName, const char* caller,
                                       const std::function<std::shared_ptr<Asset>(const std::type_info&)>& load);

// The accessor StaticEvent takes for an event reached through a static
// function: .StaticEvent("quitting", EventOf<&Application::quitting>()).
template <auto F>
auto EventOf() {
  return []() -> decltype(F()) { return F(); };
}

// A wait as Lua holds it: made by host.engine.WaitForSeconds(s),
// WaitForSecondsRealtime(s), WaitForEndOfFrame(), WaitForFixedUpdate(),
// WaitForNextFrame(), WaitUntil(fn), WaitWhile(fn), WaitForAsync(op).
// Reusable: each use waits afresh.
struct WaitValue {
  enum class Kind { NextFrame, Seconds, SecondsRealtime, EndOfFrame, FixedUpdate, Until, While, Async };
  Kind kind = Kind::NextFrame;
  float seconds = 0.f;
  std::function<bool()> predicate;
  std::shared_ptr<AsyncOperation> operation;

  static WaitValue Seconds(float s) { return {Kind::Seconds, s, {}, {}}; }
};

// Calls fn with the engine awaitable that w describes.
template <typename F>
decltype(auto) VisitWait(const WaitValue& w, F&& fn) {
  switch (w.kind) {
    case WaitValue::Kind::Seconds: return fn(WaitForSeconds(w.seconds));
    case WaitValue::Kind::SecondsRealtime: return fn(WaitForSecondsRealtime(w.seconds));
    case WaitValue::Kind::EndOfFrame: return fn(WaitForEndOfFrame{});
    case WaitValue::Kind::FixedUpdate: return fn(WaitForFixedUpdate{});
    case WaitValue::Kind::Until: return fn(WaitUntil(w.predicate ? w.predicate : [] { return true; }));
    case WaitValue::Kind::While: return fn(WaitWhile(w.predicate ? w.predicate : [] { return false; }));
    case WaitValue::Kind::Async:
      if (w.operation) return fn(WaitForAsync(w.operation));
      return fn(NextFrame{});  // nothing to wait for
    case WaitValue::Kind::NextFrame: break;
  }
  return fn(NextFrame{});
}

// A routine made for Lua that has not started yet (host.engine.Routine).
// Copies share it: the first Take starts it, later ones fail.
class RoutineValue {
 public:
  RoutineValue() : slot_(std::make_shared<Slot>()) {}
  explicit RoutineValue(Routine routine) : RoutineValue() { slot_->routine = std::move(routine); }

  bool started() const { return !slot_->routine; }
  // The routine, once; throws std::runtime_error when it was taken already.
  Routine Take();

 private:
  struct Slot {
    Routine routine;
  };
  std::shared_ptr<Slot> slot_;
};

// A routine that calls fn once now and then once per frame while it
// answers true (a Lua function driving work over frames).
Routine PollEveryFrame(std::function<bool()> fn);

// A JSON value crossing to Lua: objects become tables by key, arrays
// sequences, null nil. From Lua, a sequence (keys 1..n, n > 0) becomes an
// array, any other table an object (number keys as text); nesting deeper
// than 100 levels (or a table inside itself) is refused.
struct JsonValue {
  Json value;
};

template <>
struct Convert<JsonValue> {
  static void Push(lua_State* L, const JsonValue& v);
  static JsonValue Get(lua_State* L, int idx);
  static bool Is(lua_State* L, int idx);
  static std::string Name() { return "JSON value"; }
};

}  // namespace engine::lua
