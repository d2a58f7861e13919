#pragma once
// A scene object: name, active flag, layer, tag, a Transform and components.
// Created with GameObject::Create; owned by the world (its scene and parent
// decide when it goes), reached by everyone else through Ref<GameObject>.
#include <any>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Component;
class Transform;
class Scene;

// False for a component that Destroy has been called on (GetComponent skips it).
bool Listed(const Component* c);
class GameObject;
// The parent's object, or null at a root.
GameObject* ParentObject(const GameObject* go);

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class GameObject : public Object {
 public:
  // A new active object at the root of the active scene (or under parent).
  static GameObject* Create(std::string name = "New Game Object", GameObject* parent = nullptr);
  ~GameObject() override;

  Transform* transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  int layer = 0;
  std::string tag = "Untagged";
  bool CompareTag(const std::string& t) const { return tag == t; }

  // Adds a component; its Awake (and OnEnable) run before this returns when
  // the object is active, otherwise when it is first activated. A Transform
  // subclass (RectTransform) replaces the object's plain Transform, keeping
  // its place, values and children (handles to the old one test empty); a
  // second one is refused.
  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    return Attach(std::move(c)) ? raw : nullptr;
  }
  // Adds an already-built component (the component factory uses this).
  Component* AddComponent(std::unique_ptr<Component> component);

  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && Listed(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && Listed(c.get())) out.push_back(t);
    return out;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent() const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Messages by name: reach the components that registered a handler.
  // Inactive objects receive nothing. With RequireReceiver an unanswered
  // message is logged as an error.
  void SendMessage(const std::string& message, const std::any& arg = {},
                   SendMessageOptions options = SendMessageOptions::DontRequireReceiver);
  void BroadcastMessage(const std::string& message, const std::any& arg = {},
                        SendMessageOptions options = SendMessageOptions::DontRequireReceiver);
  void SendMessageUpwards(const std::string& message, const std::any& arg = {},
                          SendMessageOptions options = SendMessageOptions::DontRequireReceiver);

  // The first active object of that name in the loaded scenes; a name with
  // "/" is a path from a root object.
  static GameObject* Find(const std::string& nameOrPath);
  static GameObject* FindWithTag(const std::string& tag);

 public:  // engine internal: only the world, the scene manager and the factory touch this
  explicit GameObject(std::string name);
  // False (and the component gone) when this object is destroyed.
  bool Attach(std::unique_ptr<Component> component);
  bool ReplaceTransform(std::unique_ptr<Component> component, Transform* t);
  int DeliverMessage(const std::string& message, const std::any& arg);

  Transform* transform_ = nullptr;
  Scene* scene_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyQueued_ = false;
  bool destroyFinalized_ = false;
  std::vector<std::unique_ptr<Component>> components_;
  std::unique_ptr<Component> replacedTransform_;  // kept until the object goes: callers may hold it
};

// Finds components of a type in the loaded scenes: active objects first.
template <typename T>
T* FindObjectOfType(bool includeInactive = false);
template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

}  // namespace engine

#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  World::Walk(const_cast<GameObject*>(this), [&](GameObject* go) {
    if (!found && (includeInactive || go->activeInHierarchy())) found = go->GetComponent<T>();
  });
  return found;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  World::Walk(const_cast<GameObject*>(this), [&](GameObject* go) {
    if (!includeInactive && !go->activeInHierarchy()) return;
    for (T* t : go->GetComponents<T>()) out.push_back(t);
  });
  return out;
}

template <typename T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* go = this; go; go = ParentObject(go))
    if (T* c = go->GetComponent<T>()) return c;
  return nullptr;
}

template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
  std::vector<T*> active, inactive;
  World::ForEachObject([&](GameObject* go) {
    for (T* t : go->GetComponents<T>()) {
      if (go->activeInHierarchy()) active.push_back(t);
      else if (includeInactive) inactive.push_back(t);
    }
  });
  active.insert(active.end(), inactive.begin(), inactive.end());
  return active;
}

template <typename T>
T* FindObjectOfType(bool includeInactive) {
  T* firstInactive = nullptr;
  T* found = nullptr;
  World::ForEachObject([&](GameObject* go) {
    if (found) return;
    if (T* t = go->GetComponent<T>()) {
      if (go->activeInHierarchy()) found = t;
      else if (includeInactive && !firstInactive) firstInactive = t;
    }
  });
  return found ? found : firstInactive;
}

}  // namespace engine
