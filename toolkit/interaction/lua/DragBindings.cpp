/*
 * Exposes the two drag components to Lua and registers them with the component factory, as two
 * separate steps. The binding step describes fields, events, properties and methods to the Lua
 * layer, and may run more than once in a process. The type step fills the factory and runs its
 * body only once. Most members are bound straight by member pointer, so scripts work on the live
 * component; lambdas step in where a member needs converting or has overloads.
 */
#include "toolkit/interaction/lua/DragBindings.h"

#include <optional>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/Lua.h"
#include "toolkit/interaction/SpriteDrag.h"
#include "toolkit/interaction/VuiDrag.h"

namespace {

namespace lua = engine::lua;
using namespace KPLibraryOrvaneVui;

// Also registers the two enums, which VuiDrag's fields use as well. BindVuiDrag does not register
// them again, so it depends on this function being run alongside it.
void BindSpriteDrag() {
  // Scripts see the enumerators by these strings, so a new enumerator in C++ stays unknown to them
  // by name until it gets a line here.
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
  // The strings are the names scripts use. Renaming a C++ member leaves scripts working as long as
  // its string stays the same. A Property given only a getter offers no way to write it, as with
  // isDragging, while canDrag has a setter too. Reading DragValidCheckEvent yields a bool and not
  // the function, so a script that wants to put an earlier check back must keep its own reference
  // to it.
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

// Much of this list mirrors SpriteDrag's, so a setting shared by both components has to be added
// in both places. The differences are real: here the tween's end is OnTweenOverAction, where
// SpriteDrag has OnTweenBackAction, and the dragging parent and the order index exist only on this
// side.
void BindVuiDrag() {
  using V = VuiDrag;
  // The m_ fields are left out; scripts reach some of that state through properties such as
  // prevParent and dragTargetWorldPos, which have no setter. BackPosition goes through a lambda
  // because it is overloaded, and a bare member pointer would not say which form is meant. The
  // optional argument folds both forms into one Lua method.
  lua::Bind<V>("KPLibraryOrvaneVui.VuiDrag")
      .Base<engine::Component>()
      .Field("dragTarget", &V::dragTarget)
      .Field("dragOnPointerDown", &V::dragOnPointerDown)
      .Field("dragingParentNode", &V::dragingParentNode)
      .Field("dragingParent", &V::dragingParent)
      .Field("rayCastMask", &V::rayCastMask)
      .Field("raycastDepth", &V::raycastDepth)
      .Field("isDragOriginPoint", &V::isDragOriginPoint)
      .Field("dragOffset", &V::dragOffset)
      .Field("dragOffsetZ", &V::dragOffsetZ)
      .Field("dragChangeScale", &V::dragChangeScale)
      .Field("dragChangeRotate", &V::dragChangeRotate)
      .Field("triggerPos", &V::triggerPos)
      .Field("triggerType", &V::triggerType)
      .Field("triggerRadius", &V::triggerRadius)
      .Field("triggerRange", &V::triggerRange)
      .Field("sendHoverEvent", &V::sendHoverEvent)
      .Field("onHoverMethodName", &V::onHoverMethodName)
      .Field("onHoverOutMethodName", &V::onHoverOutMethodName)
      .Field("onDropMethodName", &V::onDropMethodName)
      .Field("releaseAutoBack", &V::releaseAutoBack)
      .Field("backEffect", &V::backEffect)
      .Field("backDuring", &V::backDuring)
      .Field("tweenEase", &V::tweenEase)
      .Event("OnPrevBeginDragAction", &V::OnPrevBeginDragAction)
      .Event("OnBeginDragAction", &V::OnBeginDragAction)
      .Event("OnDragAction", &V::OnDragAction)
      .Event("OnEndDragAction", &V::OnEndDragAction)
      .Event("OnDragTargetMoveAction", &V::OnDragTargetMoveAction)
      .Event("OnTweenStartAction", &V::OnTweenStartAction)
      .Event("OnTweenOverAction", &V::OnTweenOverAction)
      // Reads whether a check is set; a function (or nil) of the pointer data replaces it.
      .Property(
          "DragValidCheckEvent", [](const V& v) { return static_cast<bool>(v.DragValidCheckEvent); },
          [](V& v, V::DragValidCheck check) { v.DragValidCheckEvent = std::move(check); })
      .Property("prevParent", &V::prevParent)
      .Property("isDragging", &V::isDragging)
      .Property("canDrag", &V::canDrag, &V::set_canDrag)
      .Property("dragTargetWorldPos", &V::dragTargetWorldPos)
      .Property("orginToTriggerOffset", &V::orginToTriggerOffset)
      .Method("SetDefaultPosition", &V::SetDefaultPosition)
      .Method("SetDefaultRotation", &V::SetDefaultRotation)
      .Method("SetDefaultScale", &V::SetDefaultScale)
      .Method("SetDefaultIndex", &V::SetDefaultIndex)
      .Method("BackPosition", [](V& v, std::optional<DragBackEffect> effect) {
        // Tests whether an argument was given, not what it is. Passing DragBackEffect.None
        // therefore runs None for this call, while passing nothing falls back to the component's
        // own backEffect.
        if (effect) v.BackPosition(*effect);
        else v.BackPosition();
      });
}

}  // namespace

// Has no guard of its own, so each call binds both classes again.
// RegisterToolkitInteractionBindings checks the registry before it calls this, so go through that
// function.
void RegisterToolkitDragBindings() {
  BindSpriteDrag();
  BindVuiDrag();
}

void RegisterToolkitDragTypes() {
  // The initialiser of a static local runs once per process, even with several threads calling, so
  // repeated calls do not register the names twice.
  static const bool done = [] {
    // The factory keys are bare class names, whereas the Lua classes carry the KPLibraryOrvaneVui
    // prefix. The two strings serve different lookups and need not match.
    engine::ComponentFactory::Register<SpriteDrag>("SpriteDrag");
    engine::ComponentFactory::Register<VuiDrag>("VuiDrag");
    return true;
  }();
  (void)done;
}
