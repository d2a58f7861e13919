#pragma once
// Presses on 3D objects: one checker per scene casts the main camera's ray
// through the pointer when button 0 goes down and tells the nearest object
// with a listener (OnClick, then OnDown at the press; OnUp at the release).
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

class ColliderEventChecker;

class ColliderEventTriggerListener : public engine::Component {
 public:
  using ObjectEvent = engine::Event<engine::GameObject*>;
  ObjectEvent OnClick;
  ObjectEvent OnDown;
  // Subscribable, but no input raises them.
  ObjectEvent OnEnter;
  ObjectEvent OnExit;
  ObjectEvent OnUp;
  ObjectEvent OnDragging;

  // The scene's checker; gone with its scene, made again by the next Get.
  static inline engine::Ref<ColliderEventChecker> mChecker;

  // The object's listener, added when missing; makes sure a checker exists.
  static ColliderEventTriggerListener* Get(engine::GameObject* go);
  // The scene's checker, else a new object "Checker" carrying one.
  static ColliderEventChecker* InitChecker();
};

class ColliderEventChecker : public engine::Component {
 public:
  // The listener hit by the press in progress.
  engine::Ref<ColliderEventTriggerListener> mListener;
  void Update() override;
};
