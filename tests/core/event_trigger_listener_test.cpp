// The per-object pointer-event hub: scripted touches through the event system
// against the callbacks each listener raises, Get/Remove/SetCommonClick, and
// the hub from Lua.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EventTriggerListener.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "pointer_support.h"

namespace {

using namespace pointer_support;
using TAMSEL::MODULE::EventTriggerListener;
using engine::GameObject;
using engine::ui::PointerEventData;
// Short names keep the touch scripts in the tables below on one line.
const auto B = engine::TouchPhase::Began, M = engine::TouchPhase::Moved, E = engine::TouchPhase::Ended;

class EventTriggerListenerTest : public PointerTest {
 protected:
  // Subscribes to every event of the object's listener, noting "Name:event".
  EventTriggerListener* Watch(GameObject* go) {
    // Get adds the listener when there is none and leaves OnOrvaneClick set. The subscription to
    // OnOrvaneClick below needs that, because a listener added directly has a null pointer there.
    auto* l = EventTriggerListener::Get(go);
    auto note = [this](const char* what) {
      // Only the pointer to the event name is captured, which is enough because string literals
      // live as long as the program. The lambda returns nothing, as ASSERT_NE requires.
      return [this, what](GameObject* from, PointerEventData* e) {
        ASSERT_NE(e, nullptr);
        log.push_back(from->name() + ":" + what);
      };
    };
    l->OnClick += note("click");
    l->OnDown += note("down");
    l->OnEnter += note("enter");
    l->OnExit += note("exit");
    l->OnUp += note("up");
    l->OnDragging += note("drag");
    l->OnBeginDragging += note("begin");
    l->OnEndDragging += note("end");
    l->OnInitializePotentialDragging += note("init");
    // This event passes no arguments, so the object is captured to get its name.
    l->OnOrvaneClick->Add([this, go] { log.push_back(go->name() + ":after-click"); });
    return l;
  }
  // Both boxes write into this one list, so the order of events across objects is checked as well.
  std::vector<std::string> log;
};

// In the drag row the first move yields begin and drag together and the second yields drag alone,
// hence one begin and two drags. The release is still over A, so the click comes as well, before
// the end. In the third row the pointer leaves A for B before the drag begins, and A, not B,
// receives the up and the end.
TEST_F(EventTriggerListenerTest, RaisesTheEventSystemsNotificationsInItsOrder) {
  Watch(Box("A", {10, 10, 40, 40}));
  Watch(Box("B", {100, 10, 40, 40}));
  struct Row {
    const char* what;
    std::vector<In> script;
    std::vector<std::string> events;
  } rows[] = {
      {"tap", TapAt(20, 20), {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:after-click", "A:exit"}},
      {"drag within the object",
       {Touch(B, 20, 20), Frame(), Touch(M, 32, 20), Frame(), Touch(M, 35, 20), Frame(), Touch(E, 35, 20)},
       {"A:enter", "A:down", "A:init", "A:begin", "A:drag", "A:drag", "A:up", "A:click", "A:after-click", "A:end",
        "A:exit"}},
      {"release on another object: up and end, no click",
       {Touch(B, 20, 20), Frame(), Touch(M, 110, 20), Frame(), Touch(E, 110, 20)},
       {"A:enter", "A:down", "A:init", "A:exit", "B:enter", "A:begin", "A:drag", "A:up", "A:end", "B:exit"}},
      {"tap beside both", TapAt(180, 80), {}},
  };
  for (const Row& row : rows) {
    // The listeners stay subscribed from row to row, so the events of the row before must be
    // dropped.
    log.clear();
    Play(row.script);
    Step();
    EXPECT_EQ(log, row.events) << row.what;
  }
}

TEST_F(EventTriggerListenerTest, GetAddsOnceSetCommonClickReplacesAndRemoveDestroys) {
  GameObject* a = Box("A", {10, 10, 40, 40});
  auto* l = EventTriggerListener::Get(a);
  EXPECT_EQ(EventTriggerListener::Get(a), l);
  EXPECT_EQ(a->GetComponents<EventTriggerListener>().size(), 1u);
  ASSERT_NE(l->OnOrvaneClick, nullptr);

  int earlierDown = 0, earlierUp = 0, down = 0, up = 0, clicks = 0;
  l->OnDown += [&](GameObject*, PointerEventData*) { ++earlierDown; };
  l->OnUp += [&](GameObject*, PointerEventData*) { ++earlierUp; };
  l->OnClick += [&](GameObject*, PointerEventData*) { ++clicks; };
  // Replaces the whole subscriber lists of down and up, so the two earlier handlers must stay at 0
  // after the tap.
  l->SetCommonClick([&](GameObject*, PointerEventData*) { ++down; }, [&](GameObject*, PointerEventData*) { ++up; });
  Play(TapAt(20, 20));
  EXPECT_EQ(earlierDown + earlierUp, 0);
  EXPECT_EQ(down, 1);
  EXPECT_EQ(up, 1);
  EXPECT_EQ(clicks, 1);  // the other events keep their subscribers

  // One placed by a layout (added directly) has no after-click event until configured.
  GameObject* b = Box("B", {100, 10, 40, 40});
  auto* placed = b->AddComponent<EventTriggerListener>();
  EXPECT_EQ(placed->OnOrvaneClick, nullptr);
  int placedClicks = 0;
  placed->OnClick += [&](GameObject*, PointerEventData*) { ++placedClicks; };
  Play(TapAt(110, 20));
  EXPECT_EQ(placedClicks, 1);
  // Get must hand back the listener already placed instead of adding a second one.
  EXPECT_EQ(EventTriggerListener::Get(b), placed);

  EventTriggerListener::Remove(a->GetComponent<engine::ui::Graphic>());
  EventTriggerListener::Remove(b);
  // The cast picks the GameObject overload, since Remove also takes a graphic. A null object must
  // be accepted quietly.
  EventTriggerListener::Remove(static_cast<GameObject*>(nullptr));
  // The lookups come after a frame has passed, so the test does not demand that the components
  // vanish at once.
  Step();
  EXPECT_EQ(a->GetComponent<EventTriggerListener>(), nullptr);
  EXPECT_EQ(b->GetComponent<EventTriggerListener>(), nullptr);
  // The tap lands on A again, and the count staying at 1 shows that the removed listener no longer
  // hears it.
  Play(TapAt(20, 20));
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventTriggerListenerTest, ScriptsSubscribeThroughTheHub) {
  Box("A", {10, 10, 40, 40});
  // Registered first, so that the classes the script names under host are there when it runs.
  RegisterCoreBindings();
  engine::lua::State lua;
  ASSERT_TRUE(lua.DoString(R"(
    local L = host.TAMSEL.MODULE.EventTriggerListener
    local go = host.engine.GameObject.Find("A")
    local l = L.Get(go)
    same = rawequal(l, L.Get(go)) or l == L.Get(go)
    seen = {}
    l.OnDown:Add(function() seen[#seen + 1] = "old-down" end)
    l:SetCommonClick(function(o, e) seen[#seen + 1] = "down " .. o.name end,
                     function(o, e) seen[#seen + 1] = "up" end)
    l.OnClick:Add(function(o, e) seen[#seen + 1] = "click" end)
    l.OnOrvaneClick:Add(function() seen[#seen + 1] = "after" end)
  )", "listener").ok());
  Play(TapAt(20, 20));
  // This second chunk can read seen because the first one made it a global; its locals are gone by
  // now.
  ASSERT_TRUE(lua.DoString("got = table.concat(seen, ',')", "listener").ok());
  EXPECT_TRUE(lua.Get<bool>("same").value());
  // The missing "old-down" shows that SetCommonClick replaced the earlier handler from Lua too,
  // and "down A" shows that the object reaches the script as an argument.
  EXPECT_EQ(lua.Get<std::string>("got").value(), "down A,up,click,after");
}

}  // namespace
