#pragma once
// Loads scenes by name from the scene sources (built-in resources, loaded
// bundles), single or additive, at once or over the next frames.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Scene.h"

namespace engine {

class AsyncOperation;
class Document;
class GameObject;

class SceneManager {
 public:
  // A source answers a scene name with its document, or nothing.
  using SceneSource = std::function<std::shared_ptr<const Document>(const std::string& name)>;
  static int AddSceneSource(SceneSource source);  // newest sources are asked first
  static void RemoveSceneSource(int id);
  static bool CanLoad(const std::string& name);

  // Loads at once; null (and an error logged) when no source has the scene.
  static Scene* LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads at the start of a later frame; the operation is done once the
  // scene's objects have woken and the loaded event has been raised. A scene
  // that cannot be found completes the operation without loading anything.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                         LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* scene);
  static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);
  static bool UnloadScene(Scene* scene);

  static Scene* CreateScene(const std::string& name);
  static Scene* GetActiveScene();
  static bool SetActiveScene(Scene* scene);
  static Scene* GetSceneByName(const std::string& name);
  static int sceneCount();  // loaded scenes, the persistent scene not counted
  static Scene* GetSceneAt(int index);
  static Scene* PersistentScene();
  static void MoveGameObjectToScene(GameObject* go, Scene* scene);

  static Event<Scene*, LoadSceneMode>& sceneLoaded();
  static Event<Scene*>& sceneUnloaded();
  static Event<Scene*, Scene*>& activeSceneChanged();

  // For the world: every scene in order (persistent last), async work, reset.
  static std::vector<Scene*> AllScenes();
  static void ProcessPending();
  static void Reset();
};

}  // namespace engine
