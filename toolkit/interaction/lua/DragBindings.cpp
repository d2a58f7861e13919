#include "toolkit/interaction/lua/DragBindings.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/Lua.h"
#include "toolkit/interaction/SpriteDrag.h"

namespace {

namespace lua = engine::lua;
using namespace KPLibraryOrvaneVui;

void BindSpriteDrag() {
  lua::Enum<TriggerType>("KPLibraryOrvaneVui.TriggerType")
      .Value("Point", TriggerType::Point)
      .Value("Circle", TriggerType::Circle)
      .Value("Range", TriggerType::Range);
  lua::Enum<DragBackEffect>("KPLibraryOrvaneVui.DragBackEffect")
      .Value("None", DragBackEffect::None)
      .Value("Immediately", DragBackEffect::Immediately)
      .Value("TweenPosition", DragBackEffect::TweenPosition)
      .Value("TweenScale", DragBackEffect::TweenScale)
      .Value("ScaleDestroy", DragBackEffect::ScaleDestroy)
      .Value("FadeOutDestroy", DragBackEffect::FadeOutDestroy)
      .Value("Destroy", DragBackEffect::Destroy);
  using D = SpriteDrag;
  lua::Bind<D>("KPLibraryOrvaneVui.SpriteDrag")
      .Base<engine::Component>()
      .Field("dragTarget", &D::dragTarget)
      .Field("rayCastCamera", &D::rayCastCamera)
      .Field("dragRayCastMask", &D::dragRayCastMask)
      .Field("dropRayCastMask", &D::dropRayCastMask)
      .Field("dragCheckVui", &D::dragCheckVui)
      .Field("dragIgnoreTop", &D::dragIgnoreTop)
      .Field("dropIgnoreBottom", &D::dropIgnoreBottom)
      .Field("isDragOriginPoint", &D::isDragOriginPoint)
      .Field("dragOffset", &D::dragOffset)
      .Field("dragOffsetZ", &D::dragOffsetZ)
      .Field("dragChangeScale", &D::dragChangeScale)
      .Field("dragChangeRotate", &D::dragChangeRotate)
      .Field("dragSortLayerName", &D::dragSortLayerName)
      .Field("dragChangeOrder", &D::dragChangeOrder)
      .Field("triggerPos", &D::triggerPos)
      .Field("triggerType", &D::triggerType)
      .Field("triggerRadius", &D::triggerRadius)
      .Field("triggerRange", &D::triggerRange)
      .Field("sendHoverEvent", &D::sendHoverEvent)
      .Field("onHoverMethodName", &D::onHoverMethodName)
      .Field("onHoverOutMethodName", &D::onHoverOutMethodName)
      .Field("onDropMethodName", &D::onDropMethodName)
      .Field("releaseAutoBack", &D::releaseAutoBack)
      .Field("backEffect", &D::backEffect)
      .Field("backDuring", &D::backDuring)
      .Field("tweenEase", &D::tweenEase)
      .Event("OnPrevBeginDragAction", &D::OnPrevBeginDragAction)
      .Event("OnBeginDragAction", &D::OnBeginDragAction)
      .Event("OnDragAction", &D::OnDragAction)
      .Event("OnEndDragAction", &D::OnEndDragAction)
      .Event("OnTweenStartAction", &D::OnTweenStartAction)
      .Event("OnTweenBackAction", &D::OnTweenBackAction)
      // Reads whether a check is set; a function (or nil) replaces it.
      .Property(
          "DragValidCheckEvent", [](const D& d) { return static_cast<bool>(d.DragValidCheckEvent); },
          [](D& d, D::DragValidCheck check) { d.DragValidCheckEvent = std::move(check); })
      .Property("mouseDownTime", &D::mouseDownTime)
      .Property("mousePressPosition", &D::mousePressPosition)
      .Property("isDragging", &D::isDragging)
      .Property("canDrag", &D::canDrag, &D::set_canDrag)
      .Property("orginToTriggerOffset", &D::orginToTriggerOffset)
      .Method("SetDefaultPosition", &D::SetDefaultPosition)
      .Method("SetDefaultRotation", &D::SetDefaultRotation)
      .Method("SetDefaultScale", &D::SetDefaultScale)
      .Method("BackPosition", &D::BackPosition);
}

}  // namespace

void RegisterToolkitDragBindings() { BindSpriteDrag(); }

void RegisterToolkitDragTypes() {
  static const bool done = [] {
    engine::ComponentFactory::Register<SpriteDrag>("SpriteDrag");
    return true;
  }();
  (void)done;
}
