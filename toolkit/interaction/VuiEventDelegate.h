#pragma once
// Touch events for an object whose input source (content) calls OnPress,
// OnDrag, OnClick and OnDoubleClick by name; positions are the first touch's,
// in screen pixels.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Math.h"

class VuiEventDelegate : public engine::Component {
 public:
  using EventParams = engine::Event<VuiEventDelegate*>;
  EventParams OnTouchBegin;
  EventParams OnTouchEnd;
  EventParams OnMoving;
  EventParams OnDoubleTouch;
  EventParams OnSingleClick;
  engine::Vector2 PixelTouchBeginPos;
  engine::Vector2 PixelLastTouchPos;
  engine::Vector2 PixelOffsetPos;
  engine::Vector2 PixelTotalOffsetPos;

  void Awake() override;
  void OnPress(bool isPressed);
  // The argument is not read: the first touch's own delta is.
  void OnDrag(engine::Vector2 delta);
  void OnClick() { OnSingleClick.Raise(this); }
  void OnDoubleClick() { OnDoubleTouch.Raise(this); }
  void RemoveEventFocus() {}
};
