/*
 * Implements the part of a component that reaches beyond itself: its object, its messages, and its
 * routines and timers. Messages are kept in the component's own table, while routines, timers and
 * destruction are passed to the world with the component as owner. Accessors that go through the
 * object tolerate a component that has none yet.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
  // The function returns a reference, so the empty name needs an object that outlives the call.
  static const std::string empty;
  return gameObject_ ? gameObject_->name() : empty;
}

void Component::set_name(std::string name) {
  if (gameObject_) gameObject_->set_name(std::move(name));
}

void Component::set_enabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // The flag is stored even without an object, but the world is told only for a live component on
  // one.
  if (gameObject_ && IsAlive()) World::OnEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
  return IsAlive() && enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::OnMessage(const std::string& message, MessageHandler handler) {
  // The table is created on the first registration, so a component without messages carries only a
  // null pointer. Registering a name again replaces its handler, and an empty handler removes it.
  if (!messages_) messages_ = std::make_unique<std::unordered_map<std::string, MessageHandler>>();
  if (handler) (*messages_)[message] = std::move(handler);
  else messages_->erase(message);
}

bool Component::HandlesMessage(const std::string& message) const {
  return messages_ && messages_->count(message) > 0;
}

void Component::ReceiveMessage(const std::string& message, const std::any& arg) {
  if (!messages_) return;
  auto it = messages_->find(message);
  if (it == messages_->end()) return;
  auto handler = it->second;  // the handler may replace itself
  handler(arg);
}

RoutineHandle Component::StartRoutine(Routine routine) { return World::StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(const RoutineHandle& handle) { World::StopRoutine(handle); }
void Component::StopAllRoutines() { World::StopRoutinesOf(this); }

// The rate of -1 can't come from InvokeRepeating, which refuses anything up to 0, so it marks a
// timer that fires once.
void Component::Invoke(std::function<void()> action, float delay) { World::AddTimer(this, std::move(action), delay, -1.f); }

void Component::InvokeRepeating(std::function<void()> action, float delay, float rate) {
  if (rate <= 0.f) {
    Log::Error("InvokeRepeating needs a rate above 0");
    return;
  }
  World::AddTimer(this, std::move(action), delay, rate);
}

void Component::CancelInvoke() { World::CancelTimers(this); }
bool Component::IsInvoking() const { return World::HasTimers(this); }

void Destroy(Object* object, float delay) { World::Destroy(object, delay); }
void DestroyImmediate(Object* object) { World::DestroyImmediate(object); }

void DontDestroyOnLoad(Object* object) {
  GameObject* go = dynamic_cast<GameObject*>(object);
  if (!go) {
    // A component stands for the object it sits on. A null argument fails both casts and ends at
    // the check below.
    if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
  }
  if (!go || !go->IsAlive()) return;
  if (go->transform()->parent()) {
    Log::Warning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  SceneManager::MoveGameObjectToScene(go, SceneManager::PersistentScene());
}

}  // namespace engine
