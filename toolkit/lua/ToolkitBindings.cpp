/*
 * Makes the toolkit's components and its state machine usable from Lua. Two adapters come first:
 * Convert<ScheduleAction> turns a Lua function into a schedule action, and FromLua turns a Lua
 * state callback into the form a LiteState stores. The Bind functions then describe one class
 * group apiece, and RegisterToolkitBindings runs them after the engine's own bindings.
 * RegisterToolkitTypes is separate from Lua: it gives the component factory the names by which
 * components are created.
 */
#include "toolkit/lua/ToolkitBindings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/LiteSM.h"
#include "toolkit/RandomInstance.h"
#include "toolkit/SceneVariables.h"
#include "toolkit/ScheduleManager.h"

namespace engine::lua {

// A Lua function as a schedule action. Its identity is the function itself,
// so scheduling and unscheduling the same function meet on one mark. The
// action holds a reference to the function, so the identity stays unique
// while any mark or routine keeps it.
template <>
struct Convert<ScheduleAction> {
  // Actions travel one way, from Lua to C++. A bound function that returned one would still
  // compile, and would raise this error when called.
  static void Push(lua_State*, const ScheduleAction&) {
    throw ConversionError("a schedule action cannot be passed to Lua");
  }
  // Nothing or nil gives an empty action; a value of another type than function is refused with an
  // error naming the argument.
  static ScheduleAction Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    if (lua_type(L, idx) != LUA_TFUNCTION) detail::ThrowExpected(L, idx, "function");
    // The address belongs to this function value, not to its source text. A script that wants to
    // unschedule later has to keep the function it scheduled, since writing the same body again
    // normally makes another function with another address.
    return ScheduleAction(detail::MakeCallback<void>(L, idx), lua_topointer(L, idx));
  }
  // Accepts exactly what Get accepts. Keep the two in step, or a value could pass this test and
  // then throw in Get.
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
  static std::string Name() { return "function"; }
};

}  // namespace engine::lua

namespace {

namespace lua = engine::lua;
using TAMSEL::LiteSM;
using TAMSEL::LiteState;
using StatePtr = std::shared_ptr<LiteState>;
using LuaStateCallback = std::function<void(StatePtr)>;

// Lua callbacks get the state as the shared object Lua already knows.
ED_1Param<LiteState&> FromLua(LuaStateCallback fn) {
  // An empty function has to stay an empty callback. A lambda around it would read as set in the
  // OnEnter, OnUpdate and OnExit getters, and calling it would throw std::bad_function_call.
  if (!fn) return {};
  // The lock finds the owner that already exists, so no second owner is made. For a state not held
  // by a shared_ptr it yields null, where shared_from_this would throw.
  return [fn = std::move(fn)](LiteState& s) { fn(s.weak_from_this().lock()); };
}

void BindSceneVariables() {
  lua::Record<SceneVariable>("SceneVariable")
      .Field("Remark", &SceneVariable::Remark)
      .Field("Key", &SceneVariable::Key)
      .Field("Value", &SceneVariable::Value);
  lua::Bind<SceneVariables>("SceneVariables")
      .Base<engine::Component>()
      .Field("SceneVariablesList", &SceneVariables::SceneVariablesList)
      .Method("GetValueStringByKey", &SceneVariables::GetValueStringByKey)
      .Method("GetValueFloatByKey", &SceneVariables::GetValueFloatByKey);
}

void BindRandomInstance() {
  using R = RandomInstance;
  // Templet is written through SetTemplet, so an assignment from a script runs the setter; the
  // other members are bound as plain fields.
  lua::Bind<R>("RandomInstance")
      .Base<engine::Component>()
      .Property("Templet", &R::Templet, &R::SetTemplet)
      .Field("RandomTime", &R::RandomTime)
      .Field("Num", &R::Num)
      .Field("timeNow", &R::timeNow)
      .Field("RandomRot1", &R::RandomRot1)
      .Field("RandomRot2", &R::RandomRot2)
      .Field("RotQuater", &R::RotQuater)
      .Field("lastRot", &R::lastRot)
      .Field("RandomPos1", &R::RandomPos1)
      .Field("RandomPos2", &R::RandomPos2)
      .Field("PosQuater", &R::PosQuater)
      .Field("lastPos", &R::lastPos);
}

void BindScheduleManager() {
  using S = ScheduleManager;
  // inst is bound as a function that calls S::inst(), not as a value fetched while binding, and it
  // has no setter.
  lua::Bind<S>("ScheduleManager")
      .Base<engine::Component>()
      .StaticProperty("inst", [] { return S::inst(); })
      // (action, delayTime [, loop [, loopTime]])
      .StaticMethod("Schedule",
                    [](ScheduleAction action, float delayTime, std::optional<bool> loop, std::optional<float> loopTime) {
                      // Left-out arguments become loop = false and loopTime = 0, so Schedule(fn,
                      // 0.5) runs as Schedule(fn, 0.5, false, 0).
                      S::Schedule(action, delayTime, loop.value_or(false), loopTime.value_or(0.f));
                    })
      .StaticMethod("UnSchedule", [](ScheduleAction action) { S::UnSchedule(action); })
      .StaticMethod("UnScheduleAll", [] { S::UnScheduleAll(); })
      // The marks by action: schedules[fn] is true while fn's repetition is alive.
      .Field("schedules", &S::schedules)
      .Method("_Schedule", [](S& s, ScheduleAction action, float delayTime, std::optional<bool> loop,
                              std::optional<float> loopTime) {
        // Same defaults as the static form, but on the given instance; change both together.
        s._Schedule(action, delayTime, loop.value_or(false), loopTime.value_or(0.f));
      });
}

void BindLiteSM() {
  // New creates the state under a shared_ptr. That ownership is what lets FromLua hand the same
  // object back to a callback.
  lua::Bind<LiteState>("TAMSEL.LiteState")
      .StaticMethod("New", [] { return std::make_shared<LiteState>(); })
      .Field("Name", &LiteState::Name)
      .Field("LastState", &LiteState::LastState)
      .Field("TickTime", &LiteState::TickTime)
      .Field("LoopTimes", &LiteState::LoopTimes)
      .Property("Performer",
                [](const LiteState& s) -> std::shared_ptr<LiteSM> {
                  // Gives Lua a shared owner of the machine, or null when the state has no
                  // performer or the machine is not held by a shared_ptr.
                  return s.Performer ? s.Performer->weak_from_this().lock() : nullptr;
                })
      // Reading a callback tells whether one is set.
      .Property(
          "OnEnter", [](const LiteState& s) { return static_cast<bool>(s.OnEnter); },
          [](LiteState& s, LuaStateCallback fn) { s.OnEnter = FromLua(std::move(fn)); })
      .Property(
          "OnUpdate", [](const LiteState& s) { return static_cast<bool>(s.OnUpdate); },
          [](LiteState& s, LuaStateCallback fn) { s.OnUpdate = FromLua(std::move(fn)); })
      .Property(
          "OnExit", [](const LiteState& s) { return static_cast<bool>(s.OnExit); },
          [](LiteState& s, LuaStateCallback fn) { s.OnExit = FromLua(std::move(fn)); })
      .Method("OnNotifyEnter", [](LiteState& s) { s.OnNotifyEnter(); })
      .Method("OnNotifyUpdate", [](LiteState& s) { s.OnNotifyUpdate(); })
      .Method("OnNotifyExit", [](LiteState& s) { s.OnNotifyExit(); });

  // Add has two forms under one name: a ready-made state, or a name with enter, update and exit
  // callbacks. Writing NextState goes through SetNextState, while CurState is bound without a
  // setter.
  lua::Bind<LiteSM>("TAMSEL.LiteSM")
      .StaticMethod("New", [] { return std::make_shared<LiteSM>(); })
      .Method("Add", [](LiteSM& sm, const std::string& name, StatePtr state) { return sm.Add(name, std::move(state)); })
      .Method("Add",
              [](LiteSM& sm, const std::string& name, LuaStateCallback onEnter, LuaStateCallback onUpdate,
                 LuaStateCallback onExit) {
                // The three callbacks are wrapped separately, so an empty one leaves its slot
                // unset without affecting the others.
                return sm.Add(name, FromLua(std::move(onEnter)), FromLua(std::move(onUpdate)),
                              FromLua(std::move(onExit)));
              })
      .Method("Clear", &LiteSM::Clear)
      .Method("Update", &LiteSM::Update)
      .Property("CurState", [](const LiteSM& sm) { return sm.CurState(); })
      .Property(
          "NextState", [](const LiteSM& sm) { return sm.NextState(); },
          [](LiteSM& sm, const std::string& value) { sm.SetNextState(value); })
      .Field("StateLocked", &LiteSM::StateLocked)
      .Method("SetIntParam", &LiteSM::SetIntParam)
      .Method("SetFloatParam", &LiteSM::SetFloatParam)
      .Method("SetLongParam", &LiteSM::SetLongParam)
      .Method("SetBoolParam", &LiteSM::SetBoolParam)
      .Method("SetStringParam", &LiteSM::SetStringParam)
      .Method("SetVec3Param", &LiteSM::SetVec3Param)
      .Method("SetGameObjParam", &LiteSM::SetGameObjParam)
      .Method("GetIntParam", &LiteSM::GetIntParam)
      .Method("GetFloatParam", &LiteSM::GetFloatParam)
      .Method("GetLongParam", &LiteSM::GetLongParam)
      .Method("GetBoolParam", &LiteSM::GetBoolParam)
      .Method("GetStringParam", &LiteSM::GetStringParam)
      .Method("GetVec3Param", &LiteSM::GetVec3Param)
      .Method("GetGameObjParam", &LiteSM::GetGameObjParam);
}

}  // namespace

void RegisterToolkitBindings() {
  // LiteSM is the last class bound below, so finding it means the earlier bindings ran too. Asking
  // the registry instead of keeping a flag here is what allows another run once the registry has
  // been reset.
  if (lua::detail::Registry::Get().FindClass(typeid(LiteSM))) return;
  // The component bindings name engine::Component as their base, so the engine's classes go in
  // first.
  lua::RegisterEngineBindings();
  BindSceneVariables();
  BindRandomInstance();
  BindScheduleManager();
  BindLiteSM();
}

void RegisterToolkitTypes() {
  // Resetting the Lua bindings does not clear this flag, so the factory is filled once per
  // process.
  static bool done = false;
  if (done) return;
  done = true;
  // These names match the ones given to Bind, so a component created by name and its Lua class go
  // by the same word.
  engine::ComponentFactory::Register<SceneVariables>("SceneVariables");
  engine::ComponentFactory::Register<RandomInstance>("RandomInstance");
  engine::ComponentFactory::Register<ScheduleManager>("ScheduleManager");
}
