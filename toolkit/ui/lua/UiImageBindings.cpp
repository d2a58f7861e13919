#include "toolkit/ui/lua/UiImageBindings.h"

#include <memory>

#include "engine/assets/ComponentFactory.h"
#include "engine/render/Camera.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/ui/AdvancedImage.h"

namespace {

namespace lua = engine::lua;

void BindImages() {
  using A = AdvancedImage;
  lua::Bind<A>("AdvancedImage")
      .Base<engine::ui::Image>()
      .Property("visible", &A::visible, &A::set_visible)
      .Property("enabledPopulateMesh", &A::enabledPopulateMesh, &A::set_enabledPopulateMesh)
      .Property("IsUseSpriteMesh", &A::IsUseSpriteMesh, &A::set_IsUseSpriteMesh)
      .Property("horizontalMirror", &A::horizontalMirror, &A::set_horizontalMirror)
      .Property("verticalMirror", &A::verticalMirror, &A::set_verticalMirror)
      .Property("fillBorders", &A::fillBorders, &A::set_fillBorders)
      .Field("hitArea", &A::hitArea)
      .Field("useSpriteHitArea", &A::useSpriteHitArea)
      .Field("hitScale", &A::hitScale)
      .Method("UpdateVisible", &A::UpdateVisible)
      .Method("SetNativeSize", &A::SetNativeSize)
      .Method("IsRaycastLocationValid", &A::IsRaycastLocationValid);
}

}  // namespace

void RegisterToolkitUiTypes() {
  static const bool done = [] {
    engine::ComponentFactory::Register<AdvancedImage>("AdvancedImage");
    return true;
  }();
  (void)done;
}

void RegisterToolkitUiImageBindings() {
  if (lua::detail::Registry::Get().FindClass(typeid(AdvancedImage))) return;
  lua::RegisterEngineBindings();
  RegisterToolkitUiTypes();
  BindImages();
}
