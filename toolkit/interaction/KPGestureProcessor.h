#pragma once
// Whole-screen gestures from the touches of each frame: one finger (begin,
// move, end at a screen point) and two (begin at their centre, pinch
// distance, end). A first touch that lands on a collider under the UI camera
// is an obstacle: nothing is raised until every finger has lifted.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Math.h"

class KPGestureProcessor : public engine::Component {
 public:
  engine::Event<engine::Vector2> onSingleTouchBegin;
  engine::Event<engine::Vector2> onSingleMoving;
  engine::Event<engine::Vector2> onSingleTouchEnd;
  engine::Event<engine::Vector2, float> onDoubleTouchBegin;
  engine::Event<float> onDoubleMoving;
  engine::Event<engine::Vector2, float> onDoubleTouchEnd;
  bool UIObstacle = true;
  engine::Vector3 mLastMousePosition;
  bool mIsObstacleTouched = false;
  float mSimulateDis = 0.f;

  void Update() override;

  static void Describe(engine::Fields<KPGestureProcessor>& f) { f.Field("UIObstacle", &KPGestureProcessor::UIObstacle); }
};
