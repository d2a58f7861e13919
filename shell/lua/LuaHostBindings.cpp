/*
 * Exposes the Lua host's managers, injections and helpers to scripts, and registers its component
 * types by name with the engine's factory. RegisterAllLuaBindings binds the host's own classes,
 * then runs the registrars collected by AddLuaBindingRegistrar. RegisterLuaHostTypes is the
 * separate entry for the factory. The two guard against repeats differently: the host bindings
 * look in the binding registry, which can be reset, while the factory types rely on a flag that
 * lasts as long as the process.
 */
#include "shell/lua/LuaHostBindings.h"
#include "shell/lua/LuaHostBindingParts.h"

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

// What both environments show scripts.
template <typename M>
void BindEnvironment(lua::Binder<M, false>& b) {
  // The binder's type depends on M, so the `template` keyword is needed for Base<> to parse. The
  // static properties are lambdas evaluated at each access, so scripts see the manager's current
  // values, not those from bind time. Of these, only frameworkPathFolder can be set from a script.
  b.template Base<engine::Component>()
      .StaticProperty("Instance", [] { return M::Instance(); })
      .StaticProperty("HasGameStart", [] { return M::HasGameStart; })
      .StaticProperty("CurrentGameFolder", [] { return M::CurrentGameFolder; })
      .StaticProperty(
          "frameworkPathFolder", [] { return M::frameworkPathFolder; },
          [](const std::string& folder) { M::frameworkPathFolder = folder; })
      .StaticProperty("luaAssetbundleAssetName", [] { return M::luaAssetbundleAssetName; })
      .StaticProperty("luaScriptsFolder", [] { return M::luaScriptsFolder; })
      .StaticProperty("commonMainScriptName", [] { return M::commonMainScriptName; })
      .StaticProperty("gameMainScriptName", [] { return M::gameMainScriptName; })
      // The text, then the path the loader settled on (the chunk name).
      .StaticMethod("CustomLoader",
                    [](const std::string& filepath, lua::Out<std::string>& chunkName) {
                      // The loader may rewrite the path it is given, so it works on a copy.
                      // chunkName is filled in even when no text was found.
                      std::string path = filepath;
                      std::optional<std::string> text = M::CustomLoader(path);
                      chunkName = path;
                      return text;
                    })
      .Method("SafeDoString",
              [](M& m, const std::string& scriptContent, std::optional<bool> isLoggingError) {
                // Leaving out the second argument passes true; a script has to pass false
                // explicitly to change that.
                m.SafeDoString(scriptContent, isLoggingError.value_or(true));
              })
      .Method("Restart", [](M& m) { m.Restart(); })
      .Method("ReloadScript", [](M& m, const std::string& scriptName) { m.ReloadScript(scriptName); });
  BindManagerHooks(b);
}

void BindEnvironments() {
  auto main = lua::Bind<QualaManagerMain>("QualaManagerMain");
  BindEnvironment(main);
  // Kept out of BindEnvironment because it is bound for the container's manager alone; the shared
  // template would require the member on both managers.
  main.StaticProperty(
      "containerPathFolder", [] { return QualaManagerMain::containerPathFolder; },
      [](const std::string& folder) { QualaManagerMain::containerPathFolder = folder; });

  auto game = lua::Bind<QualaManager>("QualaManager");
  BindEnvironment(game);
  // The result of RestartGame reaches the script as a routine value, whereas the shared Restart
  // returns nothing.
  game.Method("RestartGame", [](QualaManager& m) { return lua::RoutineValue(m.RestartGame()); })
      .Method("QuitGame", &QualaManager::QuitGame);

  lua::Bind<LuaUpdater>("LuaUpdater").Base<engine::Component>();
  lua::Bind<QualaEnvStarter>("QualaEnvStarter").Base<engine::Component>();
}

std::vector<engine::Object*> Objects(const std::vector<ObjectField>& fields) {
  // One entry per field, in order: a field that resolves to null still takes its place, so
  // positions match the component's list.
  std::vector<engine::Object*> out;
  out.reserve(fields.size());
  for (const ObjectField& f : fields) out.push_back(f.get());
  return out;
}

void BindInjections() {
  // A new ValueType enumerator needs a line here as well, or scripts have no name for it.
  lua::Enum<ValueType>("ValueType")
      .Value("FloatValue", ValueType::FloatValue)
      .Value("IntValue", ValueType::IntValue)
      .Value("StringValue", ValueType::StringValue)
      .Value("Vector2Value", ValueType::Vector2Value)
      .Value("Vector3Value", ValueType::Vector3Value)
      .Value("AtlasValue", ValueType::AtlasValue)
      .Value("AniCurveValue", ValueType::AniCurveValue)
      .Value("ObjectValue", ValueType::ObjectValue)
      .Value("ListObjectValue", ValueType::ListObjectValue);

  // Scripts get the component's own record (Injection.new() makes one of
  // their own); the object fields are read-only (an asset set from Lua would
  // not be kept loaded by the record).
  lua::Bind<Injection>("Injection")
      .StaticMethod("new", [] { return Injection{}; })
      .Field("remark", &Injection::remark)
      .Field("name", &Injection::name)
      .Field("valueType", &Injection::valueType)
      .Field("strValue", &Injection::strValue)
      .Field("intValue", &Injection::intValue)
      .Field("floatValue", &Injection::floatValue)
      .Field("vec2Value", &Injection::vec2Value)
      .Field("vec3Value", &Injection::vec3Value)
      .Field("listStrValue", &Injection::listStrValue)
      .Field("aniCurve", &Injection::aniCurve)
      .Property("objValue", [](const Injection& i) { return i.objValue.get(); })
      .Property("listObjValue", [](const Injection& i) { return Objects(i.listObjValue); })
      .Property("atlasValue", [](const Injection& i) { return i.atlasValue.get(); });

  lua::Bind<SceneInjections>("SceneInjections")
      .Base<engine::Component>()
      .Field("variables", &SceneInjections::variables);
}

void BindExtensions() {
  // Takes nil and destroyed objects (they arrive as null).
  lua::Bind<OrvaneEngineObjectExtention>("OrvaneEngineObjectExtention")
      .StaticMethod("IsNull", [](engine::Object* o) { return OrvaneEngineObjectExtention::IsNull(o); });
  lua::Bind<LuaExtensions>("LuaExtensions").StaticMethod("ToTextureArray", [](const std::vector<engine::Object*>& list) {
    std::vector<engine::Texture*> textures = LuaExtensions::ToTextureArray(list);
    // Widens the pointers back to Object* for the binding, nulls included: a live texture, a
    // non-texture and another live texture come back as texture, null, texture.
    return std::vector<engine::Object*>(textures.begin(), textures.end());
  });
}

// The list is created on first use, so a registrar added during another file's static
// initialization still finds it constructed.
std::vector<void (*)()>& Registrars() {
  static std::vector<void (*)()> registrars;
  return registrars;
}

}  // namespace

void RegisterLuaHostBindings() {
  using namespace host_parts;
  // Placed before the registry check, so it runs on every call, even when the host's own classes
  // are already bound.
  RegisterShellBindings();
  // The registry is the record of what is bound, so this runs again after ResetBindings().
  if (lua::detail::Registry::Get().FindClass(typeid(QualaManagerMain))) return;
  // Binds QualaManagerMain first, the class whose presence stands for the whole set in the check
  // above. Once it is registered, none of these four calls run again until the registry is reset.
  BindEnvironments();
  BindInjections();
  BindBehaviours();
  BindExtensions();
}

void AddLuaBindingRegistrar(void (*registrar)()) {
  auto& list = Registrars();
  // Null and already listed functions are dropped, so adding the same one twice still runs it once
  // per pass. Adding does not run it: a registrar added after RegisterAllLuaBindings waits for the
  // next call.
  if (registrar && std::find(list.begin(), list.end(), registrar) == list.end()) list.push_back(registrar);
}

void RegisterAllLuaBindings() {
  // The host's classes go first, so registrars can count on them being bound.
  RegisterLuaHostBindings();
  // Registrars run in the order they were added, and again on every call, because the repeat check
  // covers only the host's own set. A registrar must not add another from inside this loop:
  // growing the vector would invalidate the iteration.
  for (void (*registrar)() : Registrars()) registrar();
}

void RegisterLuaHostTypes() {
  // Unlike the check in RegisterLuaHostBindings, this flag is not tied to the binding registry, so
  // resetting the bindings does not register the types a second time.
  static bool done = false;
  if (done) return;
  done = true;
  // The factory name is a separate string, so renaming a C++ class does not by itself change the
  // name its component is registered under.
  engine::ComponentFactory::Register<QualaEnvStarter>("QualaEnvStarter");
  engine::ComponentFactory::Register<QualaManagerMain>("QualaManagerMain");
  engine::ComponentFactory::Register<QualaManager>("QualaManager");
  engine::ComponentFactory::Register<LuaUpdater>("LuaUpdater");
  engine::ComponentFactory::Register<LuaBehaviour>("LuaBehaviour");
  engine::ComponentFactory::Register<LuaBehaviourMain>("LuaBehaviourMain");
  engine::ComponentFactory::Register<SceneInjections>("SceneInjections");
  engine::ComponentFactory::Register<LuaTriggerBehaviour2D>("LuaTriggerBehaviour2D");
  engine::ComponentFactory::Register<LuaTriggerBehaviour>("LuaTriggerBehaviour");
  engine::ComponentFactory::Register<LuaCollisionBehaviour2D>("LuaCollisionBehaviour2D");
  engine::ComponentFactory::Register<LuaCollisionBehaviour>("LuaCollisionBehaviour");
  engine::ComponentFactory::Register<LuaCollisionStayBehaviour>("LuaCollisionStayBehaviour");
  engine::ComponentFactory::Register<LuaCollisionStayBehaviour2D>("LuaCollisionStayBehaviour2D");
}
