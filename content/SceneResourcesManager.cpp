/*
 * Starts scene loads by trying the sources the load pattern allows, asset bundles before built-in
 * scenes. One overload does the work and the other two wrap it. A started load goes both to the
 * caller and to a watcher that fires the callback; a refused one leaves the operation null and
 * never calls back.
 */
#include "content/SceneResourcesManager.h"

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/CoroutineExecutor.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"

using engine::Log;

namespace {

// The constant exists only so that its initialiser registers the hook during static
// initialisation.
[[maybe_unused]] const bool kResetHooked = [] {
  engine::World::hooks().reset.Add([] {
    // These values repeat the initialisers in the header, so the two places must change together.
    SceneResourcesManager::MAIN_APP_SCENE_PREFIX = "MainApp_";
    SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
  });
  return true;
}();

// Calls back once the load has finished; the watcher then removes itself.
void Watch(const std::shared_ptr<engine::AsyncOperation>& operation, const std::string& sceneName,
           SceneResourcesManager::LoadedCallback callback) {
  // The name and callback are captured by value because the load finishes after this call has
  // returned.
  CoroutineExecutor::Create(operation, [sceneName, callback = std::move(callback)] {
    if (callback) callback(sceneName);
  });
}

// Null means the pack could not serve the scene, either because its manager has no instance or
// because the manager started nothing; the caller may then try the built-in scenes.
std::shared_ptr<engine::AsyncOperation> FromPack(const std::string& sceneName, engine::LoadSceneMode mode) {
  // Containment, not prefix: "Intro_MainApp_Menu" is a main-app scene too.
  if (sceneName.find(SceneResourcesManager::MAIN_APP_SCENE_PREFIX) != std::string::npos) {
    AssetBundleManager* main = AssetBundleManager::Instance();
    return main ? main->LoadSceneAsync(sceneName, mode) : nullptr;
  }
  AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
  return sub ? sub->LoadSceneAsync(sceneName, mode) : nullptr;
}

}  // namespace

bool SceneResourcesManager::LoadSceneAsync(std::shared_ptr<engine::AsyncOperation>& operation,
                                           const std::string& sceneName, LoadedCallback callback,
                                           engine::LoadSceneMode mode) {
  // Cleared first, so a false result never leaves the caller holding an earlier load.
  operation = nullptr;
  if (!LoadPattern) {
    Log::Warning("SceneResourcesManager.LoadPattern is not set: no scene is served");
    return false;
  }
  const LoadPatternEnum pattern = LoadPattern->SceneLoadPatternEnum();
  if (pattern == LoadPatternEnum::AssetBundle || pattern == LoadPatternEnum::All) {
    operation = FromPack(sceneName, mode);
    if (operation) {
      // The callback is moved only once a load exists, so a pack that gives nothing leaves it
      // intact for the built-in attempt below.
      Watch(operation, sceneName, std::move(callback));
      return true;
    }
  }
  if (pattern == LoadPatternEnum::Original || pattern == LoadPatternEnum::All) {
    if (engine::Resources::FindScene(sceneName)) {
      operation = engine::SceneManager::LoadSceneAsync(sceneName, mode);
      Watch(operation, sceneName, std::move(callback));
      return true;
    }
    Log::Error("Editor Mode.Loading Scene Fail:" + sceneName + ".Please Add the scene in building setting");
    return false;
  }
  // Reached when the pattern allows only bundles and the pack gave nothing.
  return false;
}

bool SceneResourcesManager::LoadSceneAsync(const std::string& sceneName, LoadedCallback callback,
                                           engine::LoadSceneMode mode) {
  std::shared_ptr<engine::AsyncOperation> operation;
  return LoadSceneAsync(operation, sceneName, std::move(callback), mode);
}

std::shared_ptr<engine::AsyncOperation> SceneResourcesManager::LoadSceneAsync(const std::string& sceneName,
                                                                              engine::LoadSceneMode mode) {
  std::shared_ptr<engine::AsyncOperation> operation;
  // The result can be ignored because a refused load leaves the operation null.
  LoadSceneAsync(operation, sceneName, nullptr, mode);
  return operation;
}

void SceneResourcesManager::GenerateSceneObject(const std::string&) {}
