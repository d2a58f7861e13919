/*
 * Follows one pointer from press to release over 2D colliders and sends each stage by name with a
 * copy of the touch record. Update picks the stage, Press opens the record, Move and Release
 * update it from a fresh overlap test, and Release resets it after the last message. Move and
 * Release depend on the press having set m_isTouchDown.
 */
#include "toolkit/interaction/GameViewInputManager.h"

#include <any>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics2D.h"
#include "toolkit/interaction/InputTool.h"

using engine::Vector2;
using engine::Vector3;

Vector3 ScreenToWorld2D(const engine::Camera* cam, Vector2 screen) {
  if (!cam) return {screen.x, screen.y, 0.f};
  float depth = 0.f;
  // The distance from the camera to z = 0 when it looks along the z axis: a camera at z = -10
  // gives depth 10.
  if (!cam->orthographic) depth = std::fabs(cam->transform()->position().z);
  return cam->ScreenToWorldPoint({screen.x, screen.y, depth});
}

void GameViewInputManager::Start() {
  if (!raycastCamera) raycastCamera = engine::Camera::main();
}

Vector3 GameViewInputManager::PointerWorld() const {
  engine::Camera* cam = raycastCamera ? raycastCamera.get() : engine::Camera::main();
  return ScreenToWorld2D(cam, PointerButton::Position());
}

void GameViewInputManager::Update() {
  if (isCheckOnVui && InputTool::CheckMouseOnUI()) return;
  if (engine::Input::touchCount() > 1) return;
  if (PointerButton::Down()) {
    m_isTouchDown = true;
    Press();
  }
  if (!m_isTouchDown) return;
  // Tested after the press, so a press and release within one frame still give both stages.
  if (PointerButton::Up()) {
    m_isTouchDown = false;
    Release();
  } else if (PointerButton::Held()) {
    Move();
  }
}

void GameViewInputManager::Press() {
  // Holds the time of the press, despite its name; Release subtracts it from the current time.
  m_touchTimeDelta = static_cast<float>(engine::Time::realtimeSinceStartup());
  m_event = TouchEvent{};
  const Vector3 p = PointerWorld();
  m_event.pressPosition = m_event.position = p;
  m_touchTarget = engine::Physics2D::OverlapPoint({p.x, p.y}, layerMask);
  if (auto* c = m_touchTarget.get()) {
    m_event.pressObject = c->gameObject();
    Send("OnDown");
  }
}

void GameViewInputManager::Move() {
  const Vector3 p = PointerWorld();
  m_event.delta = p - m_event.position;
  m_event.position = p;
  auto* c = engine::Physics2D::OverlapPoint({p.x, p.y}, layerMask);
  m_event.pointerOnObject = c ? c->gameObject() : nullptr;
  Send("OnMove");
}

void GameViewInputManager::Release() {
  const Vector3 p = PointerWorld();
  m_event.position = p;
  // With clickDelta 0.5, a release 0.4 s after the press is quick, one at 0.5 s is not.
  const bool quick = static_cast<float>(engine::Time::realtimeSinceStartup()) - m_touchTimeDelta < clickDelta;
  if (auto* c = engine::Physics2D::OverlapPoint({p.x, p.y}, layerMask)) {
    m_event.pointerOnObject = c->gameObject();
    if (quick && m_event.pointerOnObject == m_event.pressObject) Send("OnClick");
  } else {
    // Needs both ends of the touch on empty space, so a press dragged off an object does not
    // count.
    if (!m_event.pressObject && quick) Send("OnClickNone");
    m_event.pointerOnObject = nullptr;
  }
  Send("OnUp");
  m_event = TouchEvent{};
  m_touchTarget = nullptr;
  m_touchTimeDelta = 0.f;
}

void GameViewInputManager::Send(const char* message) {
  const TouchEvent record = m_event;  // receivers get their own copy
  if (messageReceiver) {
    messageReceiver->SendMessage(message, std::any(record));
    return;
  }
  // At OnDown this is still null, as Press has just reset the record; the message arrives through
  // pressObject.
  engine::GameObject* on = record.pointerOnObject.get();
  engine::GameObject* press = record.pressObject.get();
  if (on) on->SendMessage(message, std::any(record));
  // When both are the same object, it hears the message once.
  if (press && press != on) press->SendMessage(message, std::any(record));
}
