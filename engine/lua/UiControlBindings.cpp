/*
 * Makes the interactive UI controls available to Lua: buttons, toggles, sliders, input fields and
 * scroll areas. Selectable is bound first and serves as base for the button, toggle, slider and
 * input field, which add their own values and events to it. Toggle groups and scroll rects sit
 * directly on Component instead. State mostly goes through getter and setter pairs, and changes
 * reach scripts through Event entries such as onClick and onValueChanged.
 */
#include "engine/lua/Lua.h"
#include "engine/lua/UiBindings.h"
#include "engine/render/Camera.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace engine::lua {

using namespace engine::ui;

void RegisterUiControlBindings() {
  // Selectable is the marker for the whole set. It is also the first class bound below, so a
  // second call returns before it touches any control.
  if (detail::Registry::Get().FindClass(typeid(Selectable))) return;
  // targetGraphic is stored in a handle, so the lambdas convert between it and a raw Graphic
  // pointer. The interactable property and IsInteractable are separate C++ functions, so don't
  // treat them as two names for one value.
  Bind<Selectable>("engine.UI.Selectable")
      .Base<Component>()
      .Property("interactable", &Selectable::interactable, &Selectable::set_interactable)
      .Property("targetGraphic", [](Selectable& s) { return s.targetGraphic.get(); },
                [](Selectable& s, Graphic* g) { s.targetGraphic = g; })
      .Method("IsInteractable", &Selectable::IsInteractable)
      .Method("Select", &Selectable::Select);
  // Adds just the click event; interactable, targetGraphic and Select come from the Selectable
  // base.
  Bind<Button>("engine.UI.Button").Base<Selectable>().Event("onClick", &Button::onClick);
  // Scripts have two ways to change the state: assigning isOn runs set_isOn, while
  // SetIsOnWithoutNotify is a separate entry. Code that sets a toggle from inside its own
  // onValueChanged handler should choose between them with care.
  Bind<Toggle>("engine.UI.Toggle")
      .Base<Selectable>()
      .Property("isOn", &Toggle::isOn, &Toggle::set_isOn)
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
      .Property("group", &Toggle::group, &Toggle::set_group)
      .Event("onValueChanged", &Toggle::onValueChanged);
  // The notify argument is optional so that leaving it out differs from passing false: omitted
  // gives true, and an explicit false stays false.
  Bind<ToggleGroup>("engine.UI.ToggleGroup")
      .Base<Component>()
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
      .Method("ActiveToggles", &ToggleGroup::ActiveToggles)
      .Method("SetAllTogglesOff", [](ToggleGroup& g, std::optional<bool> notify) { g.SetAllTogglesOff(notify.value_or(true)); });
  // value and normalizedValue are two views with their own setters, and the limits and
  // wholeNumbers go through setters as well, so the C++ class sees every change a script makes to
  // them.
  Bind<Slider>("engine.UI.Slider")
      .Base<Selectable>()
      .Property("value", &Slider::value, &Slider::set_value)
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::set_normalizedValue)
      .Property("minValue", &Slider::minValue, &Slider::set_minValue)
      .Property("maxValue", &Slider::maxValue, &Slider::set_maxValue)
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::set_wholeNumbers)
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
      .Event("onValueChanged", &Slider::onValueChanged);
  // text is written through its setter, but characterLimit and readOnly are bare fields, so
  // assigning them runs no code on the text already entered. isFocused is read-only; scripts use
  // the Activate and Deactivate methods.
  Bind<InputField>("engine.UI.InputField")
      .Base<Selectable>()
      .Property("text", &InputField::text, &InputField::set_text)
      .Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify)
      .Property("isFocused", &InputField::isFocused)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("readOnly", &InputField::readOnly)
      .Method("ActivateInputField", &InputField::ActivateInputField)
      .Method("DeactivateInputField", &InputField::DeactivateInputField)
      .Event("onValueChanged", &InputField::onValueChanged)
      .Event("onEndEdit", &InputField::onEndEdit);
  Enum<MovementType>("engine.UI.ScrollRect.MovementType")
      .Value("Unrestricted", MovementType::Unrestricted)
      .Value("Elastic", MovementType::Elastic)
      .Value("Clamped", MovementType::Clamped);
  // Not a Selectable, so it has no interactable or Select. content and viewport are handles
  // unwrapped by lambdas, and viewRect can only be read. The three drag methods let a script
  // forward pointer events by hand. Their C++ versions take a reference, so each lambda tests the
  // pointer first and a null event does nothing instead of being dereferenced.
  Bind<ScrollRect>("engine.UI.ScrollRect")
      .Base<Component>()
      .Property("content", [](ScrollRect& s) { return s.content.get(); },
                [](ScrollRect& s, RectTransform* rt) { s.content = rt; })
      .Property("viewport", [](ScrollRect& s) { return s.viewport.get(); },
                [](ScrollRect& s, RectTransform* rt) { s.viewport = rt; })
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("elasticity", &ScrollRect::elasticity)
      .Field("inertia", &ScrollRect::inertia)
      .Field("decelerationRate", &ScrollRect::decelerationRate)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
      .Property("velocity", &ScrollRect::velocity, &ScrollRect::set_velocity)
      .Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::set_normalizedPosition)
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::set_horizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::set_verticalNormalizedPosition)
      .Property("viewRect", &ScrollRect::viewRect)
      .Method("StopMovement", &ScrollRect::StopMovement)
      .Event("onValueChanged", &ScrollRect::onValueChanged)
      .Method("OnBeginDrag", [](ScrollRect& s, PointerEventData* e) { if (e) s.OnBeginDrag(*e); })
      .Method("OnDrag", [](ScrollRect& s, PointerEventData* e) { if (e) s.OnDrag(*e); })
      .Method("OnEndDrag", [](ScrollRect& s, PointerEventData* e) { if (e) s.OnEndDrag(*e); });
}

}  // namespace engine::lua
