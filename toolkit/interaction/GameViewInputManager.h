#pragma once
// Presses on 2D sprites turned into messages sent by name ("OnDown",
// "OnMove", "OnClick", "OnClickNone", "OnUp"), each with the touch record,
// to the pressed object and the object under the pointer (or to one
// receiver). No receiver is required.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"

namespace engine {
class Collider2D;
}

struct TouchEvent {
  engine::Vector3 pressPosition;
  engine::Vector3 position;
  engine::Vector3 delta;
  engine::Ref<engine::GameObject> pressObject;
  engine::Ref<engine::GameObject> pointerOnObject;
};

class GameViewInputManager : public engine::Component {
 public:
  TouchEvent m_event;
  bool m_isTouchDown = false;
  float m_touchTimeDelta = 0.f;
  engine::Ref<engine::Collider2D> m_touchTarget;
  bool isCheckOnVui = true;
  int layerMask = ~0;  // layer mask
  engine::Ref<engine::Camera> raycastCamera;
  engine::Ref<engine::GameObject> messageReceiver;
  float clickDelta = 0.5f;

  void Start() override;
  void Update() override;

  static void Describe(engine::Fields<GameViewInputManager>& f) {
    f.Field("isCheckOnVui", &GameViewInputManager::isCheckOnVui)
        .Field("layerMask", &GameViewInputManager::layerMask)
        .Field("raycastCamera", &GameViewInputManager::raycastCamera)
        .Field("messageReceiver", &GameViewInputManager::messageReceiver)
        .Field("clickDelta", &GameViewInputManager::clickDelta);
  }

 private:
  void Press();
  void Move();
  void Release();
  void Send(const char* message);
  engine::Vector3 PointerWorld() const;
};

// The world point under a screen point: on the camera's plane for an
// orthographic camera, on the z = 0 plane for a perspective one.
engine::Vector3 ScreenToWorld2D(const engine::Camera* cam, engine::Vector2 screen);
