#pragma once
// A component that binds a Lua class to its scene object. Its script text
// runs in a private environment table inside a Lua environment (the
// sub-game's for LuaBehaviour, the container's for LuaBehaviourMain) and
// returns a class table; the component makes one instance with New() and
// forwards its life events to the instance's handlers: Awake, Start,
// OnEnable, OnDisable, OnApplicationFocus(focused), OnDestroy (after the
// instance's Delete), ApplicationDidEnterBackground and
// ApplicationWillEnterForeground (messages by those names), and any function
// named by an animation event (message "AnimationCallback" with the name).
// `this` is the component; each injection is present under its name.
//
// A script failure is not caught here: it leaves the callback as a
// LuaScriptError, which the engine's guard reports (or the calling script
// receives), and the rest of that event does not run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/lua/Lua.h"
#include "shell/lua/Injection.h"
#include "shell/lua/LuaEnv.h"

class LuaBehaviourBase : public engine::Component {
 public:
  using Handler = LuaHandler<engine::lua::Table>;

  std::shared_ptr<engine::TextAsset> luaScript;
  engine::Ref<SceneInjections> sceneInjections;
  std::vector<Injection> injections;
  // The environment the script runs in; set when the script starts.
  std::shared_ptr<LuaEnv> luaEnv;
  Handler luaAwake, luaStart;
  Handler luaOnDestroy, luaOnEnable, luaOnDisable;
  Handler luaEnterForeground, luaEnterBackground;
  LuaHandler<engine::lua::Table, bool> luaApplicationFoucs;
  // The script's private environment, and the bound instance.
  engine::lua::Table scriptEnv;
  engine::lua::Table returnScriptEnv;
  bool isManualSetScript = false;

  LuaBehaviourBase();

  // The sub-game environment (created on first use).
  virtual std::shared_ptr<LuaEnv> GetLuaEnv();
  virtual void CheckAssetBundleManager() {}
  virtual void SetMessager() {}
  // A script path relative to the current game's folder.
  virtual std::shared_ptr<engine::TextAsset> LoadLuaScript(const std::string& assetName);

  // Loads and starts a script on a component created without one; Awake and
  // Start run at once.
  void SetScript(const std::string& assetname);
  // The bound instance, nothing before the start.
  std::optional<engine::lua::Table> GetTable() const;
  // Calls the instance's function of that name with the instance, if it has one.
  void AnimationCallback(const std::string& luaMethod);
  void ApplicationDidEnterBackground();
  void ApplicationWillEnterForeground();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focused) override;
  void OnDestroy() override;

  template <typename T>
  static void DescribeBase(engine::Fields<T>& f) {
    f.Field("luaScript", &LuaBehaviourBase::luaScript)
        .Field("sceneInjections", &LuaBehaviourBase::sceneInjections)
        .Field("injections", &LuaBehaviourBase::injections);
  }

 protected:
  // Runs the text, makes the instance, reads the handlers, calls Awake.
  void StartScript();
  // Calls a handler with the instance; a failure leaves as LuaScriptError.
  void Call(const Handler& handler);
  // Sets this and the injections on a table (the private one or the instance).
  void PutNames(const engine::lua::Table& target);
};
