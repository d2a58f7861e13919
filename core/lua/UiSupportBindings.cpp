/*
 * Binds the UI support components to Lua, each with its engine base class so that inherited
 * members are named there and not repeated. It has no guard of its own and relies on
 * RegisterCoreBindings to call it once per registry.
 */
#include "core/lua/UiSupportBindings.h"

#include "core/UiSupport.h"
#include "engine/lua/Lua.h"
#include "engine/ui/RectTransform.h"

namespace lua = engine::lua;

void RegisterUiSupportBindings() {
  using S = TAMSEL::MODULE::SafeAreaVui;
  lua::Bind<S>("TAMSEL.MODULE.SafeAreaVui")
      .Base<engine::Component>()
      .Field("ConformX", &S::ConformX)
      .Field("ConformY", &S::ConformY)
      .Field("LastSafeArea", &S::LastSafeArea)
      .Field("Panel", &S::Panel)
      .Method("Refresh", &S::Refresh)
      .Method("GetSafeArea", &S::GetSafeArea)
      .Method("ApplySafeArea", &S::ApplySafeArea)
      .StaticMethod("IsIphoneXSeries", &S::IsIphoneXSeries);
  using F = TAMSEL::MODULE::FloatingImage;
  // The base is engine::ui::Image, not Component as for the other classes here, so a script can
  // treat a FloatingImage as an image.
  lua::Bind<F>("TAMSEL.MODULE.FloatingImage")
      .Base<engine::ui::Image>()
      .Field("lastMousePos", &F::lastMousePos)
      .Event("OnAdhereLeft", &F::OnAdhereLeft)
      .Event("OnAdhereRight", &F::OnAdhereRight)
      .Event("OnAdhereUp", &F::OnAdhereUp)
      .Event("OnAdhereDown", &F::OnAdhereDown)
      .Method("AdhereEdge", &F::AdhereEdge);
  using L = TAMSEL::MODULE::SortLayerHelperScript;
  // Names differing only in case are separate entries: layerName and layerValue are the raw
  // fields, while LayerName and LayerValue go through the getters and setters. Writing a raw field
  // bypasses its setter.
  lua::Bind<L>("TAMSEL.MODULE.SortLayerHelperScript")
      .Base<engine::Component>()
      .Field("autoSet", &L::autoSet)
      .Field("layerName", &L::layerName)
      .Field("layerValue", &L::layerValue)
      .Property("LayerName", &L::LayerName, &L::set_LayerName)
      .Property("LayerValue", &L::LayerValue, &L::set_LayerValue)
      .Method("AutoGetContent", &L::AutoGetContent)
      .Method("ResetValue", &L::ResetValue);
  lua::Bind<TAMSEL::MODULE::FocusInputFields>("TAMSEL.MODULE.FocusInputFields").Base<engine::Component>();
}
