#pragma once
// A component lives on one scene object and gets the engine's callbacks in
// this order: Awake (inside AddComponent, or on scene/template load, once the
// object is active), OnEnable, Start (before its first Update), Update,
// LateUpdate, FixedUpdate, OnDisable, OnDestroy. Every callback is caught and
// logged; a throwing component never stops the frame.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Transform;

using MessageHandler = std::function<void(const std::any&)>;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool value);
  bool isActiveAndEnabled() const;

  template <typename T>
  T* GetComponent() const;

  const std::string& name() const;
  void set_name(std::string name) override;

  // Messages by name: SendMessage and BroadcastMessage reach handlers
  // registered here. No reflection: a component answers only what it registers.
  void OnMessage(const std::string& message, MessageHandler handler);
  bool HandlesMessage(const std::string& message) const;
  void ReceiveMessage(const std::string& message, const std::any& arg);

  // Routines run on this component and stop when it is destroyed or its
  // object is deactivated. The first step runs inside StartRoutine.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Timers run on scaled time and keep running while the object is inactive.
  void Invoke(std::function<void()> action, float delay);
  void InvokeRepeating(std::function<void()> action, float delay, float rate);
  void CancelInvoke();
  bool IsInvoking() const;

  // The life-cycle callbacks. Public so that forwarding components (Lua) and
  // the world can reach them; content code overrides them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

  // Life-cycle state, for the world and for tests.
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }
  // False for components that take no part in the frame (Transform).
  virtual bool TakesPartInFrame() const { return true; }

 public:  // engine internal: only the world, the scene manager and the factory touch this
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not
  bool started_ = false;
  bool destroyQueued_ = false;
  bool destroyed_ = false;  // OnDestroy ran
  bool startQueued_ = false;
  int frameSlot_ = -1;  // index in the world's frame list
  std::unique_ptr<std::unordered_map<std::string, MessageHandler>> messages_;
};

// Destroys a scene object or component at the end of the frame (after an
// optional delay in seconds); handles to it test empty at once.
void Destroy(Object* object, float delay = 0.f);
// Destroys at once (tests and shutdown): callbacks run now; called from
// inside a callback or routine, the memory stays until the frame ends.
void DestroyImmediate(Object* object);
// Marks a root object to survive scene loads (moves it to the persistent scene).
void DontDestroyOnLoad(Object* object);

}  // namespace engine

#include "engine/core/GameObject.h"

namespace engine {
template <typename T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
}  // namespace engine
