/*
 * Turns pointer, selection and submit events into the look and the values of UI controls. The base
 * handlers only set flags; EvaluateAndTransition derives one state from them and DoStateTransition
 * fades the target graphic to that state's colour. Button and Toggle act on clicks and submits,
 * with a toggle's changes passing through its group, while Slider maps the pointer to a value.
 * Setters with notification raise their events after the new value is stored and shown.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// ---------------------------------------------------------------- selectable

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() { EvaluateAndTransition(true); }

void Selectable::OnDisable() {
  // Cleared so that a control enabled again does not start with a leftover hover, press or
  // selection.
  isPointerInside_ = isPointerDown_ = hasSelection_ = false;
  // Called directly, because EvaluateAndTransition does nothing for a control that is not active.
  DoStateTransition(SelectionState::Normal, true);
}

void Selectable::set_interactable(bool v) {
  if (v == interactable_) return;
  // Stored before the selection is given up, so a state evaluated during the deselection is
  // already Disabled.
  interactable_ = v;
  if (!v) {
    EventSystem* es = EventSystem::current();
    if (es && es->currentSelectedGameObject() == gameObject()) es->SetSelectedGameObject(nullptr);
  }
  EvaluateAndTransition();
}

// The group state is looked up on each call, not cached.
bool Selectable::IsInteractable() const { return interactable_ && GroupStateOf(gameObject()).interactable; }

// The order of the tests is the priority: a control both selected and hovered shows Selected, and
// a press outranks both. Pressed lasts until the release, even when the pointer has left the
// control.
SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (isPointerDown_) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (isPointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::EvaluateAndTransition(bool instant) {
  if (!isActiveAndEnabled()) return;
  DoStateTransition(currentSelectionState(), instant);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
  // With another transition, or without a graphic, the state has no visible effect here.
  if (transition != Transition::ColorTint) return;
  Graphic* g = targetGraphic.get();
  if (!g) return;
  Color c = colors.normalColor;
  switch (state) {
    case SelectionState::Normal: c = colors.normalColor; break;
    case SelectionState::Highlighted: c = colors.highlightedColor; break;
    case SelectionState::Pressed: c = colors.pressedColor; break;
    case SelectionState::Selected: c = colors.selectedColor; break;
    case SelectionState::Disabled: c = colors.disabledColor; break;
  }
  g->CrossFadeColor(c * colors.colorMultiplier, instant ? 0.f : colors.fadeDuration, true, true);
}

void Selectable::Select() {
  EventSystem* es = EventSystem::current();
  // Avoids starting a selection change from inside one that is still running.
  if (!es || es->alreadySelecting()) return;
  es->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  if (IsInteractable()) {
    EventSystem* es = EventSystem::current();
    if (es && !es->alreadySelecting()) es->SetSelectedGameObject(gameObject(), &e);
  }
  // Set even while not interactable. Disabled still wins in currentSelectionState, but a control
  // made interactable during the press then shows Pressed.
  isPointerDown_ = true;
  EvaluateAndTransition();
}

void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  isPointerDown_ = false;
  EvaluateAndTransition();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  isPointerInside_ = true;
  EvaluateAndTransition();
}

void Selectable::OnPointerExit(PointerEventData&) {
  isPointerInside_ = false;
  EvaluateAndTransition();
}

void Selectable::OnSelect(BaseEventData&) {
  hasSelection_ = true;
  EvaluateAndTransition();
}

void Selectable::OnDeselect(BaseEventData&) {
  hasSelection_ = false;
  EvaluateAndTransition();
}

// ---------------------------------------------------------------- button

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Raise();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  Press();
}

void Button::OnSubmit(BaseEventData&) {
  Press();
  DoStateTransition(SelectionState::Pressed, false);
}

// ---------------------------------------------------------------- toggle

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (group_) group_->RegisterToggle(this);
  // isOn_ may have been read from a document without passing through Set, so the graphic is
  // brought in line here.
  ShowGraphic();
}

void Toggle::OnDisable() {
  if (group_) group_->UnregisterToggle(this);
  Selectable::OnDisable();
}

// An inactive toggle only stores the group and is registered by OnEnable. An active one that is on
// wins over the toggles already there, which are turned off.
void Toggle::set_group(ToggleGroup* g) {
  if (group_) group_->UnregisterToggle(this);
  group_ = g;
  if (g && isActiveAndEnabled()) {
    g->RegisterToggle(this);
    if (isOn_) g->NotifyToggleOn(this);
  }
}

void Toggle::Set(bool on, bool notify) {
  if (isOn_ == on) return;
  // Stored before the group is told: each toggle being turned off asks AnyTogglesOn, finds this
  // one on and so may stay off.
  isOn_ = on;
  if (group_ && isActiveAndEnabled()) {
    // Turning off the last toggle that is on, without allowSwitchOff, sets it on again. isOn_ then
    // differs from on, so no event is raised below.
    if (on || (!group_->AnyTogglesOn() && !group_->allowSwitchOff)) {
      isOn_ = true;
      group_->NotifyToggleOn(this, notify);
    }
  }
  ShowGraphic();
  if (notify && isOn_ == on) onValueChanged.Raise(isOn_);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.get()) g->CrossFadeAlpha(isOn_ ? 1.f : 0.f, 0.f, true);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  set_isOn(!isOn_);
}

void Toggle::OnSubmit(BaseEventData&) {
  if (isActiveAndEnabled() && IsInteractable()) set_isOn(!isOn_);
}

void ToggleGroup::RegisterToggle(Toggle* t) {
  // A toggle is listed once, however often it registers.
  for (auto& r : toggles_)
    if (r.get() == t) return;
  toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
  // Entries whose toggle is gone are dropped in the same pass.
  toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(), [t](auto& r) { return !r || r.get() == t; }),
                 toggles_.end());
}

void ToggleGroup::NotifyToggleOn(Toggle* t, bool notify) {
  // Works on a copy, since the handlers raised by set_isOn may register or unregister toggles and
  // so change toggles_.
  auto list = toggles_;
  for (auto& r : list) {
    Toggle* other = r.get();
    if (!other || other == t) continue;
    if (notify) other->set_isOn(false);
    else other->SetIsOnWithoutNotify(false);
  }
}

bool ToggleGroup::AnyTogglesOn() const {
  for (auto& r : toggles_)
    if (r && r->isOn()) return true;
  return false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& r : toggles_)
    if (r && r->isOn()) out.push_back(r.get());
  return out;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  bool old = allowSwitchOff;
  // Without this the last toggle would turn itself on again in Toggle::Set. The old setting
  // returns after the loop.
  allowSwitchOff = true;
  auto list = toggles_;
  for (auto& r : list) {
    if (!r) continue;
    if (notify) r->set_isOn(false);
    else r->SetIsOnWithoutNotify(false);
  }
  allowSwitchOff = old;
}

// ---------------------------------------------------------------- slider

void Slider::set_minValue(float v) {
  if (!std::isfinite(v)) return;
  minValue_ = v;
  // Fits the current value to the new range and raises onValueChanged if that changes it.
  Set(value_, true);
  UpdateVisuals();
}
void Slider::set_maxValue(float v) {
  if (!std::isfinite(v)) return;
  maxValue_ = v;
  Set(value_, true);
  UpdateVisuals();
}
void Slider::set_wholeNumbers(bool v) {
  wholeNumbers_ = v;
  Set(value_, true);
  UpdateVisuals();
}

float Slider::ClampValue(float v) const {
  if (!std::isfinite(v)) v = minValue_;
  // The limits may be given in reverse, and std::clamp requires the lower bound first.
  float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers_) v = std::round(v);
  return v;
}

float Slider::value() const { return wholeNumbers_ ? std::round(value_) : value_; }

float Slider::normalizedValue() const {
  // An empty range would divide by zero. A reversed one works: from 10 to 0, value 2.5 gives -7.5
  // / -10 = 0.75.
  if (maxValue_ == minValue_) return 0.f;
  return Mathf::Clamp01((value() - minValue_) / (maxValue_ - minValue_));
}

void Slider::set_normalizedValue(float v) { set_value(minValue_ + (maxValue_ - minValue_) * Mathf::Clamp01(v)); }

void Slider::Set(float v, bool notify) {
  float clamped = ClampValue(v);
  if (clamped == value_) {
    // The value may be the same while the limits around it changed, so fill and handle are placed
    // again.
    UpdateVisuals();
    return;
  }
  value_ = clamped;
  UpdateVisuals();
  if (notify) onValueChanged.Raise(value_);
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Corrects a value read from a document without raising onValueChanged.
  value_ = ClampValue(value_);
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  float t = normalizedValue();
  int a = axis();
  if (RectTransform* fill = fillRect.get()) {
    Vector2 amin = fill->anchorMin(), amax = fill->anchorMax();
    // Only the anchors along the slider's axis change. At t = 0.25 the fill spans 0 to 0.25, or
    // 0.75 to 1 when reversed, and the handle sits at 0.25 or 0.75.
    if (reverse()) amin[a] = 1.f - t, amax[a] = 1.f;
    else amin[a] = 0.f, amax[a] = t;
    fill->set_anchorMin(amin);
    fill->set_anchorMax(amax);
  }
  if (RectTransform* handle = handleRect.get()) {
    Vector2 amin = handle->anchorMin(), amax = handle->anchorMax();
    amin[a] = amax[a] = reverse() ? 1.f - t : t;
    handle->set_anchorMin(amin);
    handle->set_anchorMax(amax);
  }
}

void Slider::UpdateDrag(PointerEventData& e, const Camera* cam) {
  RectTransform* area = nullptr;
  // Anchors are fractions of the parent, so the pointer is measured in the handle's parent, then
  // the fill's, and in the slider's own rectangle as a last resort.
  if (handleRect && handleRect->parent()) area = dynamic_cast<RectTransform*>(handleRect->parent());
  if (!area && fillRect && fillRect->parent()) area = dynamic_cast<RectTransform*>(fillRect->parent());
  if (!area) area = RectOf(this);
  if (!area) return;
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(area, e.position, cam, local)) return;
  Rect r = area->rect();
  int a = axis();
  float size = r.size()[a];
  if (!(size > 0.f)) return;
  // With the area starting at -100 and 200 wide, a local 50 gives 150 / 200 = 0.75, or 0.25 when
  // reversed.
  float t = Mathf::Clamp01((local[a] - r.min()[a]) / size);
  set_normalizedValue(reverse() ? 1.f - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  Selectable::OnPointerDown(e);
  // The value jumps to the pressed point at once, without waiting for a drag.
  UpdateDrag(e, e.pressEventCamera());
}

void Slider::OnDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  UpdateDrag(e, e.pressEventCamera());
}

}  // namespace engine::ui
