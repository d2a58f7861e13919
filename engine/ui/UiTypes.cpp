#include "engine/ui/UiTypes.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {

void RegisterUiTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  ComponentFactory::Register<RectTransform>("RectTransform");
  ComponentFactory::Register<Canvas>("Canvas");
  ComponentFactory::Register<CanvasScaler>("CanvasScaler");
  ComponentFactory::Register<CanvasGroup>("CanvasGroup");
  ComponentFactory::Register<CanvasRenderer>("CanvasRenderer");
  ComponentFactory::Register<RectMask2D>("RectMask2D");
  ComponentFactory::Register<Mask>("Mask");
  ComponentFactory::Register<Text>("Text");
}

}  // namespace engine::ui
