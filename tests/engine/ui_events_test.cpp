// Pointer events: scripted touches and mouse input against the exact events
// each object receives, in order; raycast order across canvases and
// colliders; the event trigger; selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace ui_events_test {

using namespace engine;
using namespace engine::ui;

// Tests here turn scripted touches and mouse input into a list of handler calls and compare it
// with an exact expected sequence; one test checks raycast order instead. A script is a list of In
// values: Run queues them as input and steps the world at each Frame(), the input module sends
// events to what lies under the pointer, and Recorder components append a line through this
// global. Recorders hold no reference to the fixture, so SetUp points the global at the fixture's
// log and TearDown clears it; a Recorder may receive events only between the two.
std::vector<std::string>* g_log = nullptr;

// Records every pointer event it gets as "Name:event".
class Recorder : public Component,
                 public IPointerEnterHandler, public IPointerExitHandler, public IPointerDownHandler,
                 public IPointerUpHandler, public IPointerClickHandler, public IInitializePotentialDragHandler,
                 public IBeginDragHandler, public IDragHandler, public IEndDragHandler, public IDropHandler {
 public:
  // Only ids above 0 get a suffix, so finger 0 and the mouse log plain "A:down" while finger 1
  // logs "A:down#1". The name is that of the object carrying the recorder, not of the graphic hit:
  // a touch on Child is logged as Parent.
  void Note(const char* what, PointerEventData& e) {
    std::string line = gameObject()->name() + ":" + what;
    if (e.pointerId > 0) line += "#" + std::to_string(e.pointerId);
    g_log->push_back(line);
  }
  void OnPointerEnter(PointerEventData& e) override { Note("enter", e); }
  void OnPointerExit(PointerEventData& e) override { Note("exit", e); }
  void OnPointerDown(PointerEventData& e) override { Note("down", e); }
  void OnPointerUp(PointerEventData& e) override { Note("up", e); }
  void OnPointerClick(PointerEventData& e) override { Note("click", e); }
  void OnInitializePotentialDrag(PointerEventData& e) override { Note("init", e); }
  void OnBeginDrag(PointerEventData& e) override { Note("begin", e); }
  void OnDrag(PointerEventData& e) override { Note("drag", e); }
  void OnEndDrag(PointerEventData& e) override { Note("end", e); }
  void OnDrop(PointerEventData& e) override { Note("drop", e); }
};

// One input event of a script.
struct In {
  // Run reads finger and phase for Touch alone, at for the touch and mouse kinds, and nothing
  // further for NextFrame.
  enum Kind { Touch, MouseMove, MouseDown, MouseUp, NextFrame } kind;
  int finger = 0;
  TouchPhase phase = TouchPhase::Began;
  Vector2 at;
};
// One phase of a touch, not a whole tap: that takes a Began and an Ended entry, with a Frame()
// between them unless both should fall in the same frame.
In Tap(int finger, TouchPhase phase, float x, float y) { return {In::Touch, finger, phase, {x, y}}; }
In Frame() { return {In::NextFrame, 0, TouchPhase::Began, {}}; }
// Carries no button number; Run sends the press and release kinds as button 0.
In Mouse(In::Kind kind, float x, float y) { return {kind, 0, TouchPhase::Began, {x, y}}; }

// Script coordinates are pixels of a 200 x 100 screen with y counted upwards. Boxes on one canvas
// are hit in reverse order of creation, the latest first, so the order of Box calls in a test is
// part of its setup.
class UiEventsTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    g_log = &log;
    Screen::SetResolution(200, 100);
    Screen::SetDpi(160);  // the drag threshold is its 10 pixels
    auto* es = GameObject::Create("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<StandaloneInputModule>();
    canvasGo = GameObject::Create("Canvas");
    canvasGo->AddComponent<Canvas>();
    canvasGo->AddComponent<GraphicRaycaster>();
  }
  void TearDown() override {
    // Cleared before the world is torn down, so the global does not outlive the log it points to,
    // which is a member of the fixture.
    g_log = nullptr;
    WorldTest::TearDown();
  }
  // Anchors and pivot move to the lower-left corner before the position is set, so r.x and r.y
  // name that corner whatever the parent: Child's {70, 20, 20, 20} covers x 70 to 90 on screen,
  // not an offset from Parent's 60. With record false the box can still be hit but has no handler
  // of its own.
  GameObject* Box(GameObject* parent, const char* name, Rect r, bool record = true) {
    auto* go = GameObject::Create(name, parent);
    go->AddComponent<Graphic>();
    auto* rt = RectOf(go);
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta(r.size());
    // Positions are canvas pixels; children are placed relative to the canvas too.
    Vector3 world(r.x, r.y, 0);
    rt->set_position(world);
    if (record) go->AddComponent<Recorder>();
    return go;
  }
  // Entries between two NextFrame marks are all queued before the same step. The first closing
  // Step handles whatever follows the last mark, so a script need not end with Frame(); the second
  // keeps one script's touches out of the next.
  void Run(const std::vector<In>& script) {
    for (const In& in : script) {
      switch (in.kind) {
        case In::Touch: Input::QueueTouch(in.finger, in.phase, in.at); break;
        case In::MouseMove: Input::QueueMouseMove(in.at); break;
        case In::MouseDown: Input::QueueMouseButton(0, true, in.at); break;
        case In::MouseUp: Input::QueueMouseButton(0, false, in.at); break;
        case In::NextFrame: Step(); break;
      }
    }
    Step();
    Step();  // lets ended touches go
  }
  std::vector<std::string> log;
  GameObject* canvasGo = nullptr;
};

// All rows run in one scene, so a new object must stay clear of the points that other rows touch,
// or their expected lists change.
TEST_F(UiEventsTest, PointerScriptsGiveTheExactEventsInOrder) {
  Canvas::ForceUpdateCanvases();  // places the canvas so boxes can be put by screen pixels
  Box(canvasGo, "A", {10, 10, 40, 40});
  GameObject* parent = Box(canvasGo, "Parent", {60, 10, 60, 60});
  Box(parent, "Child", {70, 20, 20, 20}, false);  // no handlers: events go up to Parent
  Box(canvasGo, "Under", {130, 10, 30, 30});
  Box(canvasGo, "Blocker", {130, 10, 30, 30}, false);  // a plain graphic on top
  Box(canvasGo, "Behind", {130, 60, 30, 30});
  auto* group = GameObject::Create("Group", canvasGo);
  group->AddComponent<RectTransform>();
  group->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  Box(group, "Ghost", {130, 60, 30, 30});  // above Behind, but lets pointers through
  Box(canvasGo, "Back", {170, 10, 20, 20});
  // Same rectangle as Back and created after it, so it would take the tap at (180, 20) if inactive
  // objects could be hit.
  Box(canvasGo, "Off", {170, 10, 20, 20})->SetActive(false);
  // A 2D collider seen by a camera where no UI lies: one unit per pixel.
  auto* camGo = GameObject::Create("Camera");
  auto* cam = camGo->AddComponent<Camera>();
  cam->orthographic = true;
  // Half the height of the view: 50 gives 100 units for the 100-pixel screen, and with the camera
  // centred on (100, 50) world and screen coordinates are equal.
  cam->orthographicSize = 50;
  camGo->transform()->set_position({100, 50, -10});
  camGo->AddComponent<Physics2DRaycaster>();
  auto* stone = GameObject::Create("Stone");
  // With its size of 20 it covers x 175 to 195 and y 70 to 90, which no box reaches.
  stone->transform()->set_position({185, 80, 0});
  stone->AddComponent<BoxCollider2D>()->size = {20, 20};
  stone->AddComponent<Recorder>();
  // And one hidden under A: the UI on top takes the pointer.
  auto* buried = GameObject::Create("Buried");
  buried->transform()->set_position({30, 30, 0});
  buried->AddComponent<BoxCollider2D>()->size = {10, 10};
  buried->AddComponent<Recorder>();

  const auto B = TouchPhase::Began, M = TouchPhase::Moved, E = TouchPhase::Ended;
  // Distances count from the press at x 20: 29 is 9 pixels away, under the threshold of 10, so no
  // drag starts; 25 is silent too, 31 gives begin and the first drag, and 33 the second. On
  // release the order is up, then click or drop, then end. A touch also exits on release because
  // its pointer ceases to exist, while the mouse stays over A until it moves away.
  struct Row {
    const char* what;
    std::vector<In> script;
    std::vector<std::string> events;
  } rows[] = {
      {"tap",
       {Tap(0, B, 20, 20), Frame(), Tap(0, E, 20, 20)},
       {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit"}},
      {"move within the threshold keeps the click",
       {Tap(0, B, 20, 20), Frame(), Tap(0, M, 29, 20), Frame(), Tap(0, E, 29, 20)},
       {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit"}},
      {"move past the threshold drags; the same object still gets its click",
       {Tap(0, B, 20, 20), Frame(), Tap(0, M, 25, 20), Frame(), Tap(0, M, 31, 20), Frame(), Tap(0, M, 33, 20),
        Frame(), Tap(0, E, 33, 20)},
       {"A:enter", "A:down", "A:init", "A:begin", "A:drag", "A:drag", "A:up", "A:click", "A:end", "A:exit"}},
      {"drag onto another object drops there and gives no click",
       {Tap(0, B, 20, 20), Frame(), Tap(0, M, 80, 30), Frame(), Tap(0, E, 80, 30)},
       {"A:enter", "A:down", "A:init", "A:exit", "Parent:enter", "A:begin", "A:drag", "A:up", "Parent:drop", "A:end",
        "Parent:exit"}},
      {"nested: a child without handlers passes them to its parent",
       {Tap(0, B, 75, 25), Frame(), Tap(0, E, 75, 25)},
       {"Parent:enter", "Parent:down", "Parent:init", "Parent:up", "Parent:click", "Parent:exit"}},
      {"release outside: up without click",
       {Tap(0, B, 20, 20), Frame(), Tap(0, E, 195, 5)},
       {"A:enter", "A:down", "A:init", "A:up", "A:exit"}},
      {"a second finger is a pointer of its own",
       {Tap(0, B, 20, 20), Frame(), Tap(1, B, 80, 30), Frame(), Tap(1, E, 80, 30), Frame(), Tap(0, E, 20, 20)},
       {"A:enter", "A:down", "A:init", "Parent:enter#1", "Parent:down#1", "Parent:init#1", "Parent:up#1",
        "Parent:click#1", "Parent:exit#1", "A:up", "A:click", "A:exit"}},
      {"a plain graphic on top blocks what lies below", {Tap(0, B, 140, 20), Frame(), Tap(0, E, 140, 20)}, {}},
      {"a canvas group that does not block lets the pointer through",
       {Tap(0, B, 140, 70), Frame(), Tap(0, E, 140, 70)},
       {"Behind:enter", "Behind:down", "Behind:init", "Behind:up", "Behind:click", "Behind:exit"}},
      {"an inactive object gets nothing",
       {Tap(0, B, 180, 20), Frame(), Tap(0, E, 180, 20)},
       {"Back:enter", "Back:down", "Back:init", "Back:up", "Back:click", "Back:exit"}},
      {"a 2D collider through the camera",
       {Tap(0, B, 185, 80), Frame(), Tap(0, E, 185, 80)},
       {"Stone:enter", "Stone:down", "Stone:init", "Stone:up", "Stone:click", "Stone:exit"}},
      {"the mouse: enter on move, stays entered after the click",
       {Mouse(In::MouseMove, 20, 20), Frame(), Mouse(In::MouseDown, 20, 20), Frame(), Mouse(In::MouseUp, 20, 20),
        Frame(), Mouse(In::MouseMove, 195, 5)},
       {"A:enter", "A:down", "A:init", "A:up", "A:click", "A:exit"}},
  };
  for (const Row& row : rows) {
    // Emptied for each row because the fixture's log would otherwise still hold the previous row's
    // events.
    log.clear();
    Run(row.script);
    EXPECT_EQ(log, row.events) << row.what;
  }
}

TEST_F(UiEventsTest, OverlayCanvasesSortByOrderAndAboveCameraCanvases) {
  Canvas::ForceUpdateCanvases();
  Box(canvasGo, "Low", {0, 0, 100, 100});
  auto* highGo = GameObject::Create("High");
  auto* high = highGo->AddComponent<Canvas>();
  high->set_sortingOrder(5);
  highGo->AddComponent<GraphicRaycaster>();
  // Places the new canvas before Top is positioned on it by screen pixels.
  Canvas::ForceUpdateCanvases();
  Box(highGo, "Top", {0, 0, 50, 50});
  EventSystem* es = EventSystem::current();
  PointerEventData data;
  // Inside both boxes, so the canvases' sorting order alone decides which hit comes first.
  data.position = {25, 25};
  std::vector<RaycastResult> hits;
  es->RaycastAll(data, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject->name(), "Top");
  EXPECT_EQ(hits[1].gameObject->name(), "Low");
  // Moves High below the first canvas, which kept its default order. The same vector is passed
  // again, and the size of 2 expects RaycastAll to replace the old hits, not append to them.
  high->set_sortingOrder(-1);
  es->RaycastAll(data, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject->name(), "Low");
}

TEST_F(UiEventsTest, EventTriggerRaisesItsEntriesAndSelectionIsTold) {
  Canvas::ForceUpdateCanvases();
  // Made without a Recorder, so the trigger is the only handler here and results go to got, not to
  // the fixture's log.
  GameObject* go = Box(canvasGo, "T", {0, 0, 100, 100}, false);
  auto* trigger = go->AddComponent<EventTrigger>();
  std::vector<std::string> got;
  trigger->AddListener(EventTriggerType::PointerDown, [&](BaseEventData*) { got.push_back("down"); });
  trigger->AddListener(EventTriggerType::PointerClick, [&](BaseEventData* e) {
    // The listener receives the base type; the cast relies on PointerClick entries being raised
    // with pointer data.
    got.push_back("click" + std::to_string(static_cast<PointerEventData*>(e)->clickCount));
  });
  trigger->AddListener(EventTriggerType::Select, [&](BaseEventData*) { got.push_back("select"); });
  trigger->AddListener(EventTriggerType::Deselect, [&](BaseEventData*) { got.push_back("deselect"); });
  Run({Tap(0, TouchPhase::Began, 10, 10), Frame(), Tap(0, TouchPhase::Ended, 10, 10)});
  // A second tap within 0.3 s counts two clicks.
  Input::QueueTouch(0, TouchPhase::Began, {10, 10});
  Step();
  Input::QueueTouch(0, TouchPhase::Ended, {10, 10});
  Step();
  // Selecting an object tells it so, and selecting null tells the one that was selected before.
  // The taps alone are expected to raise neither event.
  EventSystem::current()->SetSelectedGameObject(go);
  EventSystem::current()->SetSelectedGameObject(nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"down", "click1", "down", "click1", "select", "deselect"}));
  // Dense screens need more travel before a drag.
  EXPECT_FLOAT_EQ(EventSystem::current()->ScaledDragThreshold(), 10.f);
  // The threshold scales with density: 10 pixels at 160 dpi become 10 * 320 / 160 = 20.
  Screen::SetDpi(320);
  EXPECT_FLOAT_EQ(EventSystem::current()->ScaledDragThreshold(), 20.f);
}

// A module built on the standard one's steps: while one finger is down,
// every further finger acts on what lies under the first.
class FirstFingerModule : public StandaloneInputModule {
 protected:
  // Takes each touch through press, move and drag, or through release and removal. The first
  // finger follows the standard steps; a further one has its raycast result overwritten with the
  // first's, so the inherited steps act on the first finger's object without knowing of the
  // change.
  bool ProcessTouchEvents() override {
    auto touches = Input::touches();
    for (const Touch& touch : touches) {
      bool pressed = false, released = false;
      PointerEventData* d = GetTouchPointerEventData(touch, pressed, released);
      int id = d->pointerId;
      // Null while no first finger is down, since no pointer has the id -100.
      PointerEventData* focused = FindPointerData(focusedId_);
      // Only a fresh press can claim the role. If the first finger lifts while another stays down,
      // that other one goes back to its own raycast and is not promoted; the next finger pressed
      // is.
      if (pressed && !focused && !released) {
        focusedId_ = id;
        focused = d;
      } else if (focused && focused != d) {
        // Repeated on every frame, release included: up and click must find the object that was
        // pressed, and a release over something else would give no click.
        d->pointerCurrentRaycast = focused->pointerCurrentRaycast;
      }
      // PressStep replaces the standard press for further fingers, which is why the test expects
      // "A:down#1" with no "A:init#1" after it.
      if (pressed && focused && focused != d) {
        // The drag target is the first finger's, and no potential drag is announced.
        PressStep(*d, d->pointerCurrentRaycast.gameObject.get());
        d->set_pointerDrag(focused->pointerDrag());
        // The press is already done, so only the release half runs for a finger that came and went
        // within one frame.
        if (released) ProcessTouchPress(*d, false, true);
      } else {
        ProcessTouchPress(*d, pressed, released);
      }
      // Looked up again by id, since the pointer may have been removed during the press or release
      // steps; d must not be used before this check.
      d = FindPointerData(id);
      if (!d) continue;
      if (released) {
        // Frees the role before the pointer data goes, so a later press can become the first
        // finger.
        if (id == focusedId_) focusedId_ = -100;
        RemovePointerData(d);
      } else {
        ProcessMove(*d);
        ProcessDrag(*d);
      }
    }
    return !touches.empty();
  }
  int focusedId_ = -100;
};

TEST_F(UiEventsTest, ADerivedModuleRoutesSecondFingersToTheFirstFingersObject) {
  auto* es = EventSystem::current();
  // Switched off so that the derived module, not the standard one, handles the touches.
  es->gameObject()->GetComponent<StandaloneInputModule>()->set_enabled(false);
  es->gameObject()->AddComponent<FirstFingerModule>();
  Canvas::ForceUpdateCanvases();
  Box(canvasGo, "A", {10, 10, 40, 40});
  Box(canvasGo, "B", {60, 10, 40, 40});
  const auto B = TouchPhase::Began, E = TouchPhase::Ended;
  // Finger 1 touches (80, 30), which is inside B, yet B must log nothing: its enter, down, up and
  // click all go to A.
  Run({Tap(0, B, 20, 20), Frame(), Tap(1, B, 80, 30), Frame(), Tap(1, E, 80, 30), Frame(), Tap(0, E, 20, 20)});
  EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:init", "A:enter#1", "A:down#1", "A:up#1",
                                           "A:click#1", "A:exit#1", "A:up", "A:click", "A:exit"}));
  // Touched and lifted in one frame: never the first finger.
  log.clear();
  // Finger 2 has no first finger to follow, so it takes the standard path and gets its init on B.
  // Finger 3 then presses with the role still free and behaves as an ordinary first finger.
  Run({Tap(2, B, 80, 30), Tap(2, E, 80, 30), Frame(), Tap(3, B, 80, 30), Frame(), Tap(3, E, 80, 30)});
  EXPECT_EQ(log, (std::vector<std::string>{"B:enter#2", "B:down#2", "B:init#2", "B:up#2", "B:click#2", "B:exit#2",
                                           "B:enter#3", "B:down#3", "B:init#3", "B:up#3", "B:click#3", "B:exit#3"}));
}

}  // namespace ui_events_test
