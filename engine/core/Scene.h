#pragma once
// A loaded scene: a named set of root objects. Scenes are owned by the scene
// manager; the persistent scene holds the objects that survive loads.
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class GameObject;

enum class LoadSceneMode { Single = 0, Additive = 1 };

class Scene : public Object {
 public:
  const std::string& path() const { return path_; }
  int handle() const { return handle_; }
  int buildIndex() const { return buildIndex_; }
  bool isLoaded() const { return loaded_; }
  bool isPersistent() const { return persistent_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  const std::vector<GameObject*>& GetRootGameObjects() const { return roots_; }

 public:  // engine internal: only the world, the scene manager and the factory touch this
  std::string path_;
  int handle_ = 0;
  int buildIndex_ = -1;
  bool loaded_ = false;
  bool persistent_ = false;
  std::vector<GameObject*> roots_;
};

}  // namespace engine
