/*
 * Declares the shared state machine of interactive controls and the controls that extend it. The
 * event handlers change protected flags, the current state is computed from those flags on
 * request, and the virtual DoStateTransition is the point where a derived class can change how a
 * state looks. Derived controls that override OnEnable or OnDisable call the base version too,
 * since it applies or resets the look. The Describe functions bind fields directly, not through
 * setters, so Toggle and Slider bring their visuals in line in OnEnable.
 */
#pragma once
// Selectables: UI controls with interaction states (normal, highlighted,
// pressed, selected, disabled) shown by tinting their target graphic, and
// the controls built on them: Button, Toggle (with ToggleGroup) and Slider.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

class Graphic;
class RectTransform;

// One tint for each SelectionState, multiplied by colorMultiplier when a transition starts.
struct ColorBlock {
  Color normalColor = Color::white;
  Color highlightedColor = Color(245 / 255.f, 245 / 255.f, 245 / 255.f, 1.f);
  Color pressedColor = Color(200 / 255.f, 200 / 255.f, 200 / 255.f, 1.f);
  Color selectedColor = Color(245 / 255.f, 245 / 255.f, 245 / 255.f, 1.f);
  // 128 / 255 is about 0.5, so a disabled control is half transparent as well as darker.
  Color disabledColor = Color(200 / 255.f, 200 / 255.f, 200 / 255.f, 128 / 255.f);
  float colorMultiplier = 1.f;
  // Not used by instant transitions, which pass a duration of zero.
  float fadeDuration = 0.1f;
  static void Describe(Fields<ColorBlock>& f) {
    f.Field("normalColor", &ColorBlock::normalColor)
        .Field("highlightedColor", &ColorBlock::highlightedColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("selectedColor", &ColorBlock::selectedColor)
        .Field("disabledColor", &ColorBlock::disabledColor)
        .Field("colorMultiplier", &ColorBlock::colorMultiplier)
        .Field("fadeDuration", &ColorBlock::fadeDuration);
  }
};

// The numbers are not priorities: Pressed outranks Selected although its number is lower.
enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };
// With None the graphic keeps whatever tint it had last.
enum class Transition { None = 0, ColorTint = 1 };

class Selectable : public Component,
                   public IPointerDownHandler, public IPointerUpHandler, public IPointerEnterHandler,
                   public IPointerExitHandler, public ISelectHandler, public IDeselectHandler {
 public:
  // Writing this field or colors does not recolour the graphic; the next state transition picks up
  // the change.
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  // When left null, Awake fills it with a Graphic found on the same object.
  Ref<Graphic> targetGraphic;

  bool interactable() const { return interactable_; }
  void set_interactable(bool v);
  // Interactable itself and under canvas groups that allow interaction.
  bool IsInteractable() const;
  SelectionState currentSelectionState() const;
  // Stricter than the Pressed state: false while the button is held but the pointer has moved off
  // the control.
  bool IsPressed() const { return isPointerDown_ && isPointerInside_; }
  // Tells only whether the pointer is inside, so it can be true while the state is Disabled,
  // Pressed or Selected.
  bool IsHighlighted() const { return isPointerInside_; }
  void Select();
  Graphic* image() const { return targetGraphic.get(); }

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // T is the derived control, so one list of base fields serves every control and comes before its
  // own fields.
  template <typename T>
  static void DescribeSelectable(Fields<T>& f) {
    f.Field("transition", &Selectable::transition)
        .Field("colors", &Selectable::colors)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("interactable", &Selectable::interactable_);
  }

 protected:
  virtual void DoStateTransition(SelectionState state, bool instant);
  // Recomputes the state from the flags, so it has to follow each change of them.
  void EvaluateAndTransition(bool instant = false);

  // The control's own switch only; IsInteractable also takes the canvas groups into account.
  bool interactable_ = true;
  bool isPointerInside_ = false;
  bool isPointerDown_ = false;
  // Follows OnSelect and OnDeselect, and is not set by Select itself.
  bool hasSelection_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  // Raised by a click with the left button (or submit) while interactable.
  Event<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  static void Describe(Fields<Button>& f) { DescribeSelectable(f); }

 private:
  // Shared by click and submit, so both pass the same active and interactable checks.
  void Press();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  // Shown while on (its canvas renderer's alpha follows isOn).
  Ref<Graphic> graphic;
  // Carries the new state. It is not raised when the state stays the same or the group refuses a
  // switch-off.
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void set_isOn(bool on) { Set(on, true); }
  // Also silences the other toggles of the group that are turned off as a result.
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  ToggleGroup* group() const { return group_.get(); }
  void set_group(ToggleGroup* g);

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;

  static void Describe(Fields<Toggle>& f) {
    DescribeSelectable(f);
    f.Field("graphic", &Toggle::graphic).Field("isOn", &Toggle::isOn_).Field("group", &Toggle::group_);
  }

 private:
  void Set(bool on, bool notify);
  void ShowGraphic();
  // Toggles start on, so one meant to start off needs this set in its document or by code.
  bool isOn_ = true;
  Ref<ToggleGroup> group_;
};

// At most one toggle of the group is on (exactly one unless allowSwitchOff).
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  // Toggles call this when enabled and leave when disabled, so the group's queries cover enabled
  // toggles only.
  void RegisterToggle(Toggle* t);
  void UnregisterToggle(Toggle* t);
  // Turns the others off when t was turned on.
  void NotifyToggleOn(Toggle* t, bool notify = true);
  bool AnyTogglesOn() const;
  // The pointers are a snapshot taken at the call and do not follow later changes.
  std::vector<Toggle*> ActiveToggles() const;
  // Works even when allowSwitchOff is false, leaving the group with no toggle on.
  void SetAllTogglesOff(bool notify = true);
  static void Describe(Fields<ToggleGroup>& f) { f.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff); }

 private:
  // Entries can become null, so each loop tests them before use.
  std::vector<Ref<Toggle>> toggles_;
};

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  // Its anchors along the slider's axis are overwritten on every visual update; the other axis
  // stays as laid out. The same holds for handleRect.
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;
  Event<float> onValueChanged;

  float minValue() const { return minValue_; }
  void set_minValue(float v);
  float maxValue() const { return maxValue_; }
  void set_maxValue(float v);
  bool wholeNumbers() const { return wholeNumbers_; }
  void set_wholeNumbers(bool v);
  float value() const;
  // Clamped to the present limits, so set those first: with the default range 0 to 1, setting 50
  // and then a maximum of 100 leaves the value at 1.
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  // Takes a fraction of the range, clamped to 0 to 1: in a range from 0 to 10, 0.25 sets 2.5, or 3
  // with whole numbers.
  void set_normalizedValue(float v);

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  // Lets a drag begin without the usual minimum pointer movement, so the handle follows small
  // moves.
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  void OnEnable() override;

  static void Describe(Fields<Slider>& f) {
    DescribeSelectable(f);
    f.Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Field("minValue", &Slider::minValue_)
        .Field("maxValue", &Slider::maxValue_)
        .Field("wholeNumbers", &Slider::wholeNumbers_)
        .Field("value", &Slider::value_);
  }

 private:
  void Set(float v, bool notify);
  float ClampValue(float v) const;
  void UpdateVisuals();
  void UpdateDrag(PointerEventData& e, const Camera* cam);
  // The index into Vector2 components: 0 for x, 1 for y.
  int axis() const { return (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1; }
  // True where the value grows against the axis, toward the left or the bottom.
  bool reverse() const { return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom; }

  // May be greater than maxValue_, in which case the value falls along the direction of the
  // slider.
  float minValue_ = 0.f;
  float maxValue_ = 1.f;
  bool wholeNumbers_ = false;
  // Code outside Set and OnEnable reads it through value(), which rounds when whole numbers are
  // on.
  float value_ = 0.f;
};

}  // namespace engine::ui
