#pragma once
// The common part of the two Lua environments (the container's and the
// current sub-game's): creates the Lua state with the environment's script
// loader, requires the entry modules "CommonMain" and "GameMain", runs
// GameMain.Start(), forwards scene loads and quit to GameMain, ticks the state
// every frame and collects all its garbage every 100th frame. A LuaUpdater on
// the same object calls the scripts' per-frame globals.
//
// T is QualaManagerMain or QualaManager; the members are defined in
// QualaBaseManager.cpp for those two.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/MonoSingleton.h"
#include "engine/core/Event.h"
#include "engine/core/Scene.h"
#include "shell/lua/LuaEnv.h"
#include "shell/lua/LuaUpdater.h"

template <typename T>
class QualaBaseManager : public MonoSingleton<T> {
 public:
  // Finds a module's text: filepath comes in as the module path ("ui.menu")
  // and goes out as the chunk name; nullopt when no place has it.
  using CustomLoaderFn = std::function<std::optional<std::string>(std::string& filepath)>;

  static inline const std::string luaAssetbundleAssetName = "Lua";
  static inline const std::string luaScriptsFolder = "LuaScripts";
  static inline const std::string commonMainScriptName = "CommonMain";
  static inline const std::string gameMainScriptName = "GameMain";

  // Folder of the built-in scripts in the app's resources.
  static inline std::string frameworkPathFolder = "LuaScripts/";
  // The game folder the state was built for (the sub-game environment's).
  static inline std::string CurrentGameFolder;
  // GameMain.Start() has run for the current state.
  static inline bool HasGameStart = false;

  // The environment's state: empty before creation and after disposal.
  std::shared_ptr<LuaEnv> luaEnv;
  engine::Ref<LuaUpdater> luaUpdater;

  QualaBaseManager();
  ~QualaBaseManager() override;

  // Creation handler: the binding starter, then the singleton's registration and Init.
  void Awake() override;
  void Init() override;
  void Dispose() override;
  virtual CustomLoaderFn GetCustomLoader() { return nullptr; }

  // Runs a Lua text in the globals under the chunk name "chunk". A failure
  // is logged ("Quala exception : ...") when isLoggingError is set, dropped
  // otherwise; nothing reaches the caller. Does nothing without a state.
  void SafeDoString(const std::string& scriptContent, bool isLoggingError);
  std::shared_ptr<LuaEnv> GetLuaEnv() const { return luaEnv; }
  // Disposes the state and builds a new one (no second scene subscription).
  void Restart();
  // Forgets a required module and requires it again.
  void ReloadScript(const std::string& scriptName);

  void Update() override;
  void OnApplicationQuit() override;

  // Full collections run so far by this manager.
  std::size_t FullCollections() const { return fullCollections_; }

 protected:
  // Init's steps 1 to 4: new state with the loader, CommonMain, the
  // per-frame globals, GameMain and GameMain.Start().
  void BuildState();
  // SafeDoString with `...` in the text standing for arg.
  void SafeCall(const std::string& text, const std::optional<std::string>& arg, bool isLoggingError);

 private:
  void OnSceneLoaded(engine::Scene* scene);
  void Unsubscribe();

  engine::HandlerId sceneLoaded_ = 0;
  std::size_t fullCollections_ = 0;
};
