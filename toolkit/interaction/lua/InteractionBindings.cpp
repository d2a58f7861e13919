/*
 * Publishes the toolkit's touch, pointer and collider components to Lua and registers component
 * types with the factory. The public binding function checks the registry, binds the engine's
 * classes, then runs the local groups and finally the drag and scroll bindings from their own
 * sources. The type function is independent of it and does its work once per process, while the
 * bindings can be made again after the Lua registry is reset. Listener classes mostly follow one
 * pattern: a static Get taking a game object, plus events to which scripts add handlers.
 */
#include "toolkit/interaction/lua/InteractionBindings.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/interaction/ColliderEvents.h"
#include "engine/physics/Physics2D.h"
#include "toolkit/interaction/GameViewInputManager.h"
#include "toolkit/interaction/InputTool.h"
#include "toolkit/interaction/KPGestureProcessor.h"
#include "toolkit/interaction/KestoUIEventListener.h"
#include "toolkit/interaction/UIListeners.h"
#include "toolkit/interaction/VuiEventDelegate.h"
#include "toolkit/interaction/lua/DragBindings.h"
#include "toolkit/interaction/lua/ScrollBindings.h"

namespace {

// Never instantiated. It gives the UIExtFun table a C++ type to be bound under, since that table
// holds static methods only.
struct UIExtFunTag {};

namespace lua = engine::lua;
using engine::GameObject;
using engine::ui::EventTrigger;
using engine::ui::EventTriggerType;

// Covers input that does not come through a UI element's own listener: the over-UI checks, the
// collider listeners and the game view's input manager.
void BindInputAndColliders() {
  // isOnUI is a static variable, so a pair of lambdas reads and writes it. A write from Lua
  // changes the one value that all C++ readers share.
  lua::Bind<InputTool>("InputTool")
      .StaticProperty(
          "isOnUI", [] { return InputTool::isOnUI; }, [](bool on) { InputTool::isOnUI = on; })
      .StaticMethod("CheckMouseOnUI", &InputTool::CheckMouseOnUI)
      .StaticMethod("CheckMouseOnVui", &InputTool::CheckMouseOnVui);
  using L = ColliderEventTriggerListener;
  lua::Bind<ColliderEventChecker>("ColliderEventChecker")
      .Base<engine::Component>()
      .Field("mListener", &ColliderEventChecker::mListener);
  // mChecker has a getter and no setter, so scripts can look at the shared checker but not replace
  // it. The getter passes the plain pointer, which is null while no checker is held.
  lua::Bind<L>("ColliderEventTriggerListener")
      .Base<engine::Component>()
      .StaticMethod("Get", [](GameObject* go) { return L::Get(go); })
      .StaticMethod("InitChecker", [] { return L::InitChecker(); })
      .StaticProperty("mChecker", [] { return L::mChecker.get(); })
      .Event("OnClick", &L::OnClick)
      .Event("OnDown", &L::OnDown)
      .Event("OnEnter", &L::OnEnter)
      .Event("OnExit", &L::OnExit)
      .Event("OnUp", &L::OnUp)
      .Event("OnDragging", &L::OnDragging);
  // Bound as a Record with fields alone: it has no component base, no events and no methods.
  lua::Record<TouchEvent>("TouchEvent")
      .Field("pressPosition", &TouchEvent::pressPosition)
      .Field("position", &TouchEvent::position)
      .Field("delta", &TouchEvent::delta)
      .Field("pressObject", &TouchEvent::pressObject)
      .Field("pointerOnObject", &TouchEvent::pointerOnObject);
  using G = GameViewInputManager;
  // Fields such as m_isTouchDown and m_touchTarget are working state, yet they are bound writable
  // like the settings. A script that assigns to them changes what the manager itself reads.
  lua::Bind<G>("GameViewInputManager")
      .Base<engine::Component>()
      .Field("m_event", &G::m_event)
      .Field("m_isTouchDown", &G::m_isTouchDown)
      .Field("m_touchTimeDelta", &G::m_touchTimeDelta)
      .Field("m_touchTarget", &G::m_touchTarget)
      .Field("isCheckOnVui", &G::isCheckOnVui)
      .Field("layerMask", &G::layerMask)
      .Field("raycastCamera", &G::raycastCamera)
      .Field("messageReceiver", &G::messageReceiver)
      .Field("clickDelta", &G::clickDelta);
}

// KestoUIEventListener and VuiEventDelegate use the same names for their four pixel positions and
// for the begin, end, moving and single-click events. The types are unrelated in Lua beyond their
// component base, so a change to those names in one does not carry over to the other.
void BindTouchListeners() {
  using K = KestoUIEventListener;
  lua::Bind<K>("KestoUIEventListener")
      .Base<engine::Component>()
      .StaticMethod("Get", [](GameObject* go) { return K::Get(go); })
      .Field("TouchEnabled", &K::TouchEnabled)
      .Field("AutoMoveFollowTouch", &K::AutoMoveFollowTouch)
      .Field("TouchOffsetPos", &K::TouchOffsetPos)
      .Field("OffsetPosAniMoveTime", &K::OffsetPosAniMoveTime)
      .Field("IsRaycastToParentEvent", &K::IsRaycastToParentEvent)
      .Event("OnTouchBegin", &K::OnTouchBegin)
      .Event("OnTouchEnd", &K::OnTouchEnd)
      .Event("OnMoving", &K::OnMoving)
      .Event("OnWillMoveTo", &K::OnWillMoveTo)
      .Event("OnSingleClick", &K::OnSingleClick)
      .Field("PixelTouchBeginPos", &K::PixelTouchBeginPos)
      .Field("PixelLastTouchPos", &K::PixelLastTouchPos)
      .Field("PixelOffsetPos", &K::PixelOffsetPos)
      .Field("PixelTotalOffsetPos", &K::PixelTotalOffsetPos)
      .Method("SetTouchEnabled", &K::SetTouchEnabled)
      .Method("GetTouchEnabled", &K::GetTouchEnabled)
      .Method("GetIsClick", &K::GetIsClick)
      .Method("IsEndThisTouch", &K::IsEndThisTouch)
      .Method("IsClickWithMovingThing", &K::IsClickWithMovingThing)
      .Method("EndThisTouch", &K::EndThisTouch)
      .Method("IsDragOutLeft", &K::IsDragOutLeft)
      .Method("IsDragOutRight", &K::IsDragOutRight)
      .Method("IsDragOutUp", &K::IsDragOutUp)
      .Method("IsDragOutDown", &K::IsDragOutDown);
  using V = VuiEventDelegate;
  // Binding OnPress, OnDrag and the click methods lets a script act as the input source. It can
  // call OnPress(true), then OnDrag, then OnPress(false), but the positions still come from the
  // engine's current touch or mouse and not from the script. There is no static Get here, unlike
  // the class above, so the component must already be on the object.
  lua::Bind<V>("VuiEventDelegate")
      .Base<engine::Component>()
      .Event("OnTouchBegin", &V::OnTouchBegin)
      .Event("OnTouchEnd", &V::OnTouchEnd)
      .Event("OnMoving", &V::OnMoving)
      .Event("OnDoubleTouch", &V::OnDoubleTouch)
      .Event("OnSingleClick", &V::OnSingleClick)
      .Field("PixelTouchBeginPos", &V::PixelTouchBeginPos)
      .Field("PixelLastTouchPos", &V::PixelLastTouchPos)
      .Field("PixelOffsetPos", &V::PixelOffsetPos)
      .Field("PixelTotalOffsetPos", &V::PixelTotalOffsetPos)
      .Method("OnPress", &V::OnPress)
      .Method("OnDrag", &V::OnDrag)
      .Method("OnClick", &V::OnClick)
      .Method("OnDoubleClick", &V::OnDoubleClick)
      .Method("RemoveEventFocus", &V::RemoveEventFocus);
  using P = KPGestureProcessor;
  // One-finger and two-finger gestures have separate begin, moving and end events, so a script
  // that handles both adds handlers to both sets.
  lua::Bind<P>("KPGestureProcessor")
      .Base<engine::Component>()
      .Event("onSingleTouchBegin", &P::onSingleTouchBegin)
      .Event("onSingleMoving", &P::onSingleMoving)
      .Event("onSingleTouchEnd", &P::onSingleTouchEnd)
      .Event("onDoubleTouchBegin", &P::onDoubleTouchBegin)
      .Event("onDoubleMoving", &P::onDoubleMoving)
      .Event("onDoubleTouchEnd", &P::onDoubleTouchEnd)
      .Field("UIObstacle", &P::UIObstacle)
      .Field("mIsObstacleTouched", &P::mIsObstacleTouched);
}

// Binds the listeners for UI elements first, then the UIExtFun helpers that attach handlers to an
// EventTrigger.
void BindUiListeners() {
  using U = UIEventListener;
  // The drag event's Lua name is plain Drag, without the On prefix of its neighbours. Scripts
  // depend on that spelling.
  lua::Bind<U>("UIEventListener")
      .Base<engine::Component>()
      .StaticMethod("Get", [](GameObject* go) { return U::Get(go); })
      .Event("OnClick", &U::OnClick)
      .Event("OnClickDown", &U::OnClickDown)
      .Event("OnClickUp", &U::OnClickUp)
      .Event("OnDragBegin", &U::OnDragBegin)
      .Event("Drag", &U::Drag)
      .Event("OnDragEnd", &U::OnDragEnd);
  using E = EventTriggerListener;
  // OnOrvaneClick is bound through a function instead of a member pointer because the member is a
  // shared pointer to an event, and not an event held by value like the others.
  lua::Bind<E>("EventTriggerListener")
      .Base<engine::Component>()
      .StaticMethod("Get", [](GameObject* go) { return E::Get(go); })
      .Event("OnClick", &E::OnClick)
      .Event("OnDown", &E::OnDown)
      .Event("OnEnter", &E::OnEnter)
      .Event("OnExit", &E::OnExit)
      .Event("OnUp", &E::OnUp)
      .Event("OnDragging", &E::OnDragging)
      .Event("OnBeginDragging", &E::OnBeginDragging)
      .Event("OnEndDragging", &E::OnEndDragging)
      .Event("OnInitializePotentialDragging", &E::OnInitializePotentialDragging)
      .Event("OnOrvaneClick", [](E& l) -> engine::Event<>& {
        // The event is made on first access, so a script can add a handler without creating
        // anything, and later accesses get the same event with its handlers kept. Reading it from
        // Lua is enough to make the pointer non-null, so C++ code must not take a non-null pointer
        // as proof that a handler exists.
        if (!l.OnOrvaneClick) l.OnOrvaneClick = std::make_shared<engine::Event<>>();
        return *l.OnOrvaneClick;
      });
  lua::Bind<PointerClickListener>("PointerClickListener")
      .Base<engine::Component>()
      .StaticMethod("Get", [](GameObject* go) { return PointerClickListener::Get(go); })
      .Event("onClick", &PointerClickListener::onClick);

  using Call = UIExtFun::Call;
  using DataCall = UIExtFun::DataCall;
  // Kept in a variable because the loop further down goes on adding methods to the same table.
  auto ext = lua::Bind<UIExtFunTag>("UIExtFun");
  // Lua functions take the event data or leave it: both forms are one here.
  ext.StaticMethod("AddCall", [](EventTrigger* t, DataCall c, EventTriggerType type) { UIExtFun::AddCall(t, c, type); })
      .StaticMethod("AddOnMove", [](EventTrigger* t, DataCall c) { UIExtFun::AddOnMove(t, c); });
  // The type of fn also selects the Call form wherever a helper is overloaded, since taking an
  // overloaded function's address needs a target type. AddCall and AddOnMove stay out of the
  // table: both take a DataCall, and AddCall needs an event type as well.
  struct Entry {
    const char* name;
    void (*fn)(EventTrigger*, const Call&);
  };
  // A new helper with this signature needs only one more row. The first string is the name seen in
  // Lua; pairing it with the wrong function compiles without complaint, because all rows share one
  // type.
  static const Entry entries[] = {
      {"AddOnPointerEnter", &UIExtFun::AddOnPointerEnter},
      {"AddOnPointerExit", &UIExtFun::AddOnPointerExit},
      {"AddOnPointerDown", &UIExtFun::AddOnPointerDown},
      {"AddOnPointerUp", &UIExtFun::AddOnPointerUp},
      {"AddOnPointerClick", &UIExtFun::AddOnPointerClick},
      {"AddOnDrag", &UIExtFun::AddOnDrag},
      {"AddOnDrop", &UIExtFun::AddOnDrop},
      {"AddOnScroll", &UIExtFun::AddOnScroll},
      {"AddOnUpdateSelect", &UIExtFun::AddOnUpdateSelect},
      {"AddOnSelect", &UIExtFun::AddOnSelect},
      {"AddOnDeselect", &UIExtFun::AddOnDeselect},
      {"AddOnInitializePotentialDrag", &UIExtFun::AddOnInitializePotentialDrag},
      {"AddOnBeginDrag", &UIExtFun::AddOnBeginDrag},
      {"AddOnEndDrag", &UIExtFun::AddOnEndDrag},
      {"AddOnSubmit", &UIExtFun::AddOnSubmit},
      {"AddOnCancel", &UIExtFun::AddOnCancel},
  };
  for (const Entry& e : entries) {
    // Copies the pointer so that the lambda, which is handed to the binding and may be called long
    // after the loop, holds its own value and no reference to e.
    auto fn = e.fn;
    ext.StaticMethod(e.name, [fn](EventTrigger* t, Call c) { fn(t, c); });
  }
}

}  // namespace

void RegisterToolkitInteractionBindings() {
  // One class stands for the whole set: if KestoUIEventListener is in the registry, everything
  // here counts as bound. Looking in the registry, and not at a static flag, is what lets the
  // bindings return after a reset. If BindTouchListeners stopped binding this class, the check
  // would never succeed and each call would bind everything again.
  if (lua::detail::Registry::Get().FindClass(typeid(KestoUIEventListener))) return;
  // Comes first because the classes below name engine::Component as their base.
  lua::RegisterEngineBindings();
  BindInputAndColliders();
  BindTouchListeners();
  BindUiListeners();
  RegisterToolkitDragBindings();
  RegisterToolkitScrollBindings();
}

void RegisterToolkitInteractionTypes() {
  // Unlike the bindings, this uses a static flag: a Lua reset does not lead to the types being
  // registered again.
  static const bool done = [] {
    // The string is the key under which the factory knows the type, so renaming the C++ class
    // should leave it alone wherever stored content uses that key.
    engine::ComponentFactory::Register<ColliderEventTriggerListener>("ColliderEventTriggerListener");
    engine::ComponentFactory::Register<ColliderEventChecker>("ColliderEventChecker");
    engine::ComponentFactory::Register<GameViewInputManager>("GameViewInputManager");
    engine::ComponentFactory::Register<KestoUIEventListener>("KestoUIEventListener");
    engine::ComponentFactory::Register<VuiEventDelegate>("VuiEventDelegate");
    engine::ComponentFactory::Register<KPGestureProcessor>("KPGestureProcessor");
    engine::ComponentFactory::Register<UIEventListener>("UIEventListener");
    engine::ComponentFactory::Register<PointerClickListener>("PointerClickListener");
    // The drag and scroll functions hold their own once-only flags, so it does no harm if one of
    // them has already been called directly.
    RegisterToolkitDragTypes();
    RegisterToolkitScrollTypes();
    return true;
  }();
  (void)done;
}
