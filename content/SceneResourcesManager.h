#pragma once
// The front door for every scene: a scene whose name contains "MainApp_"
// comes from the main app's pack, any other from the current sub-game's
// pack, and, as the load pattern allows, from the built-in scenes. All
// members are static; scripts read and replace the fields. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "content/LoadPattern.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

class SceneResourcesManager {
 public:
  SceneResourcesManager() = delete;

  using LoadedCallback = std::function<void(const std::string& sceneName)>;

  static inline std::string MAIN_APP_SCENE_PREFIX = "MainApp_";
  static inline std::shared_ptr<ILoadPattern> LoadPattern = std::make_shared<DefaultLoadPattern>();

  // True when a load was started; callback gets the scene name once it has finished.
  static bool LoadSceneAsync(const std::string& sceneName, LoadedCallback callback,
                             engine::LoadSceneMode mode = engine::LoadSceneMode::Single);
  // The started load, or null.
  static std::shared_ptr<engine::AsyncOperation> LoadSceneAsync(
      const std::string& sceneName, engine::LoadSceneMode mode = engine::LoadSceneMode::Single);
  static bool LoadSceneAsync(std::shared_ptr<engine::AsyncOperation>& operation, const std::string& sceneName,
                             LoadedCallback callback, engine::LoadSceneMode mode = engine::LoadSceneMode::Single);

  static void GenerateSceneObject(const std::string& sceneName);
};
