#pragma once
// Drag a 3D scene with one finger and pinch it closer or further with two,
// over a horizontal ground plane, keeping the view's centre above an allowed
// ground region. Sits on the camera's object. A touch that begins on a UI
// collider (seen by the UI camera) or on an obstacle layer moves nothing
// until every finger has lifted. The camera glides towards its destination.
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Math.h"
#include "engine/math/Plane.h"

namespace engine {
class Camera;
}

class KPCameraMoveZoom : public engine::Component {
 public:
  // The component and the destination's distance to the ground along the view.
  using EventZoomInOut = engine::Event<KPCameraMoveZoom*, float>;
  EventZoomInOut OnZoom;

  float GroundHeight = 0.f;
  float MoveRatio = -1.f;  // -1: the ground follows the finger
  float ZoomInRatio = 1.f;  // world units per unit of two-finger distance (screen fractions)
  float MoveSmoothness = 1.f;  // 0 or less: jump to the destination
  float MinCameraDis = 10.f;
  float MaxCameraDis = 50.f;
  std::vector<engine::Vector2> GroundRegionPolys;  // (x, z) pairs
  bool CanMove = true;
  bool CanZoom = true;
  bool IsUiObstacle = true;
  int ObstacleLayer = 0;  // layer mask

  engine::Plane mGroundPlane;
  engine::Vector3 mDestPosition;
  engine::Vector2 mLastScreenPos;
  engine::Vector3 mLastHitGroundPos;
  float m2PointDistance = 0.f;
  bool mIsObstacleTouched = false;
  bool mPause = false;
  engine::Vector3 mLastMousePosition;
  float mSimulateDis = 0.f;

  void Pause() { mPause = true; }
  // Touches present now are ignored until every finger lifts.
  void Play(bool needSavePos);
  void SavePosition();
  void FixPositionToDest();
  void MoveToTarget(engine::Vector3 target) { MoveToTarget(target, {0.5f, 0.5f}); }
  void MoveToTarget(engine::Vector3 target, engine::Vector2 ancInViewPort);
  void LimitTargetInViewPortRegion(engine::Vector3 target, float minvpX, float minvpY, float maxvpX, float maxvpY) {
    LimitTargetInViewPortRegion(target, {minvpX, minvpY}, {maxvpX, maxvpY});
  }
  void LimitTargetInViewPortRegion(engine::Vector3 target, engine::Vector2 screenMinViewPort,
                                   engine::Vector2 screenMaxViewPort);
  void SetCameraDisToGround(float d);

  void OnSingleTouchBegin(engine::Vector2 posInScreen) { mLastScreenPos = posInScreen; }
  void OnSingleMoving(engine::Vector2 posInScreen);
  void OnSingleTouchEnd(engine::Vector2) {}
  void OnDoubleTouchBegin(engine::Vector2 focusInScreen, float d);
  void OnDoubleMoving(float d);
  void OnDoubleTouchEnd(engine::Vector2, float) {}

  // Where the camera's ray through the point meets the ground; zero and false when it does not.
  bool CalcHitGroundPointByScreenPos(engine::Vector2 screenPoint, engine::Vector3& point) const;
  bool CalcHitGroundPointByViewPoint(engine::Vector2 viewPoint, engine::Vector3& point) const;
  // Along the view direction from pos to the ground; 0 when that ray misses it.
  float CalcDistanceOfPointToGround(engine::Vector3 pos) const;
  engine::Vector3 ClampCameraDis(engine::Vector3 curPos, engine::Vector3 lookat, float minDis, float maxDis) const;
  engine::Vector3 FixedPointToGroundRegionEdge(engine::Vector3 groundPoint) const;
  void LimitMoving();

  void Start() override;
  void Update() override;

  static void Describe(engine::Fields<KPCameraMoveZoom>& f) {
    f.Field("GroundHeight", &KPCameraMoveZoom::GroundHeight)
        .Field("MoveRatio", &KPCameraMoveZoom::MoveRatio)
        .Field("ZoomInRatio", &KPCameraMoveZoom::ZoomInRatio)
        .Field("MoveSmoothness", &KPCameraMoveZoom::MoveSmoothness)
        .Field("MinCameraDis", &KPCameraMoveZoom::MinCameraDis)
        .Field("MaxCameraDis", &KPCameraMoveZoom::MaxCameraDis)
        .Field("GroundRegionPolys", &KPCameraMoveZoom::GroundRegionPolys)
        .Field("CanMove", &KPCameraMoveZoom::CanMove)
        .Field("CanZoom", &KPCameraMoveZoom::CanZoom)
        .Field("IsUiObstacle", &KPCameraMoveZoom::IsUiObstacle)
        .Field("ObstacleLayer", &KPCameraMoveZoom::ObstacleLayer);
  }

 private:
  engine::Camera* ViewCamera() const;
  // Runs fn with the camera put at the destination, then puts it back.
  template <typename F>
  void AtDestination(F fn);
  bool BlockedByObstacle(engine::Vector2 pos);
  void HandleTouches();
  void Glide();
  engine::Vector3 Forward() const;
};
