/*
 * Builds, feeds and closes the Lua state of one environment. Init builds the state and then
 * subscribes to scene loads; Restart only disposes and builds, so the subscription outlives a
 * single state. Script text runs through SafeCall, which does nothing without an open state.
 * HasGameStart is false while a state is being built, which holds back the scene and quit calls
 * until GameMain.Start() has returned.
 */
#include "shell/lua/QualaBaseManager.h"

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"

namespace {
// Lua does the module lookup: these run with the name as `...`.
constexpr const char* kRequire = "require((...))";
// require returns the cached module while package.loaded has an entry, so the entry is cleared
// first to make it load the text again.
constexpr const char* kReload = "local name = ...\npackage.loaded[name] = nil\nrequire(name)";
constexpr const char* kStart = "GameMain.Start()";
constexpr const char* kLevelLoaded = "GameMain.OnLevelWasLoaded((...))";
constexpr const char* kQuit = "GameMain.OnApplicationQuit()";
}  // namespace

template <typename T>
QualaBaseManager<T>::QualaBaseManager() {
  // The statics are per environment and per run: a new world starts clean.
  static bool hooked = [] {
    // The static local adds this hook once for each T, however many managers are constructed.
    engine::World::hooks().reset.Add([] {
      frameworkPathFolder = "LuaScripts/";
      CurrentGameFolder.clear();
      HasGameStart = false;
    });
    return true;
  }();
  (void)hooked;
}

template <typename T>
QualaBaseManager<T>::~QualaBaseManager() {
  Unsubscribe();
  // Whoever still holds the environment (a Lua-bound component) holds a closed one.
  if (luaEnv) luaEnv->Close();
}

template <typename T>
void QualaBaseManager<T>::Awake() {
  if (auto starter = engine::Resources::Load<engine::ObjectTemplate>("LuaEnvStarter")) {
    engine::Instantiate(*starter);
  } else {
    engine::Log::Error("You haven't generated quala wrap classes!!!");
  }
  // Must come after the starter is instantiated: this call leads to Init, which creates the state,
  // and the bindings have to be registered by then.
  MonoSingleton<T>::Awake();
}

template <typename T>
void QualaBaseManager<T>::Init() {
  BuildState();
  if (sceneLoaded_ == 0) {
    // The handler holds a Ref, not a bare this, so a scene load after the manager is gone finds
    // null and is ignored.
    engine::Ref<QualaBaseManager> self(this);
    sceneLoaded_ = engine::SceneManager::sceneLoaded().Add([self](engine::Scene* scene, engine::LoadSceneMode) {
      if (QualaBaseManager* m = self.get()) m->OnSceneLoaded(scene);
    });
  }
}

template <typename T>
void QualaBaseManager<T>::BuildState() {
  auto env = std::make_shared<LuaEnv>();
  // Stored before any script runs, because SafeCall reads the member.
  luaEnv = env;
  HasGameStart = false;
  if (CustomLoaderFn loader = GetCustomLoader()) {
    env->state().AddLoader(
        [loader](const std::string& module, std::string* chunkName) -> std::optional<std::string> {
          std::string filepath = module;
          std::optional<std::string> text = loader(filepath);
          // The loader rewrites filepath to the path it looked up, for example "ui.menu" to
          // "ui/menu.lua.txt"; it becomes the chunk name only when text was found.
          if (text) *chunkName = filepath;
          return text;
        });
  }
  env->state().SetNotFoundText([](const std::string& module) {
    return "no script '" + module + "' in the built-in scripts or the packs";
  });

  SafeCall(kRequire, commonMainScriptName, false);

  LuaUpdater* updater = this->gameObject()->template GetComponent<LuaUpdater>();
  if (!updater) updater = this->gameObject()->template AddComponent<LuaUpdater>();
  luaUpdater = updater;
  // The per-frame globals are read here, after CommonMain and before GameMain, so they have to
  // exist once CommonMain has run.
  if (updater) updater->OnInit(env);

  SafeCall(kRequire, gameMainScriptName, false);
  SafeCall(kStart, std::nullopt, false);
  HasGameStart = true;
}

template <typename T>
void QualaBaseManager<T>::Dispose() {
  // The updater lets go of its handles while the state they belong to is still open.
  if (LuaUpdater* updater = luaUpdater.get()) updater->OnDispose();
  if (luaEnv) {
    try {
      luaEnv->Close();
      luaEnv.reset();
    } catch (...) {
      // Keep the reference: the state could not be closed.
    }
  }
}

template <typename T>
void QualaBaseManager<T>::SafeCall(const std::string& text, const std::optional<std::string>& arg, bool isLoggingError) {
  std::shared_ptr<LuaEnv> env = luaEnv;  // the text may dispose the environment
  if (!env || !env->IsOpen()) return;
  std::optional<LuaFailure> failed = env->Run(text, "chunk", arg);
  if (failed && isLoggingError)
    engine::Log::Error("Quala exception : " + failed->message + "\n " + failed->traceback);
}

template <typename T>
void QualaBaseManager<T>::SafeDoString(const std::string& scriptContent, bool isLoggingError) {
  SafeCall(scriptContent, std::nullopt, isLoggingError);
}

template <typename T>
void QualaBaseManager<T>::Restart() {
  Dispose();
  BuildState();
}

template <typename T>
void QualaBaseManager<T>::ReloadScript(const std::string& scriptName) {
  SafeCall(kReload, scriptName, true);
}

template <typename T>
void QualaBaseManager<T>::Update() {
  std::shared_ptr<LuaEnv> env = luaEnv;
  if (!env || !env->IsOpen()) return;
  env->state().Tick();
  // Counts engine frames, not frames of this state: frames 100 and 200 collect, whenever the state
  // was built.
  if (engine::Time::frameCount() % 100 == 0) {
    env->state().FullGC();
    ++fullCollections_;
  }
}

template <typename T>
void QualaBaseManager<T>::OnSceneLoaded(engine::Scene* scene) {
  if (!luaEnv || !HasGameStart || !scene) return;
  SafeCall(kLevelLoaded, scene->name(), false);
}

template <typename T>
void QualaBaseManager<T>::OnApplicationQuit() {
  if (!luaEnv || !HasGameStart) return;
  // Unsubscribes first, so no scene load reaches GameMain after its quit call.
  Unsubscribe();
  SafeCall(kQuit, std::nullopt, false);
}

template <typename T>
void QualaBaseManager<T>::Unsubscribe() {
  // Zero means not subscribed, so the destructor can call this again after quit.
  if (sceneLoaded_ != 0) engine::SceneManager::sceneLoaded().Remove(sceneLoaded_);
  sceneLoaded_ = 0;
}

// The member definitions are visible only in this file, so another T needs its own line here to
// link.
template class QualaBaseManager<QualaManagerMain>;
template class QualaBaseManager<QualaManager>;
