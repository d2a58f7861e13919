#pragma once
// Picking up a 2D sprite with the finger (mouse button 0 or a single touch):
// a press on its own collider starts it, the sprite follows the finger with
// a growing follow factor, may scale, turn and rise in the sorting order
// while carried, tells what lies around its trigger point ("OnHover",
// "OnHoverOut", "OnDrop", sent by name), and at release may fly back, shrink
// or fade away.
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/tween/Ease.h"

namespace engine {
class Collider2D;
}

namespace KPLibraryOrvaneVui {

enum class TriggerType { Point = 0, Circle = 1, Range = 2 };
enum class DragBackEffect {
  None = 0, Immediately = 1, TweenPosition = 2, TweenScale = 3, ScaleDestroy = 4, FadeOutDestroy = 5, Destroy = 6,
};

class SpriteDrag : public engine::Component {
 public:
  using DragEvent = engine::Event<SpriteDrag*>;
  using DragValidCheck = std::function<bool()>;

  float m_dragMoveDamp = 0.3f;
  engine::Vector3 m_cachePosition, m_cacheScale, m_cacheRotation;
  engine::Vector3 m_defaultPosition, m_defaultScale, m_defaultRotation;
  engine::Vector3 m_dragOffset;
  engine::Vector3 m_screenPosition;
  engine::Vector3 m_currentPosition;
  engine::Vector3 m_mousePressPosition;
  float m_downTime = 0.f;
  bool m_isDown = false;
  bool m_isDragging = false;
  bool m_canDrag = true;
  std::string m_sortLayerName;

  engine::Ref<engine::Transform> dragTarget;
  engine::Ref<engine::Camera> rayCastCamera;
  int dragRayCastMask = ~0;  // layer mask
  int dropRayCastMask = ~0;  // layer mask
  bool dragCheckVui = true;
  bool dragIgnoreTop = true;
  bool dropIgnoreBottom = true;
  bool isDragOriginPoint = false;
  engine::Vector2 dragOffset;
  float dragOffsetZ = 0.f;
  float dragChangeScale = 1.f;
  float dragChangeRotate = 0.f;
  std::string dragSortLayerName;
  int dragChangeOrder = 0;
  engine::Ref<engine::Transform> triggerPos;
  TriggerType triggerType = TriggerType::Point;
  float triggerRadius = 0.5f;
  engine::Vector2 triggerRange = engine::Vector2(0.5f, 0.5f);
  bool sendHoverEvent = false;
  std::string onHoverMethodName = "OnHover";
  std::string onHoverOutMethodName = "OnHoverOut";
  std::string onDropMethodName = "OnDrop";
  bool releaseAutoBack = false;
  DragBackEffect backEffect = DragBackEffect::None;
  float backDuring = 0.5f;
  engine::Ease tweenEase = engine::Ease::Linear;

  DragEvent OnPrevBeginDragAction;
  DragEvent OnBeginDragAction;
  DragEvent OnDragAction;
  DragEvent OnEndDragAction;
  DragEvent OnTweenStartAction;
  DragEvent OnTweenBackAction;
  // May the drag begin; asked at each drag step until it answers true.
  DragValidCheck DragValidCheckEvent;

  float mouseDownTime() const { return m_downTime; }
  engine::Vector3 mousePressPosition() const { return m_mousePressPosition; }
  bool isDragging() const { return m_isDown && m_isDragging; }
  bool canDrag() const { return m_canDrag; }
  void set_canDrag(bool can);
  engine::Vector3 orginToTriggerOffset() const;

  void SetDefaultPosition();
  void SetDefaultRotation();
  void SetDefaultScale();
  void BackPosition();

  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focused) override;

  static void Describe(engine::Fields<SpriteDrag>& f);

 private:
  void DragStep();
  void BeginDrag();
  void Release();
  bool PressHitsSelf(engine::Vector2 screen) const;
  std::vector<engine::Collider2D*> QueryTargets() const;
  void Tell(const std::vector<engine::Collider2D*>& found, const std::string& message);
  void RestoreRenderers();
  engine::Vector3 WorldAt(engine::Vector2 screen, float depth) const;
  engine::Camera* Cam() const;
  bool started_ = false;
};

}  // namespace KPLibraryOrvaneVui
