/*
 * Fills the component factory with the UI types, each under a string name, and then has the 2D
 * physics types registered too. One function does it all behind a static flag, so callers may call
 * it from several places and only the first call has an effect.
 */
#include "engine/ui/UiTypes.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/ui/Canvas.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/LoopScrollRect.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine::ui {

void RegisterUiTypes() {
  static bool done = false;
  if (done) return;
  // Set before the registrations rather than after them, so a nested call made while they run
  // would return at once instead of starting over.
  done = true;
  // The string is the name given to the factory and is independent of the C++ identifier: renaming
  // a class leaves its key as it was, while editing the string changes the name that lookups must
  // use.
  ComponentFactory::Register<RectTransform>("RectTransform");
  ComponentFactory::Register<Canvas>("Canvas");
  ComponentFactory::Register<CanvasScaler>("CanvasScaler");
  ComponentFactory::Register<CanvasGroup>("CanvasGroup");
  ComponentFactory::Register<CanvasRenderer>("CanvasRenderer");
  ComponentFactory::Register<RectMask2D>("RectMask2D");
  ComponentFactory::Register<Mask>("Mask");
  ComponentFactory::Register<Text>("Text");
  ComponentFactory::Register<Image>("Image");
  ComponentFactory::Register<RawImage>("RawImage");
  ComponentFactory::Register<EventSystem>("EventSystem");
  ComponentFactory::Register<StandaloneInputModule>("StandaloneInputModule");
  ComponentFactory::Register<GraphicRaycaster>("GraphicRaycaster");
  ComponentFactory::Register<PhysicsRaycaster>("PhysicsRaycaster");
  ComponentFactory::Register<Physics2DRaycaster>("Physics2DRaycaster");
  ComponentFactory::Register<EventTrigger>("EventTrigger");
  ComponentFactory::Register<Button>("Button");
  ComponentFactory::Register<Toggle>("Toggle");
  ComponentFactory::Register<ToggleGroup>("ToggleGroup");
  ComponentFactory::Register<Slider>("Slider");
  ComponentFactory::Register<ScrollRect>("ScrollRect");
  ComponentFactory::Register<LoopScrollRect>("LoopScrollRect");
  ComponentFactory::Register<LayoutElement>("LayoutElement");
  ComponentFactory::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  ComponentFactory::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
  ComponentFactory::Register<GridLayoutGroup>("GridLayoutGroup");
  ComponentFactory::Register<ContentSizeFitter>("ContentSizeFitter");
  ComponentFactory::Register<InputField>("InputField");
  // Sits behind the same flag, so this function asks for it once however often it is called
  // itself.
  Physics2D::RegisterTypes();
}

}  // namespace engine::ui
