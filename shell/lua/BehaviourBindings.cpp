// The Lua-bound components and their contact records for scripts.
#include "shell/lua/LuaHostBindingParts.h"
#include "shell/lua/LuaHostBindings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "shell/lua/Injection.h"
#include "shell/lua/LuaBehaviour.h"
#include "shell/lua/LuaBehaviourMain.h"
#include "shell/lua/LuaBehaviourMessage.h"
#include "shell/lua/LuaExtensions.h"
#include "shell/lua/QualaEnvStarter.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"
#include "shell/lua/ShellBindings.h"

namespace lua = engine::lua;

namespace {

// Turns an unset table handle into no value, so a script reading the property isn't given an
// invalid table. The setters below do the reverse with value_or(lua::Table()).
std::optional<lua::Table> Held(const lua::Table& t) {
  if (!t.valid()) return std::nullopt;
  return t;
}

}  // namespace

namespace host_parts {

// Binds each base class ahead of the classes that name it in Base, so scripts reach the shared
// members through any derived component. Runs no script itself.
void BindBehaviours() {
  using B = LuaBehaviourBase;
  // Assigning luaScript only stores the asset; the script is run by Awake or SetScript. Setting
  // returnScriptEnv to no value stores an empty table, after which GetTable gives nothing and
  // AnimationCallback returns at once. isManualSetScript has only a getter, because it decides
  // whether Awake and Start act, and SetScript is what sets it.
  lua::Bind<B>("LuaBehaviourBase")
      .Base<engine::Component>()
      .Method("SetScript", &B::SetScript)
      .Method("GetTable", &B::GetTable)
      .Method("AnimationCallback", &B::AnimationCallback)
      .Method("ApplicationDidEnterBackground", &B::ApplicationDidEnterBackground)
      .Method("ApplicationWillEnterForeground", &B::ApplicationWillEnterForeground)
      .Property(
          "luaScript", [](const B& b) { return b.luaScript; },
          [](B& b, std::shared_ptr<engine::TextAsset> script) { b.luaScript = std::move(script); })
      .Property(
          "sceneInjections", [](const B& b) { return b.sceneInjections.get(); },
          [](B& b, SceneInjections* shared) { b.sceneInjections = shared; })
      .Field("injections", &B::injections)
      .Property(
          "scriptEnv", [](const B& b) { return Held(b.scriptEnv); },
          [](B& b, std::optional<lua::Table> t) { b.scriptEnv = t.value_or(lua::Table()); })
      .Property(
          "returnScriptEnv", [](const B& b) { return Held(b.returnScriptEnv); },
          [](B& b, std::optional<lua::Table> t) { b.returnScriptEnv = t.value_or(lua::Table()); })
      .Property("isManualSetScript", [](const B& b) { return b.isManualSetScript; });
  // Adds no members for scripts: what LuaBehaviour changes are overrides that the host calls while
  // starting a script.
  lua::Bind<LuaBehaviour>("LuaBehaviour").Base<B>();
  lua::Bind<LuaBehaviourMain>("LuaBehaviourMain").Base<B>().Method("Native_Callback", &LuaBehaviourMain::Native_Callback);

  // Setup is the same call that LuaBehaviour::SetMessager makes right after adding a forwarder, so
  // a script that adds one itself can link it to its component. mLuaBehaviour can be read but not
  // assigned.
  lua::Bind<LuaBehaviourMessageBase>("LuaBehaviourMessageBase")
      .Base<engine::Component>()
      .Property("mLuaBehaviour", [](const LuaBehaviourMessageBase& m) { return m.mLuaBehaviour.get(); })
      .Method("Setup", &LuaBehaviourMessageBase::Setup);
  // These six types match the six groups of handler names in SetMessager. They add nothing to the
  // base here, but need their own names so that scripts can tell them apart.
  lua::Bind<LuaTriggerBehaviour2D>("LuaTriggerBehaviour2D").Base<LuaBehaviourMessageBase>();
  lua::Bind<LuaTriggerBehaviour>("LuaTriggerBehaviour").Base<LuaBehaviourMessageBase>();
  lua::Bind<LuaCollisionBehaviour2D>("LuaCollisionBehaviour2D").Base<LuaBehaviourMessageBase>();
  lua::Bind<LuaCollisionBehaviour>("LuaCollisionBehaviour").Base<LuaBehaviourMessageBase>();
  lua::Bind<LuaCollisionStayBehaviour>("LuaCollisionStayBehaviour").Base<LuaBehaviourMessageBase>();
  lua::Bind<LuaCollisionStayBehaviour2D>("LuaCollisionStayBehaviour2D").Base<LuaBehaviourMessageBase>();

  // The 3D records come first, the contact point ahead of the collision that has the contacts
  // field.
  lua::Record<ContactPointInfo>("ContactPointInfo")
      .Field("point", &ContactPointInfo::point)
      .Field("normal", &ContactPointInfo::normal);
  lua::Record<CollisionInfo>("CollisionInfo")
      .Field("gameObject", &CollisionInfo::gameObject)
      .Field("collider", &CollisionInfo::collider)
      .Field("relativeVelocity", &CollisionInfo::relativeVelocity)
      .Field("contacts", &CollisionInfo::contacts);
  // The 2D records use the same field names as the 3D ones, so a handler reads contacts, point and
  // normal alike in both.
  lua::Record<ContactPoint2DInfo>("ContactPoint2DInfo")
      .Field("point", &ContactPoint2DInfo::point)
      .Field("normal", &ContactPoint2DInfo::normal);
  lua::Record<Collision2DInfo>("Collision2DInfo")
      .Field("gameObject", &Collision2DInfo::gameObject)
      .Field("collider", &Collision2DInfo::collider)
      .Field("relativeVelocity", &Collision2DInfo::relativeVelocity)
      .Field("contacts", &Collision2DInfo::contacts);
}

}  // namespace host_parts
