/*
 * Makes KPCameraMoveZoom usable from Lua and creatable by name as a component.
 * RegisterToolkitCameraBindings puts the engine and screen bindings in place, registers the
 * component type, then binds the class. Repeat calls stop at one of two guards: a registry lookup
 * for the bindings, which can be reset, and a static flag for the type, which is registered once.
 * Thin wrappers adapt the methods that take optional or output arguments.
 */
#include "toolkit/camera/lua/CameraBindings.h"

#include <optional>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/camera/KPCameraMoveZoom.h"
#include "toolkit/screen/lua/ScreenBindings.h"

namespace {

namespace lua = engine::lua;
using engine::Vector2;
using engine::Vector3;
using M = KPCameraMoveZoom;

// The ground point comes back to Lua after the hit flag.
template <bool (M::*Hit)(Vector2, Vector3&) const>
bool GroundHit(const M& m, Vector2 p, lua::Out<Vector3>& point) {
  // The member needs a plain Vector3& to write to, so the result passes through a local. It is
  // copied on a miss too, and Lua then gets false with a zero point.
  Vector3 at;
  const bool hit = (m.*Hit)(p, at);
  point = at;
  return hit;
}

void BindCameraMoveZoom() {
  lua::Bind<M>("KPCameraMoveZoom")
      .Base<engine::Component>()
      .Event("OnZoom", &M::OnZoom)
      .Field("GroundHeight", &M::GroundHeight)
      .Field("MoveRatio", &M::MoveRatio)
      .Field("ZoomInRatio", &M::ZoomInRatio)
      .Field("MoveSmoothness", &M::MoveSmoothness)
      .Field("MinCameraDis", &M::MinCameraDis)
      .Field("MaxCameraDis", &M::MaxCameraDis)
      .Field("GroundRegionPolys", &M::GroundRegionPolys)
      .Field("CanMove", &M::CanMove)
      .Field("CanZoom", &M::CanZoom)
      .Field("IsUiObstacle", &M::IsUiObstacle)
      .Field("ObstacleLayer", &M::ObstacleLayer)
      .Field("mDestPosition", &M::mDestPosition)
      .Field("mIsObstacleTouched", &M::mIsObstacleTouched)
      .Field("mPause", &M::mPause)
      .Method("Pause", &M::Pause)
      .Method("Play", [](M& m, std::optional<bool> needSavePos) { m.Play(needSavePos.value_or(false)); })
      .Method("SavePosition", &M::SavePosition)
      .Method("FixPositionToDest", &M::FixPositionToDest)
      .Method("MoveToTarget",
              [](M& m, Vector3 target, std::optional<Vector2> anc) { m.MoveToTarget(target, anc.value_or(Vector2(0.5f, 0.5f))); })
      .Method("LimitTargetInViewPortRegion",
              [](M& m, Vector3 target, float minX, float minY, float maxX, float maxY) {
                // Packs the four numbers into the corners (minX, minY) and (maxX, maxY), then ends
                // in the same two-vector overload that the next registration calls directly.
                m.LimitTargetInViewPortRegion(target, minX, minY, maxX, maxY);
              })
      .Method("LimitTargetInViewPortRegion",
              [](M& m, Vector3 target, Vector2 min, Vector2 max) { m.LimitTargetInViewPortRegion(target, min, max); })
      .Method("SetCameraDisToGround", &M::SetCameraDisToGround)
      .Method("OnSingleTouchBegin", &M::OnSingleTouchBegin)
      .Method("OnSingleMoving", &M::OnSingleMoving)
      .Method("OnSingleTouchEnd", &M::OnSingleTouchEnd)
      .Method("OnDoubleTouchBegin", &M::OnDoubleTouchBegin)
      .Method("OnDoubleMoving", &M::OnDoubleMoving)
      .Method("OnDoubleTouchEnd", &M::OnDoubleTouchEnd)
      .Method("CalcHitGroundPointByScreenPos", &GroundHit<&M::CalcHitGroundPointByScreenPos>)
      .Method("CalcHitGroundPointByViewPoint", &GroundHit<&M::CalcHitGroundPointByViewPoint>)
      .Method("CalcDistanceOfPointToGround", &M::CalcDistanceOfPointToGround)
      .Method("ClampCameraDis", &M::ClampCameraDis)
      .Method("FixedPointToGroundRegionEdge", &M::FixedPointToGroundRegionEdge)
      .Method("LimitMoving", &M::LimitMoving);
}

}  // namespace

void RegisterToolkitCameraTypes() {
  // The static's initialiser runs on the first call only, so the factory sees the name once
  // however often the bindings are rebuilt.
  static const bool done = [] {
    engine::ComponentFactory::Register<KPCameraMoveZoom>("KPCameraMoveZoom");
    return true;
  }();
  (void)done;
}

void RegisterToolkitCameraBindings() {
  // Asks the registry instead of keeping a flag, so that a reset of the bindings lets the whole
  // sequence run again.
  if (lua::detail::Registry::Get().FindClass(typeid(KPCameraMoveZoom))) return;
  // Comes before BindCameraMoveZoom, which names engine::Component as the base class.
  lua::RegisterEngineBindings();
  RegisterToolkitScreenBindings();  // VuiTools, whose UI camera the touches test
  RegisterToolkitCameraTypes();
  BindCameraMoveZoom();
}
