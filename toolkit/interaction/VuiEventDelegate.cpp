/*
 * Turns press, drag and click messages into events, keeping the first touch's positions in public
 * fields. A press stores the starting point and later drags and the release measure from it, so
 * the press has to come first. Listeners receive only this object and read the positions from it,
 * which is why the fields are written before each Raise.
 */
#include "toolkit/interaction/VuiEventDelegate.h"

#include <any>

#include "engine/core/Input.h"

namespace {
// The first touch, or a still one at the mouse without fingers.
engine::Touch FirstTouch() {
  if (engine::Input::touchCount() > 0) return engine::Input::GetTouch(0);
  engine::Touch t;
  const engine::Vector3 m = engine::Input::mousePosition();
  t.position = {m.x, m.y};
  return t;
}
}  // namespace

void VuiEventDelegate::Awake() {
  // The input source reaches the object by message names.
  OnMessage("OnPress", [this](const std::any& arg) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a press
    // message without a bool is dropped.
    if (const bool* b = std::any_cast<bool>(&arg)) OnPress(*b);
  });
  OnMessage("OnDrag", [this](const std::any& arg) {
    const auto* d = std::any_cast<engine::Vector2>(&arg);
    OnDrag(d ? *d : engine::Vector2::zero);
  });
  OnMessage("OnClick", [this](const std::any&) { OnClick(); });
  OnMessage("OnDoubleClick", [this](const std::any&) { OnDoubleClick(); });
}

void VuiEventDelegate::OnPress(bool isPressed) {
  const engine::Touch t = FirstTouch();
  if (isPressed) {
    PixelTouchBeginPos = PixelLastTouchPos = t.position;
    OnTouchBegin.Raise(this);
    return;
  }
  PixelOffsetPos = t.deltaPosition;
  PixelLastTouchPos = t.position;
  // Measured from the press, not from the last move: begun at (100, 200) and now at (130, 190),
  // the total is (30, -10).
  PixelTotalOffsetPos = PixelLastTouchPos - PixelTouchBeginPos;
  OnTouchEnd.Raise(this);
}

void VuiEventDelegate::OnDrag(engine::Vector2) {
  const engine::Touch t = FirstTouch();
  PixelOffsetPos = t.deltaPosition;
  PixelLastTouchPos = t.position;
  PixelTotalOffsetPos = PixelLastTouchPos - PixelTouchBeginPos;
  OnMoving.Raise(this);
}
