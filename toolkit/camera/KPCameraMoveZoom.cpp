/*
 * Pans and zooms a camera over a level ground plane by touch or by script. Input does not move the
 * camera directly: it changes mDestPosition, and Glide brings the transform there over the
 * following frames. Screen points are turned into ground points by casting rays from the camera,
 * and shifts are differences between such points. Start must run first, as it sets up the ground
 * plane and the destination.
 */
#include "toolkit/camera/KPCameraMoveZoom.h"

#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "shell/ZNMathUtils.h"
#include "toolkit/screen/VuiTools.h"

using engine::Vector2;
using engine::Vector3;

engine::Camera* KPCameraMoveZoom::ViewCamera() const { return gameObject()->GetComponent<engine::Camera>(); }

Vector3 KPCameraMoveZoom::Forward() const { return transform()->forward(); }

// The ray helpers work from the camera's real position. This puts the camera at the destination
// while fn runs, then back, so fn measures the view as it will be after the glide. Changes fn
// makes to mDestPosition do not move the camera here.
template <typename F>
void KPCameraMoveZoom::AtDestination(F fn) {
  const Vector3 now = transform()->position();
  transform()->set_position(mDestPosition);
  fn();
  transform()->set_position(now);
}

void KPCameraMoveZoom::Start() {
  mPause = false;
  mGroundPlane = engine::Plane(Vector3::up, Vector3(0.f, GroundHeight, 0.f));
  mDestPosition = transform()->position();
  mLastScreenPos = Vector2::zero;
  m2PointDistance = 0.f;
  mIsObstacleTouched = false;
  // Only the destination is clamped, so a camera placed too near or too far glides into range.
  mDestPosition = ClampCameraDis(mDestPosition, Forward(), MinCameraDis, MaxCameraDis);
}

void KPCameraMoveZoom::Update() {
  if (mPause) return;
  HandleTouches();
  Glide();
}

void KPCameraMoveZoom::Play(bool needSavePos) {
  mPause = false;
  // Treats the present gesture as blocked: fingers already down do nothing until they have all
  // lifted.
  mIsObstacleTouched = true;
  if (needSavePos) SavePosition();
}

// Makes the present place the destination, which ends a glide under way.
void KPCameraMoveZoom::SavePosition() { mDestPosition = transform()->position(); }

void KPCameraMoveZoom::FixPositionToDest() { transform()->set_position(mDestPosition); }

// ---------------------------------------------------------------- touches

bool KPCameraMoveZoom::BlockedByObstacle(Vector2 pos) {
  engine::RaycastHit hit;
  // Without a UI camera there is no UI to test.
  if (IsUiObstacle) {
    if (engine::Camera* ui = VuiTools::UICamera()) {
      // Anything hit through the UI camera blocks, whatever its layer; the scene test below checks
      // the layer.
      if (engine::Physics::Raycast(ui->ScreenPointToRay({pos.x, pos.y, 0.f}), &hit)) {
        mIsObstacleTouched = true;
        return true;
      }
    }
  }
  engine::Camera* cam = ViewCamera();
  if (cam && engine::Physics::Raycast(cam->ScreenPointToRay({pos.x, pos.y, 0.f}), &hit)) {
    // ObstacleLayer is a bit mask: layer 3 is tested as 1 << 3 = 8.
    mIsObstacleTouched = hit.collider && ((1 << hit.collider->gameObject()->layer) & ObstacleLayer) != 0;
    return mIsObstacleTouched;
  }
  mIsObstacleTouched = false;
  return false;
}

namespace {

bool Lifted(engine::TouchPhase p) { return p == engine::TouchPhase::Ended || p == engine::TouchPhase::Canceled; }

// Distance of two pixel positions each taken as fractions of the screen.
float ScreenFractionDistance(Vector2 a, Vector2 b) {
  const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  if (w <= 0.f || h <= 0.f) return 0.f;
  // On a 1000 by 500 screen, points 500 pixels apart in x give 0.5, so zoom speed does not depend
  // on the resolution.
  return Vector2::Distance({a.x / w, a.y / h}, {b.x / w, b.y / h});
}

}  // namespace

void KPCameraMoveZoom::HandleTouches() {
  const std::vector<engine::Touch> touches = engine::Input::touches();
  // A blocked gesture stays blocked until no finger is down; an empty touch list also clears it.
  if (mIsObstacleTouched) {
    for (const engine::Touch& t : touches)
      if (!Lifted(t.phase)) return;
    mIsObstacleTouched = false;
  } else if (!touches.empty() && touches[0].phase == engine::TouchPhase::Began) {
    if (BlockedByObstacle(touches[0].position)) return;
  }

  if (touches.size() == 2) {
    const engine::Touch &t0 = touches[0], &t1 = touches[1];
    if (Lifted(t0.phase) || Lifted(t1.phase)) {
      // The finger left on the screen becomes the start of a pan. Without this its next move would
      // be measured from the pinch centre and the view would jump.
      mLastScreenPos = Lifted(t0.phase) ? t1.position : t0.position;
      return;
    }
    const float d = ScreenFractionDistance(t0.position, t1.position);
    if (t0.phase != engine::TouchPhase::Began && t1.phase != engine::TouchPhase::Began) {
      if (t0.phase == engine::TouchPhase::Moved || t1.phase == engine::TouchPhase::Moved) OnDoubleMoving(d);
      return;
    }
    // Reached when either finger has just come down, so the pinch starts from fresh values.
    OnDoubleTouchBegin((t0.position + t1.position) * 0.5f, d);
  } else if (touches.size() == 1) {
    const engine::Touch& t = touches[0];
    if (t.phase == engine::TouchPhase::Moved)
      OnSingleMoving(t.position);
    else if (t.phase == engine::TouchPhase::Began)
      OnSingleTouchBegin(t.position);
  }
}

void KPCameraMoveZoom::OnDoubleTouchBegin(Vector2 focusInScreen, float d) {
  CalcHitGroundPointByScreenPos(focusInScreen, mLastHitGroundPos);  // zero on a miss
  mLastScreenPos = focusInScreen;
  m2PointDistance = d;
}

void KPCameraMoveZoom::OnSingleMoving(Vector2 pos) {
  if (!CanMove) return;
  Vector3 from, to;
  // Both points are cast from the same camera position, so the glide since the last event is not
  // counted as finger movement. On a miss mLastScreenPos stays, and the next hit covers the whole
  // stretch.
  if (!CalcHitGroundPointByScreenPos(mLastScreenPos, from) || !CalcHitGroundPointByScreenPos(pos, to)) return;
  // The sign of MoveRatio decides whether the camera goes with the finger or against it.
  mDestPosition += (to - from) * MoveRatio;
  mLastScreenPos = pos;
  LimitMoving();
}

void KPCameraMoveZoom::OnDoubleMoving(float d) {
  if (!CanZoom) return;
  const Vector3 forward = Forward();
  // Fingers spreading from 0.2 to 0.3 with a ZoomInRatio of 10 move the destination 1 unit
  // forward.
  mDestPosition += forward * ((d - m2PointDistance) * ZoomInRatio);
  mDestPosition = ClampCameraDis(mDestPosition, forward, MinCameraDis, MaxCameraDis);
  Vector3 h;
  AtDestination([&] { CalcHitGroundPointByScreenPos(mLastScreenPos, h); });
  OnZoom.Raise(this, CalcDistanceOfPointToGround(mDestPosition));
  // The ground point under the pinch centre stays under it.
  mDestPosition += mLastHitGroundPos - h;
  // Each event counts only the change since the one before.
  m2PointDistance = d;
}

void KPCameraMoveZoom::Glide() {
  const Vector3 at = transform()->position();
  if (at == mDestPosition) return;
  // Zero or less means no easing. Otherwise each frame covers a share of the remaining way, 0.02 s
  // * 5 = a tenth, so the camera slows as it arrives.
  if (MoveSmoothness <= 0.f)
    transform()->set_position(mDestPosition);
  else
    transform()->set_position(Vector3::Lerp(at, mDestPosition, engine::Time::deltaTime() * MoveSmoothness));
}

// ---------------------------------------------------------------- ground

bool KPCameraMoveZoom::CalcHitGroundPointByScreenPos(Vector2 screenPoint, Vector3& point) const {
  engine::Camera* cam = ViewCamera();
  if (!cam) {
    point = Vector3::zero;
    return false;
  }
  const Vector3 vp = cam->ScreenToViewportPoint({screenPoint.x, screenPoint.y, 0.f});
  return CalcHitGroundPointByViewPoint({vp.x, vp.y}, point);
}

bool KPCameraMoveZoom::CalcHitGroundPointByViewPoint(Vector2 viewPoint, Vector3& point) const {
  engine::Camera* cam = ViewCamera();
  float enter = 0.f;
  if (cam) {
    const engine::Ray ray = cam->ViewportPointToRay({viewPoint.x, viewPoint.y, 0.f});
    if (mGroundPlane.Raycast(ray, enter)) {
      point = ray.GetPoint(enter);
      return true;
    }
  }
  // A miss still sets the point, so callers that ignore the result work with zero.
  point = Vector3::zero;
  return false;
}

float KPCameraMoveZoom::CalcDistanceOfPointToGround(Vector3 pos) const {
  float enter = 0.f;
  // Measured along the view direction, not straight down; 0 when the view does not meet the
  // ground.
  return mGroundPlane.Raycast(engine::Ray(pos, Forward()), enter) ? enter : 0.f;
}

Vector3 KPCameraMoveZoom::ClampCameraDis(Vector3 curPos, Vector3 lookat, float minDis, float maxDis) const {
  const engine::Plane ground(Vector3::up, Vector3(0.f, GroundHeight, 0.f));
  float e = 0.f;
  if (curPos.y > GroundHeight) {
    const engine::Ray ray(curPos, lookat);
    // Looking level or up, the view never meets the ground: no distance to hold.
    if (!ground.Raycast(ray, e)) return curPos;
    if (e > maxDis) return ray.GetPoint(e - maxDis);
    if (e < minDis) return ray.GetPoint(e - minDis);
    return curPos;
  }
  // At or below the ground the way out is backwards along the view: up to the surface, then minDis
  // beyond it.
  const engine::Ray back(curPos, -lookat);
  if (!ground.Raycast(back, e)) return curPos;
  return back.GetPoint(e + minDis);
}

Vector3 KPCameraMoveZoom::FixedPointToGroundRegionEdge(Vector3 g) const {
  if (GroundRegionPolys.empty()) return g;
  // The polygon lies flat: its y is the world's z.
  const Vector2 flat(g.x, g.z);
  Vector2 best = GroundRegionPolys[0];
  float bestDistance = std::numeric_limits<float>::infinity();
  const size_t n = GroundRegionPolys.size();
  for (size_t i = 0; i < n; ++i) {
    Vector2 closest;
    float d = 0.f;
    // Each corner is paired with the one before it; for i = 0 that is the last, which closes the
    // outline.
    ZNMathUtils::ClosestPointOnLine(GroundRegionPolys[i], GroundRegionPolys[(i + n - 1) % n], flat, closest, d);
    if (d < bestDistance) {
      bestDistance = d;
      best = closest;
    }
  }
  return {best.x, GroundHeight, best.y};
}

void KPCameraMoveZoom::LimitMoving() {
  AtDestination([&] {
    Vector3 g;
    CalcHitGroundPointByViewPoint({0.5f, 0.5f}, g);
    // Shifting the camera without turning it shifts the ground point at the view's centre equally,
    // so this brings that point to the nearest edge. With no polygon the edge point is g itself
    // and nothing moves.
    if (!ZNMathUtils::IsPointInPoly({g.x, g.z}, GroundRegionPolys)) mDestPosition += FixedPointToGroundRegionEdge(g) - g;
  });
}

// ---------------------------------------------------------------- script moves

void KPCameraMoveZoom::MoveToTarget(Vector3 target, Vector2 anc) {
  // Moves the ground point seen at anc onto target; anc is in viewport units, so (0.5, 0.5) is the
  // centre. LimitMoving comes after and may pull the view back from it.
  AtDestination([&] {
    Vector3 g;
    CalcHitGroundPointByViewPoint(anc, g);
    mDestPosition += target - g;
  });
  LimitMoving();
}

void KPCameraMoveZoom::LimitTargetInViewPortRegion(Vector3 target, Vector2 min, Vector2 max) {
  engine::Camera* cam = ViewCamera();
  if (!cam) return;
  AtDestination([&] {
    float enter = 0.f;
    const engine::Ray ray(transform()->position(), target - transform()->position());
    if (!mGroundPlane.Raycast(ray, enter)) return;
    // The ground point behind the target on the same line of sight, so it appears at the same
    // place in the view.
    const Vector3 p = ray.GetPoint(enter);
    const Vector3 v3 = cam->WorldToViewportPoint(p);
    const Vector2 v(v3.x, v3.y);
    // With a region of 0.2 to 0.8, a point at 0.9 is brought to 0.8; one already inside leaves the
    // camera alone.
    const Vector2 c(engine::Mathf::Clamp(v.x, min.x, max.x), engine::Mathf::Clamp(v.y, min.y, max.y));
    if (c == v) return;
    Vector3 g;
    CalcHitGroundPointByViewPoint(c, g);
    mDestPosition += p - g;
  });
  LimitMoving();
}

void KPCameraMoveZoom::SetCameraDisToGround(float d) {
  const float dis = engine::Mathf::Clamp(d, MinCameraDis, MaxCameraDis);
  float enter = 0.f;
  // Starts at the real position, so what is left of a glide is dropped and the ground point now in
  // view is kept.
  const engine::Ray look(transform()->position(), Forward());
  // Looking level the camera sees no ground point to stand off from.
  if (!mGroundPlane.Raycast(look, enter)) return;
  const Vector3 lookAt = look.GetPoint(enter);
  // Stands back from that point along the view by the clamped distance; Glide does the moving.
  mDestPosition = lookAt - look.direction * dis;
}
