#pragma once
// The pointer world on a screen of 800 x 400, rectangles placed by anchor,
// and a finger that drags in even steps or by an exact distance.
#include <string>

#include "../../core/pointer_support.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/testing/Touches.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace scroll_test {

using namespace engine;
using namespace engine::ui;

inline RectTransform* Place(GameObject* go, Vector2 anchor, Vector2 pivot, Vector2 size, Vector2 at) {
  auto* rt = RectOf(go);
  if (!rt) rt = go->AddComponent<RectTransform>();
  rt->set_anchorMin(anchor);
  rt->set_anchorMax(anchor);
  rt->set_pivot(pivot);
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition(at);
  return rt;
}

class ScrollTest : public pointer_support::PointerTest {
 protected:
  void SetUp() override {
    PointerTest::SetUp();
    Screen::SetResolution(800, 400);
    Canvas::ForceUpdateCanvases();
  }

  // A finger pressed at `from`, moved `moves` even steps to `to`, held
  // `holdFrames` frames, then lifted.
  void Drag(Vector2 from, Vector2 to, int moves, int holdFrames = 0) {
    engine::testing::SwipeFinger(from, to, moves, holdFrames, [this] { Step(); });
  }

  // Past the drag threshold first, then exactly `distance` along x, so the
  // content follows the finger by that much.
  void DragBy(Vector2 from, float distance) {
    const float sign = distance < 0 ? -1.f : 1.f;
    Input::QueueTouch(0, TouchPhase::Began, from);
    Step();
    const Vector2 started = from + Vector2(10.f * sign, 0.f);
    Input::QueueTouch(0, TouchPhase::Moved, started);
    Step();
    Input::QueueTouch(0, TouchPhase::Moved, started + Vector2(distance, 0.f));
    Step();
    Input::QueueTouch(0, TouchPhase::Ended, started + Vector2(distance, 0.f));
    Step();
  }
};

}  // namespace scroll_test
