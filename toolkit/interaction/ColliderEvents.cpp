/*
 * Polls the pointer each frame, casts a ray on a press and keeps the listener it hits, so the
 * release goes to that same listener wherever the pointer is by then. Getting an object's listener
 * also brings the polling component into being, so callers need no other setup. The static checker
 * reference is shared by all listeners.
 */
#include "toolkit/interaction/ColliderEvents.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "toolkit/interaction/InputTool.h"

ColliderEventTriggerListener* ColliderEventTriggerListener::Get(engine::GameObject* go) {
  if (!go) return nullptr;
  InitChecker();
  auto* l = go->GetComponent<ColliderEventTriggerListener>();
  return l ? l : go->AddComponent<ColliderEventTriggerListener>();
}

ColliderEventChecker* ColliderEventTriggerListener::InitChecker() {
  if (mChecker) return mChecker.get();
  mChecker = engine::FindObjectOfType<ColliderEventChecker>();
  if (!mChecker) mChecker = engine::GameObject::Create("Checker")->AddComponent<ColliderEventChecker>();
  return mChecker.get();
}

void ColliderEventChecker::Update() {
  // The UI test guards the press alone; a release over the UI still ends the press.
  if (PointerButton::Down() && !InputTool::CheckMouseOnUI()) {
    if (engine::Camera* cam = engine::Camera::main()) {
      const engine::Vector2 p = PointerButton::Position();
      // Nearest first; the first object with a listener takes the press.
      for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(cam->ScreenPointToRay({p.x, p.y, 0.f}))) {
        if (!hit.collider) continue;
        mListener = hit.collider->GetComponent<ColliderEventTriggerListener>();
        if (auto* l = mListener.get()) {
          engine::GameObject* go = l->gameObject();
          l->OnClick.Raise(go);
          // An OnClick handler may have destroyed the listener, so the reference is tested again.
          if (mListener) mListener->OnDown.Raise(go);
          break;
        }
      }
    }
  }
  if (PointerButton::Up() && mListener) {
    ColliderEventTriggerListener* l = mListener.get();
    // Cleared before raising, so OnUp handlers already see no press in progress.
    mListener = nullptr;
    l->OnUp.Raise(l->gameObject());
  }
}
