/*
 * Fits panels to the safe area, snaps dragged images to an edge, sets renderer sorting and clears
 * input fields; the four components share no state. SafeAreaVui polls the area in Update and
 * writes anchors only when it has changed. FloatingImage follows the pointer, and letting go
 * starts a routine that places it and raises that edge's event. SortLayerHelperScript collects
 * renderers first, then writes to the stored list.
 */
#include "core/UiSupport.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/NotchRule.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/Renderer.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"

namespace TAMSEL::MODULE {

void SafeAreaVui::Awake() {
  Panel = engine::ui::RectOf(gameObject());
  if (!Panel) {
    engine::Log::Error("Cannot apply safe area - no RectTransform found on " + gameObject()->name());
    engine::Destroy(gameObject());
    return;
  }
  Refresh();
}

void SafeAreaVui::Update() {
  if (Panel) Refresh();
}

bool SafeAreaVui::IsIphoneXSeries() {
  return NotchRule::IsLong(engine::Screen::width(), engine::Screen::height(), kLongScreenRatio);
}

engine::Rect SafeAreaVui::GetSafeArea() const { return NotchRule::SafeRect(kLongScreenRatio); }

void SafeAreaVui::Refresh() {
  const engine::Rect r = GetSafeArea();
  // Both sides are the area before Conform. Were the conformed rectangle stored instead, the two
  // could differ in every frame with an axis switched off, and the anchors would be rewritten each
  // time.
  if (!(r == LastSafeArea)) ApplySafeArea(r);
}

void SafeAreaVui::ApplySafeArea(engine::Rect r) {
  LastSafeArea = r;
  const float sw = static_cast<float>(engine::Screen::width()), sh = static_cast<float>(engine::Screen::height());
  r = NotchRule::Conform(r, ConformX, ConformY, engine::Screen::width(), engine::Screen::height());
  if (!Panel || sw <= 0.f || sh <= 0.f) return;
  // Anchors are fractions of the parent, here taken from screen pixels: x = 100 and width = 2140
  // on 2340 pixels give about 0.043 and 0.957.
  Panel->set_anchorMin({r.x / sw, r.y / sh});
  Panel->set_anchorMax({(r.x + r.width) / sw, (r.y + r.height) / sh});
  engine::Log::Info(fmt::format("New safe area applied to {0}: x={1}, y={2}, w={3}, h={4} on full extents w={5}, h={6}",
                                gameObject()->name(), r.x, r.y, r.width, r.height, engine::Screen::width(),
                                engine::Screen::height()));
}

void FloatingImage::OnBeginDrag(engine::ui::PointerEventData&) {}

void FloatingImage::OnDrag(engine::ui::PointerEventData& e) {
  auto* rt = engine::ui::RectOf(gameObject());
  // The first step of a drag only records the pointer, as there is nothing to measure from. Steps
  // at (300, 200) and then (310, 195) move the image by (10, -5).
  if (rt && !(lastMousePos == engine::Vector2{0.f, 0.f}))
    rt->set_anchoredPosition(rt->anchoredPosition() + (e.position - lastMousePos));
  lastMousePos = e.position;
}

void FloatingImage::OnEndDrag(engine::ui::PointerEventData&) {
  // Without this the next drag would start with a jump from where this one ended.
  lastMousePos = {0.f, 0.f};
  AdhereEdge();
}

void FloatingImage::AdhereEdge() {
  auto* rt = engine::ui::RectOf(gameObject());
  auto* parent = engine::ui::RectOf(engine::ParentObject(gameObject()));
  if (!rt || !parent) return;
  const engine::Vector2 at = rt->anchoredPosition();
  const engine::Vector2 size = parent->rect().size();
  const bool left = at.x <= 0.f, down = at.y <= 0.f;
  const engine::Vector2 horizontal{left ? -size.x / 2.f : size.x / 2.f, at.y};
  const engine::Vector2 vertical{at.x, down ? -size.y / 2.f : size.y / 2.f};
  // In an 800 x 600 parent, an image at (300, -100) is 100 from the right edge and 200 from the
  // bottom, so it goes right to (400, -100). A tie goes to the left or right edge.
  if (engine::Vector2::Distance(horizontal, at) <= engine::Vector2::Distance(vertical, at))
    StartRoutine(Move(horizontal.x, horizontal.y, left ? &OnAdhereLeft : &OnAdhereRight));
  else
    StartRoutine(Move(vertical.x, vertical.y, down ? &OnAdhereDown : &OnAdhereUp));
}

engine::Routine FloatingImage::Move(float x, float y, const AdhereEvent* callback) {
  co_await engine::NextFrame{};
  // Looked up after the wait, since the object can change during that frame.
  auto* rt = engine::ui::RectOf(gameObject());
  if (!rt) co_return;
  rt->set_anchoredPosition({x, y});
  if (callback) callback->Raise(rt);
}

void SortLayerHelperScript::Awake() {
  if (!autoSet) return;
  AutoGetContent();
  ResetValue();
}

// The second pass also picks up renderers added since Awake, again only with autoSet.
void SortLayerHelperScript::Start() { Awake(); }

void SortLayerHelperScript::AutoGetContent() {
  renderers.clear();
  for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>(true)) renderers.emplace_back(r);
}

void SortLayerHelperScript::ResetValue() {
  for (auto& r : renderers) {
    if (!r) continue;
    r->sortingLayerName = layerName;
    r->sortingOrder = layerValue;
  }
}

void SortLayerHelperScript::set_LayerName(const std::string& name) {
  layerName = name;
  AutoGetContent();
  ResetValue();
}

void SortLayerHelperScript::set_LayerValue(int value) {
  // Renderers added since the last collection keep their own order until AutoGetContent or
  // set_LayerName runs.
  layerValue = value;
  ResetValue();
}

// Looked up once; without a field, selecting the object does nothing.
void FocusInputFields::Start() { inputField = gameObject()->GetComponent<engine::ui::InputField>(); }

void FocusInputFields::OnSelect(engine::ui::BaseEventData&) {
  if (inputField) inputField->set_text("");
}

}  // namespace TAMSEL::MODULE
