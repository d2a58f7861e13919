/*
 * Exposes the pointer-event hub to Lua: scripts obtain a listener for an object with Get,
 * subscribe to its events, and drop it with Remove, which accepts a graphic or a game object. Most
 * events are bound directly as members, and one is created on first access.
 */
#include "core/lua/PointerBindings.h"

#include <memory>

#include "core/EventTriggerListener.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Graphic.h"

namespace lua = engine::lua;

void RegisterPointerBindings() {
  using L = TAMSEL::MODULE::EventTriggerListener;
  lua::Bind<L>("TAMSEL.MODULE.EventTriggerListener")
      .Base<engine::Component>()
      .StaticMethod("Get", [](engine::GameObject* go) { return L::Get(go); })
      .StaticMethod("Remove", [](engine::ui::Graphic* graphic) { L::Remove(graphic); })
      .StaticMethod("Remove", [](engine::GameObject* go) { L::Remove(go); })
      .Method("SetCommonClick", &L::SetCommonClick)
      .Event("OnClick", &L::OnClick)
      .Event("OnDown", &L::OnDown)
      .Event("OnEnter", &L::OnEnter)
      .Event("OnExit", &L::OnExit)
      .Event("OnUp", &L::OnUp)
      .Event("OnDragging", &L::OnDragging)
      .Event("OnBeginDragging", &L::OnBeginDragging)
      .Event("OnEndDragging", &L::OnEndDragging)
      .Event("OnInitializePotentialDragging", &L::OnInitializePotentialDragging)
      // A script subscribing configures the event, as a layout would.
      .Event("OnOrvaneClick", [](L& l) -> engine::Event<>& {
        // OnOrvaneClick is a shared_ptr that may be empty, so it is filled before being
        // dereferenced. An event already present is kept, along with its subscribers.
        if (!l.OnOrvaneClick) l.OnOrvaneClick = std::make_shared<engine::Event<>>();
        return *l.OnOrvaneClick;
      });
}
