/*
 * Sorts each frame's touches by count and phase and raises the matching gesture event. An obstacle
 * flag, set by the first touch, comes before everything else and silences whole frames until it
 * clears. One and two touches are handled; more raise nothing.
 */
#include "toolkit/interaction/KPGestureProcessor.h"

#include <algorithm>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "toolkit/screen/VuiTools.h"

using engine::Touch;
using engine::TouchPhase;
using engine::Vector2;

namespace {

bool Over(const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }

// The two positions in fractions of the main camera's pixel size, apart.
float Distance(const Touch& a, const Touch& b) {
  float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  if (engine::Camera* cam = engine::Camera::main()) {
    w = static_cast<float>(cam->pixelWidth());
    h = static_cast<float>(cam->pixelHeight());
  }
  // Keeps the divisions below from dividing by zero.
  w = std::max(w, 1.f);
  h = std::max(h, 1.f);
  // On a 1000 by 500 camera, touches at (200, 100) and (500, 300) become (0.2, 0.2) and (0.5,
  // 0.6), which are 0.5 apart.
  const Vector2 pa(a.position.x / w, a.position.y / h), pb(b.position.x / w, b.position.y / h);
  return (pa - pb).magnitude();
}

}  // namespace

void KPGestureProcessor::Update() {
  const std::vector<Touch> touches = engine::Input::touches();
  if (mIsObstacleTouched) {
    // Also true for an empty list. The return below keeps the lifting frame silent too.
    if (std::all_of(touches.begin(), touches.end(), Over)) mIsObstacleTouched = false;
    return;
  }
  if (!touches.empty() && touches[0].phase == TouchPhase::Began && UIObstacle) {
    // Without a UI camera nothing can stand in the way.
    if (engine::Camera* ui = VuiTools::UICamera()) {
      const Vector2 p = touches[0].position;
      if (engine::Physics::Raycast(ui->ScreenPointToRay({p.x, p.y, 0.f}), nullptr)) {
        mIsObstacleTouched = true;
        return;
      }
    }
  }
  if (touches.size() == 2) {
    const Touch &a = touches[0], &b = touches[1];
    if (Over(a) || Over(b)) {
      // Gives the position of the finger that stays down, or b's when both lift; the distance is a
      // plain 0.
      onDoubleTouchEnd.Raise(Over(a) ? b.position : a.position, 0.f);
    } else if (a.phase != TouchPhase::Began && b.phase != TouchPhase::Began) {
      if (a.phase == TouchPhase::Moved || b.phase == TouchPhase::Moved) onDoubleMoving.Raise(Distance(a, b));
    } else {
      // Reached when either finger has just landed, so a second finger joining the first starts
      // the pair.
      onDoubleTouchBegin.Raise((a.position + b.position) * 0.5f, Distance(a, b));
    }
  } else if (touches.size() == 1) {
    const Touch& t = touches[0];
    if (t.phase == TouchPhase::Moved) onSingleMoving.Raise(t.position);
    else if (t.phase == TouchPhase::Began) onSingleTouchBegin.Raise(t.position);
    else if (Over(t)) onSingleTouchEnd.Raise(t.position);
  }
}
