// The scene listeners under scripted touches in a real scene: presses on 3D
// colliders through the main camera, 2D sprites told by messages, UI
// listeners that tell a tap from a drag, whole-screen gestures, the small
// UI listeners and trigger helpers, and all of it from Lua.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/Lua.h"
#include "engine/ui/EventTrigger.h"
#include "interaction_support.h"
#include "toolkit/interaction/GameViewInputManager.h"
#include "toolkit/interaction/KPGestureProcessor.h"
#include "toolkit/interaction/KestoUIEventListener.h"
#include "toolkit/interaction/UIListeners.h"
#include "toolkit/interaction/VuiEventDelegate.h"
#include "toolkit/interaction/lua/InteractionBindings.h"
#include "toolkit/screen/VuiTools.h"

namespace touch_events_test {

using namespace pointer_support;
using engine::GameObject;
using engine::Input;
using engine::Vector2;
using engine::ui::PointerEventData;
using interaction_support::SceneTest;
// The touch scripts below read as phase, x, y, so these three aliases keep a whole gesture on one
// line.
const auto B = engine::TouchPhase::Began, M = engine::TouchPhase::Moved, E = engine::TouchPhase::Ended;

using Strings = std::vector<std::string>;

// --- presses on 3D colliders ---

class ColliderEventsTest : public SceneTest {
 protected:
  // Subscribes one handler to each of the listener's three events, and each handler appends
  // "name:event" to the fixture's log. The log therefore keeps the order in which the events are
  // raised across all watched objects, and the tests compare it entry by entry.
  void Watch(GameObject* go) {
    auto* l = ColliderEventTriggerListener::Get(go);
    // The first element is spelled out as a std::pair so that the list has a type to deduce; the
    // bare braces after it convert to that type. The pairs hold pointers to the events, so +=
    // reaches the listener's own event and not a copy.
    for (auto [event, what] : {std::pair{&l->OnClick, "click"}, {&l->OnDown, "down"}, {&l->OnUp, "up"}})
      *event += [this, what = std::string(what)](GameObject* from) { log.push_back(from->name() + ":" + what); };
  }
};

// A click is raised together with the down, at the press and before it, not at the release. That
// is why sliding off Side still yields all three events, and why the expected order is click,
// down, up.
TEST_F(ColliderEventsTest, ThePressGoesToTheNearestObjectWithAListener) {
  // Far and Near share one screen point and differ only in depth, z 5 against z 0. Near has the
  // closer collider but no listener, so the search has to go on past the first hit.
  Watch(Box3D("Far", {0, 0, 5}));
  Box3D("Near", {0, 0, 0});  // no listener: the press passes on
  Watch(Box3D("Side", {5, 0, 0}));
  Box("Panel", {0, 80, 40, 20});  // UI over the top-left corner
  Watch(Box3D("UnderPanel", {-8, 4, 0}));
  // The view maps 10 pixels to a unit around its centre at (100, 50). Screen(-8, 4) is then (20,
  // 90), inside Panel's 40 by 20 pixels from (0, 80), while Screen(-5, -3) is (50, 20), with no
  // collider under it.
  const Vector2 centre = Screen(0, 0), side = Screen(5, 0), empty = Screen(-5, -3), panel = Screen(-8, 4);
  struct Row {
    const char* what;
    std::vector<In> script;
    Strings events;
  } rows[] = {
      {"tap through the nearer object", TapAt(centre.x, centre.y), {"Far:click", "Far:down", "Far:up"}},
      // No release-over-the-same-object test: the up goes to the pressed one.
      {"press then slide off",
       {Touch(B, side.x, side.y), Frame(), Touch(M, empty.x, empty.y), Frame(), Touch(E, empty.x, empty.y)},
       {"Side:click", "Side:down", "Side:up"}},
      {"press on nothing", TapAt(empty.x, empty.y), {}},
      {"press over UI", TapAt(panel.x, panel.y), {}},
  };
  // The rows share one scene, so the log is emptied before each script. Each script ends with the
  // finger up, which lets the next row start from a fresh press.
  for (const Row& row : rows) {
    log.clear();
    Play(row.script);
    EXPECT_EQ(log, row.events) << row.what;
  }
  // Declared busy with UI: nothing either.
  log.clear();
  // The flag is static and stays set until it is put back below. While it is set, even the tap
  // that reached Far in the first row must raise nothing.
  InputTool::isOnUI = true;
  Play(TapAt(centre.x, centre.y));
  EXPECT_TRUE(log.empty());
  // The mouse is button 0 as well.
  InputTool::isOnUI = false;
  // The same point as the slide-off row, now through the mouse. Press and release each need their
  // own step, so that one frame sees the button go down and a later one sees it come up.
  Input::QueueMouseButton(0, true, side);
  Step();
  Input::QueueMouseButton(0, false, side);
  Step();
  EXPECT_EQ(log, (Strings{"Side:click", "Side:down", "Side:up"}));
}

// The listeners do not poll for input themselves; one shared ColliderEventChecker serves them,
// held in the static mChecker. Get has two duties: to return the object's listener, and to make
// sure that checker exists.
TEST_F(ColliderEventsTest, OneCheckerServesEveryListenerAndComesBackAfterItsObjectGoes) {
  auto* a = ColliderEventTriggerListener::Get(Box3D("A", {0, 0, 0}));
  ColliderEventTriggerListener::Get(Box3D("B", {5, 0, 0}));
  // A second Get returns the listener already on the object. A new one each time would split the
  // subscribers between components.
  EXPECT_EQ(ColliderEventTriggerListener::Get(a->gameObject()), a);
  EXPECT_EQ(engine::FindObjectsOfType<ColliderEventChecker>().size(), 1u);
  ASSERT_TRUE(ColliderEventTriggerListener::mChecker);
  EXPECT_EQ(ColliderEventTriggerListener::mChecker->gameObject()->name(), "Checker");
  engine::Destroy(ColliderEventTriggerListener::mChecker->gameObject());
  // The step lets the destroy take effect. Afterwards mChecker must read as empty, since a stale
  // non-empty value would keep Get from making a replacement.
  Step();
  EXPECT_FALSE(ColliderEventTriggerListener::mChecker);
  // A still has its listener here, so nothing new is added to it. The checker has to be looked
  // after on every Get, not just on those that create a listener.
  ColliderEventTriggerListener::Get(a->gameObject());
  EXPECT_EQ(engine::FindObjectsOfType<ColliderEventChecker>().size(), 1u);
}

// --- 2D sprites told by messages ---

class GameViewInputTest : public SceneTest {
 protected:
  // Builds the manager and two sprites 10 units apart, which is 100 pixels on screen. Both listen
  // for all five messages, so a message sent to the wrong sprite shows up in the log as well.
  void SetUp() override {
    SceneTest::SetUp();
    manager = Object("Input", {0, 0, 0})->AddComponent<GameViewInputManager>();
    a = Box2D("A", {-5, 0, 0});
    b = Box2D("B", {5, 0, 0});
    for (GameObject* go : {a, b}) Listen(go, {"OnDown", "OnMove", "OnClick", "OnClickNone", "OnUp"});
    Step();
  }
  GameViewInputManager* manager = nullptr;
  GameObject *a = nullptr, *b = nullptr;
};

// No receiver is set here, so messages go to the sprites themselves: to the one under the pointer
// and to the one first pressed. When both are the same sprite it is told once. In the drag, the
// move to B gives B:OnMove then A:OnMove, the release gives B:OnUp then A:OnUp, and neither gets
// OnClick.
TEST_F(GameViewInputTest, SendsThePressAndTheObjectUnderThePointer) {
  const Vector2 pa = Screen(-5, 0), pb = Screen(5, 0), none = Screen(0, 4);
  // A press held in place for 36 frames before it lifts. The position never changes, so time alone
  // is what denies it the click.
  std::vector<In> slow = {Touch(B, pa.x, pa.y)};
  for (int i = 0; i < 36; ++i) slow.push_back(Frame());  // 0.6 s
  slow.push_back(Touch(E, pa.x, pa.y));
  struct Row {
    const char* what;
    std::vector<In> script;
    Strings messages;
  } rows[] = {
      // The press frame moves too.
      {"quick tap", TapAt(pa.x, pa.y), {"A:OnDown", "A:OnMove", "A:OnClick", "A:OnUp"}},
      {"slow tap", slow, {}},
      {"drag from A to B",
       {Touch(B, pa.x, pa.y), Frame(), Touch(M, pb.x, pb.y), Frame(), Touch(E, pb.x, pb.y)},
       {"A:OnDown", "A:OnMove", "B:OnMove", "A:OnMove", "B:OnUp", "A:OnUp"}},
      // OnClickNone has no object to go to without a receiver.
      {"tap on nothing", TapAt(none.x, none.y), {}},
  };
  for (const Row& row : rows) {
    log.clear();
    Play(row.script);
    // The slow script has 1 + 36 + 1 = 38 entries and takes this branch, so the empty list in its
    // row is not compared. Only the first message, the last message and the absence of a click are
    // fixed, and the number of moves in between is left open.
    if (row.script.size() > 30) {
      // Asserted first because front() and back() on an empty log would be undefined behaviour.
      ASSERT_GE(log.size(), 3u);
      EXPECT_EQ(log.front(), "A:OnDown");
      EXPECT_EQ(log.back(), "A:OnUp");
      EXPECT_EQ(std::count(log.begin(), log.end(), "A:OnClick"), 0) << row.what;
    } else {
      EXPECT_EQ(log, row.messages) << row.what;
    }
  }
}

// With messageReceiver set, the sprites hear nothing and the receiver gets each message once, even
// where two sprites would have been told. The record passed along says which objects were
// involved.
TEST_F(GameViewInputTest, AReceiverGetsEveryMessageWithTheTouchRecord) {
  auto* receiver = Listen(Object("Receiver", {0, 0, 0}), {"OnDown", "OnMove", "OnClick", "OnClickNone", "OnUp"});
  manager->messageReceiver = receiver->gameObject();
  const Vector2 pa = Screen(-5, 0), none = Screen(0, 4);
  // The finger slides 5 pixels, half a unit. That gives a second OnMove but is still short enough
  // to count as a click.
  Play({Touch(B, pa.x, pa.y), Frame(), Touch(M, pa.x + 5, pa.y), Frame(), Touch(E, pa.x + 5, pa.y)});
  EXPECT_EQ(log, (Strings{"Receiver:OnDown", "Receiver:OnMove", "Receiver:OnMove", "Receiver:OnClick", "Receiver:OnUp"}));
  // The pointer form of any_cast yields null when the argument holds another type, so a wrong
  // payload fails the assertion below instead of throwing.
  const auto* last = std::any_cast<TouchEvent>(&receiver->args.back());
  ASSERT_NE(last, nullptr);
  // Positions in the record are world units, not pixels: 50 pixels is x -5, and 55 pixels is x
  // -4.5.
  EXPECT_NEAR(last->pressPosition.x, -5.f, 1e-4f);
  EXPECT_NEAR(last->position.x, -4.5f, 1e-4f);
  EXPECT_EQ(last->pressObject.get(), a);
  EXPECT_EQ(last->pointerOnObject.get(), a);
  // args runs parallel to the messages, so index 2 is the second OnMove, the one caused by the
  // slide. Its delta is 5 pixels / 10 = 0.5 units.
  const auto* move = std::any_cast<TouchEvent>(&receiver->args[2]);
  ASSERT_NE(move, nullptr);
  EXPECT_NEAR(move->delta.x, 0.5f, 1e-4f);
  log.clear();
  // With nothing under the finger there is no OnDown, yet the move, OnClickNone and OnUp still
  // arrive, because the receiver does not depend on a hit object.
  Play(TapAt(none.x, none.y));
  EXPECT_EQ(log, (Strings{"Receiver:OnMove", "Receiver:OnClickNone", "Receiver:OnUp"}));
}

TEST_F(GameViewInputTest, NothingOverUIOrWithTwoFingers) {
  Box("Panel", {0, 0, 200, 20});  // a bar along the bottom
  const Vector2 onBar = {50, 10}, pa = Screen(-5, 0);
  Box2D("UnderBar", {-5, -4, 0}, {4, 2});
  Play(TapAt(onBar.x, onBar.y));
  EXPECT_TRUE(log.empty());
  // Both fingers go down before one step and lift before another, so no frame sees a single touch.
  // The first is on sprite A, where it would bring OnDown if it were alone.
  Input::QueueTouch(0, B, pa);
  Input::QueueTouch(1, B, {150, 60});
  Step();
  Input::QueueTouch(0, E, pa);
  Input::QueueTouch(1, E, {150, 60});
  Step();
  EXPECT_TRUE(log.empty());
}

// --- UI listeners telling a tap from a drag ---

class KestoListenerTest : public SceneTest {
 protected:
  // Every handler checks that event data came with the call before it logs. ASSERT_NE returns from
  // the enclosing function, which works here because the inner lambda returns void; a call without
  // data fails and leaves no log entry.
  KestoUIEventListener* Watch(GameObject* go) {
    auto* l = KestoUIEventListener::Get(go);
    auto note = [this](const char* what) {
      return [this, what](GameObject* from, PointerEventData* e) {
        ASSERT_NE(e, nullptr);
        log.push_back(from->name() + ":" + what);
      };
    };
    l->OnTouchBegin += note("begin");
    l->OnTouchEnd += note("end");
    l->OnMoving += note("move");
    l->OnWillMoveTo += note("will");
    l->OnSingleClick += note("tap");
    return l;
  }
};

// A touch finishes with either a tap or an end, never both in these rows. The limit is inclusive
// and holds along each axis: 20 pixels is still a tap, while 20.5 across or down is an end. Moving
// at all adds will and move, even when the touch turns out to be a tap.
TEST_F(KestoListenerTest, ATapStaysWithinTwentyReferencePixels) {
  // The card spans x 10 to 190 and y 10 to 90. Every scripted point, from (60, 29.5) to (80.5,
  // 50), stays on it, so distance decides the outcome and not leaving the card.
  auto* card = Watch(Box("Card", {10, 10, 180, 80}));
  struct Row {
    const char* what;
    float dx, dy;
    Strings events;
    Vector2 total;
  } rows[] = {
      {"still", 0, 0, {"Card:begin", "Card:tap"}, {0, 0}},
      {"exactly 20 across", 20, 0, {"Card:begin", "Card:will", "Card:move", "Card:tap"}, {20, 0}},
      {"20.5 across", 20.5f, 0, {"Card:begin", "Card:will", "Card:move", "Card:end"}, {20.5f, 0}},
      {"20.5 down", 0, -20.5f, {"Card:begin", "Card:will", "Card:move", "Card:end"}, {0, -20.5f}},
  };
  for (const Row& row : rows) {
    log.clear();
    Play({Touch(B, 60, 50), Frame(), Touch(M, 60 + row.dx, 50 + row.dy), Frame(), Touch(E, 60 + row.dx, 50 + row.dy)});
    EXPECT_EQ(log, row.events) << row.what;
    // The total offset must still be readable after the release, and it starts from zero at each
    // new press; otherwise the rows would add up.
    EXPECT_NEAR(card->PixelTotalOffsetPos.x, row.total.x, 1e-4f) << row.what;
    EXPECT_NEAR(card->PixelTotalOffsetPos.y, row.total.y, 1e-4f) << row.what;
    EXPECT_TRUE(card->IsEndThisTouch()) << row.what;
    EXPECT_FALSE(card->GetIsClick()) << row.what;  // only while the tap is told
  }
  // These read what the last row left behind, a total of (0, -20.5). That is more than 20
  // downwards, and no distance upwards.
  EXPECT_TRUE(card->IsDragOutDown(20.f));
  EXPECT_FALSE(card->IsDragOutUp(0.f));
}

// Bubbling is a setting of the child: each step is raised on the child first and then passed to
// the parent's listener. The 40-pixel drag is over the tap limit, so both finish with end.
TEST_F(KestoListenerTest, ABubblingChildHandsEachStepToItsParentAfterItself) {
  auto* parent = Watch(Box("Parent", {0, 0, 200, 100}));
  auto* child = Watch(ui_support::PlaceAt<engine::ui::Graphic>(parent->gameObject(), "Child", {50, 25, 100, 50})->gameObject());
  child->IsRaycastToParentEvent = true;
  Play({Touch(B, 100, 50), Frame(), Touch(M, 140, 50), Frame(), Touch(E, 140, 50)});
  EXPECT_EQ(log, (Strings{"Child:begin", "Parent:begin", "Child:will", "Parent:will", "Child:move", "Parent:move",
                          "Child:end", "Parent:end"}));
  // Without bubbling the parent hears nothing.
  child->IsRaycastToParentEvent = false;
  log.clear();
  // The parent's rectangle also covers this point, so its silence shows that it hears the child's
  // touches through the flag alone.
  Play(TapAt(100, 50));
  EXPECT_EQ(log, (Strings{"Child:begin", "Child:tap"}));
}

// Card lies over Below and takes the touch first. Switching it off in mid-drag must close its
// touch at once, without waiting for the finger, and must also take it out of later hit tests.
TEST_F(KestoListenerTest, DisablingTouchEndsTheTouchAndLetsHitsThrough) {
  auto* below = Watch(Box("Below", {0, 0, 200, 100}));
  auto* card = Watch(Box("Card", {50, 25, 100, 50}));
  Play({Touch(B, 100, 50), Frame(), Touch(M, 140, 50)});
  EXPECT_FALSE(card->IsEndThisTouch());
  card->SetTouchEnabled(false);
  EXPECT_TRUE(card->IsEndThisTouch());
  // The finger lifts after the listener was switched off. The log must hold exactly one end, so
  // the release may not add a second.
  Input::QueueTouch(0, E, {140, 50});
  Step();
  EXPECT_EQ(log, (Strings{"Card:begin", "Card:will", "Card:move", "Card:end"}));
  // A disabled listener's object no longer catches the pointer.
  log.clear();
  Play(TapAt(100, 50));
  EXPECT_EQ(log, (Strings{"Below:begin", "Below:tap"}));
  EXPECT_FALSE(card->GetTouchEnabled());
  (void)below;
}

// The target is the finger plus TouchOffsetPos in pixels, turned into world units. Pressing at
// (50, 60) with offset (10, -10) aims at pixel (60, 50), which is world (-4, 0). Dragging to (80,
// 40) aims at (90, 30), which is (-1, -2). Depth has to stay as it was.
TEST_F(KestoListenerTest, FollowingPutsTheObjectUnderTheFingerPlusTheOffset) {
  auto* card = Watch(Box("Card", {10, 10, 180, 80}));
  card->AutoMoveFollowTouch = true;
  card->TouchOffsetPos = {10, -10};
  const float z = card->transform()->position().z;
  // The press glides there over 0.1 s; each drag step jumps.
  Input::QueueTouch(0, B, {50, 60});
  // Ten frames at 60 a second are about 0.17 s, enough for the 0.1 s glide to finish before the
  // position is read.
  Step(10);
  engine::Vector3 p = card->transform()->position();
  EXPECT_NEAR(p.x, -4.f, 1e-3f);
  EXPECT_NEAR(p.y, 0.f, 1e-3f);
  EXPECT_NEAR(p.z, z, 1e-3f);
  // One step is enough here, since a drag step does not glide. The finger has moved 30 pixels
  // across, past the tap limit, so the touch closes with end.
  Input::QueueTouch(0, M, {80, 40});
  Step();
  p = card->transform()->position();
  EXPECT_NEAR(p.x, -1.f, 1e-3f);
  EXPECT_NEAR(p.y, -2.f, 1e-3f);
  Input::QueueTouch(0, E, {80, 40});
  Step();
  EXPECT_EQ(log, (Strings{"Card:begin", "Card:will", "Card:move", "Card:end"}));
}

// --- message-driven touches ---

TEST_F(SceneTest, ADelegateReadsTheFirstTouchWhenItsSourceCallsIt) {
  // The delegate takes its cue from messages but its positions from Input. Each queued touch
  // therefore needs a step before the message is sent, or the delegate would read the previous
  // position.
  auto* go = Object("Piece", {0, 0, 0});
  auto* d = go->AddComponent<VuiEventDelegate>();
  Strings events;
  d->OnTouchBegin += [&](VuiEventDelegate*) { events.push_back("begin"); };
  d->OnMoving += [&](VuiEventDelegate*) { events.push_back("move"); };
  d->OnTouchEnd += [&](VuiEventDelegate*) { events.push_back("end"); };
  d->OnSingleClick += [&](VuiEventDelegate*) { events.push_back("click"); };
  d->OnDoubleTouch += [&](VuiEventDelegate*) { events.push_back("double"); };
  Input::QueueTouch(0, B, {10, 20});
  Step();
  // OnPress carries a bool: true opens the touch and false, further down, closes it.
  go->SendMessage("OnPress", std::any(true));
  Input::QueueTouch(0, M, {40, 60});
  Step();
  go->SendMessage("OnDrag", std::any(Vector2(999, 999)));  // its own delta counts, not this
  EXPECT_EQ(d->PixelOffsetPos, Vector2(30, 40));
  EXPECT_EQ(d->PixelTotalOffsetPos, Vector2(30, 40));
  Input::QueueTouch(0, E, {50, 60});
  Step();
  // The release updates the offsets too. From (40, 60) to (50, 60) the last step is (10, 0), and
  // the total from the press at (10, 20) is (40, 40).
  go->SendMessage("OnPress", std::any(false));
  go->SendMessage("OnClick");
  go->SendMessage("OnDoubleClick");
  EXPECT_EQ(events, (Strings{"begin", "move", "end", "click", "double"}));
  EXPECT_EQ(d->PixelLastTouchPos, Vector2(50, 60));
  EXPECT_EQ(d->PixelOffsetPos, Vector2(10, 0));
  EXPECT_EQ(d->PixelTotalOffsetPos, Vector2(40, 40));
}

// --- whole-screen gestures ---

class GestureTest : public SceneTest {
 protected:
  // Turns each gesture event into a short text in the log, with pixel positions and, for two
  // fingers, the distance. VuiTools is reset first because it keeps static state, such as
  // uiCamera, that another test may have set.
  void SetUp() override {
    SceneTest::SetUp();
    VuiTools::Reset();
    g = Object("Gestures", {0, 0, 0})->AddComponent<KPGestureProcessor>();
    auto point = [this](const char* what) {
      return [this, what](Vector2 p) { log.push_back(std::string(what) + Pt(p)); };
    };
    g->onSingleTouchBegin += point("begin");
    g->onSingleMoving += point("move");
    g->onSingleTouchEnd += point("end");
    g->onDoubleTouchBegin += [this](Vector2 p, float d) { log.push_back("2begin" + Pt(p) + Num(d)); };
    g->onDoubleMoving += [this](float d) { log.push_back("2move" + Num(d)); };
    g->onDoubleTouchEnd += [this](Vector2 p, float d) { log.push_back("2end" + Pt(p) + Num(d)); };
  }
  // One test stores a camera of its own scene in the static VuiTools::uiCamera. Resetting it here
  // keeps that pointer from outliving the scene.
  void TearDown() override {
    VuiTools::Reset();
    SceneTest::TearDown();
  }
  // Writes a fraction as whole hundredths, so 0.5 becomes " 50" and 0.6 becomes " 60". Rounding
  // keeps small float errors out of the string comparison.
  static std::string Num(float v) { return " " + std::to_string(static_cast<int>(std::lround(v * 100.f))); }
  static std::string Pt(Vector2 p) { return " " + std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y)); }
  KPGestureProcessor* g = nullptr;
};

// The second finger takes over without an end for the first. Fingers at 60 and 160 have their
// middle at 110 and a distance of 100 / 200 = 0.5, logged as 50. Moving the second to 180 makes it
// 120 / 200 = 0.6, logged as 60.
TEST_F(GestureTest, OneAndTwoFingerGestures) {
  // Two fingers 100 pixels apart across: half the 200-pixel camera width.
  Input::QueueTouch(0, B, {50, 50});
  Step();
  Input::QueueTouch(0, M, {60, 50});
  Step();
  Input::QueueTouch(1, B, {160, 50});
  Step();
  Input::QueueTouch(1, M, {180, 50});
  Step();
  Step();  // both still: nothing
  // Lifting one of two fingers closes the double gesture with the remaining finger's position and
  // distance 0. The remaining finger gets no new begin, only the single end when it lifts at (180,
  // 50).
  Input::QueueTouch(0, E, {60, 50});
  Step();
  Step();
  Input::QueueTouch(1, E, {180, 50});
  Step();
  EXPECT_EQ(log, (Strings{"begin 50,50", "move 60,50", "2begin 110,50 50", "2move 60", "2end 180,50 0",
                          "end 180,50"}));
}

// A press that lands on an obstacle sets mIsObstacleTouched, which holds for the whole touch.
// Neither the second finger away from the button nor the first one's move may start a gesture
// until both are up.
TEST_F(GestureTest, ATouchOnAColliderUnderTheUICameraBlocksUntilEveryFingerLifts) {
  auto* uiGo = Object("UICamera", {0, 0, -10});
  auto* ui = uiGo->AddComponent<engine::Camera>();
  ui->orthographic = true;
  // A half height of 5 units on a 100-pixel screen gives the same 10 pixels per unit as the main
  // camera, so the point from Screen() also lands on the button as this camera sees it.
  ui->orthographicSize = 5.f;
  VuiTools::uiCamera = ui;
  Box3D("Button", {-5, 0, 0});
  const Vector2 onButton = Screen(-5, 0);
  Input::QueueTouch(0, B, onButton);
  Step();
  Input::QueueTouch(1, B, {160, 50});
  Step();
  Input::QueueTouch(0, M, {70, 50});
  Step();
  Input::QueueTouch(0, E, {70, 50});
  Input::QueueTouch(1, E, {160, 50});
  Step();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(g->mIsObstacleTouched);
  // A new tap away from the button works again, which shows that the block ended with the last
  // finger.
  Play(TapAt(150, 50));
  EXPECT_EQ(log, (Strings{"begin 150,50", "end 150,50"}));
  // Switched off, the same press counts.
  g->UIObstacle = false;
  log.clear();
  Play(TapAt(onButton.x, onButton.y));
  EXPECT_EQ(log, (Strings{"begin 50,50", "end 50,50"}));
}

// --- small UI listeners and trigger helpers ---

TEST_F(SceneTest, TheSmallUIListenersRaiseWithTheObject) {
  // Three listeners share one object and are added in the order ui, trig, click. That order
  // decides the log below: each notification runs through them in turn before the next one is
  // raised.
  auto* box = Box("Box", {50, 25, 100, 50});
  auto* ui = UIEventListener::Get(box);
  EXPECT_EQ(UIEventListener::Get(box), ui);
  auto* trig = EventTriggerListener::Get(box);
  // OnOrvaneClick is held through a pointer, so its presence is asserted before Add goes through
  // it. It takes a callback without arguments and fires right after trig's OnClick.
  ASSERT_TRUE(trig->OnOrvaneClick);
  auto* click = PointerClickListener::Get(box);
  auto note = [this](std::string what) { return [this, what](GameObject* go) { log.push_back(go->name() + ":" + what); }; };
  ui->OnClick += note("ui.click");
  ui->OnClickDown += note("ui.down");
  ui->OnClickUp += note("ui.up");
  ui->OnDragBegin += note("ui.begin");
  ui->Drag += note("ui.drag");
  ui->OnDragEnd += note("ui.end");
  trig->OnClick += note("t.click");
  trig->OnDown += note("t.down");
  trig->OnEnter += note("t.enter");
  trig->OnExit += note("t.exit");
  trig->OnUp += note("t.up");
  trig->OnDragging += note("t.drag");
  trig->OnBeginDragging += note("t.begin");
  trig->OnEndDragging += note("t.end");
  trig->OnInitializePotentialDragging += note("t.init");
  trig->OnOrvaneClick->Add([this] { log.push_back("t.after-click"); });
  click->onClick += note("p.click");
  Play(TapAt(100, 50));
  // Components of one object hear each notification in the order they were added.
  EXPECT_EQ(log, (Strings{"Box:t.enter", "Box:ui.down", "Box:t.down", "Box:t.init", "Box:ui.up", "Box:t.up",
                          "Box:ui.click", "Box:t.click", "t.after-click", "Box:p.click", "Box:t.exit"}));
  log.clear();
  // The box covers x 50 to 150 and y 25 to 75, so the finger lifts outside it. The object that was
  // pressed still gets up and then the end of the drag, but no click, and exit comes last.
  Play({Touch(B, 100, 50), Frame(), Touch(M, 120, 50), Frame(), Touch(E, 200, 100)});
  EXPECT_EQ(log, (Strings{"Box:t.enter", "Box:ui.down", "Box:t.down", "Box:t.init", "Box:ui.begin", "Box:t.begin",
                          "Box:ui.drag", "Box:t.drag", "Box:ui.up", "Box:t.up", "Box:ui.end", "Box:t.end",
                          "Box:t.exit"}));
}

// Each helper is a thin way to append one entry with a fixed event type. The table pairs all of
// them with their types, so a helper wired to the wrong one fails by its row.
TEST_F(SceneTest, TheTriggerHelpersAddOneEntryOfTheirTypeAndNoneForAnEmptyCall) {
  auto* trigger = Box("Box", {50, 25, 100, 50})->AddComponent<engine::ui::EventTrigger>();
  using T = engine::ui::EventTriggerType;
  using Add = void (*)(engine::ui::EventTrigger*, const UIExtFun::Call&);
  // AddOnMove is overloaded, once for a plain call and once for one taking event data, so its
  // address needs a cast to pick the plain version. The other helpers convert to Add without one.
  const std::pair<Add, T> rows[] = {
      {&UIExtFun::AddOnPointerEnter, T::PointerEnter}, {&UIExtFun::AddOnPointerExit, T::PointerExit},
      {&UIExtFun::AddOnPointerDown, T::PointerDown},   {&UIExtFun::AddOnPointerUp, T::PointerUp},
      {&UIExtFun::AddOnPointerClick, T::PointerClick}, {&UIExtFun::AddOnDrag, T::Drag},
      {&UIExtFun::AddOnDrop, T::Drop},                 {&UIExtFun::AddOnScroll, T::Scroll},
      {&UIExtFun::AddOnUpdateSelect, T::UpdateSelected}, {&UIExtFun::AddOnSelect, T::Select},
      {&UIExtFun::AddOnDeselect, T::Deselect},
      {static_cast<Add>(&UIExtFun::AddOnMove), T::Move},
      {&UIExtFun::AddOnInitializePotentialDrag, T::InitializePotentialDrag},
      {&UIExtFun::AddOnBeginDrag, T::BeginDrag},       {&UIExtFun::AddOnEndDrag, T::EndDrag},
      {&UIExtFun::AddOnSubmit, T::Submit},             {&UIExtFun::AddOnCancel, T::Cancel},
  };
  int calls = 0;
  for (const auto& [add, type] : rows) {
    const std::size_t before = trigger->triggers.size();
    // An empty call must leave the list untouched, as an entry without a callback would do nothing
    // when raised. The real call after it has to add exactly one entry, at the back.
    add(trigger, nullptr);
    EXPECT_EQ(trigger->triggers.size(), before) << static_cast<int>(type);
    add(trigger, [&calls] { ++calls; });
    ASSERT_EQ(trigger->triggers.size(), before + 1);
    EXPECT_EQ(trigger->triggers.back()->eventID, type);
  }
  Play(TapAt(100, 50));  // enter, down, init, up, click, exit
  EXPECT_EQ(calls, 6);
  engine::ui::BaseEventData* seen = nullptr;
  // Wrapping the lambda in DataCall selects the overload that passes event data on. This entry is
  // for moves, so the click raised next must not reach it and seen stays null.
  UIExtFun::AddOnMove(trigger, UIExtFun::DataCall([&seen](engine::ui::BaseEventData* e) { seen = e; }));
  engine::ui::PointerEventData data;
  trigger->OnPointerClick(data);
  EXPECT_EQ(seen, nullptr);
  // AddCall takes the event type as an argument instead of fixing it. The callback must receive
  // the very object handed to OnPointerClick, which the comparison of addresses checks.
  UIExtFun::AddCall(trigger, UIExtFun::DataCall([&seen](engine::ui::BaseEventData* e) { seen = e; }), T::PointerClick);
  trigger->OnPointerClick(data);
  EXPECT_EQ(seen, &data);
}

// --- from Lua ---

class InteractionLuaTest : public SceneTest {
 protected:
  // Types and bindings are registered first and the Lua state is created last; keep that order
  // when adding to this fixture.
  void SetUp() override {
    SceneTest::SetUp();
    RegisterToolkitInteractionTypes();
    RegisterToolkitInteractionBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  // The scene's events hold functions that belong to the Lua state, so the state is closed
  // explicitly at a fixed point, before the scene is torn down.
  void TearDown() override {
    lua.reset();
    SceneTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

// The same components as above, reached through the host table, with Lua functions as subscribers.
// All of them write to one Lua table, so the order between different components is checked too.
TEST_F(InteractionLuaTest, AScriptHearsPressesTapsAndGestures) {
  Box3D("Ball", {5, 0, 0});
  Box("Card", {0, 0, 60, 40});
  Object("Gestures", {0, 0, 0})->AddComponent<KPGestureProcessor>();
  auto r = lua->DoString(R"lua(
    Log = {}
    local function note(s) Log[#Log + 1] = s end
    local GO = host.engine.GameObject
    local ball = host.ColliderEventTriggerListener.Get(GO.Find("Ball"))
    ball.OnDown:Add(function(go) note("down " .. go.name) end)
    ball.OnUp:Add(function(go) note("up " .. go.name) end)
    local card = host.KestoUIEventListener.Get(GO.Find("Card"))
    card.OnSingleClick:Add(function(go, data) note("tap " .. go.name .. " " .. tostring(card:GetIsClick())) end)
    local g = GO.Find("Gestures"):GetComponent("KPGestureProcessor")
    g.UIObstacle = false
    g.onSingleTouchBegin:Add(function(p) note("gesture " .. p.x) end)
    local trigger = GO.Find("Card"):AddComponent("EventTrigger")
    host.UIExtFun.AddOnPointerClick(trigger, function() note("trigger click") end)
    host.UIExtFun.AddOnPointerClick(trigger, nil)
    host.InputTool.isOnUI = false
    OnUI = host.InputTool.CheckMouseOnUI()
  )lua", "interaction");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  // The script called AddOnPointerClick twice, the second time with nil. One entry means that nil
  // arrives as an empty call and is ignored.
  EXPECT_EQ(GameObject::Find("Card")->GetComponent<engine::ui::EventTrigger>()->triggers.size(), 1u);
  EXPECT_FALSE(lua->Get<bool>("OnUI").value());
  const Vector2 ball = Screen(5, 0);
  // Ball is at pixel (150, 50), clear of Card's 60 by 40 pixels in the corner. The next tap, at
  // (30, 20), is the middle of Card.
  Play(TapAt(ball.x, ball.y));
  Play(TapAt(30, 20));
  auto got = lua->Get<std::vector<std::string>>("Log");
  ASSERT_TRUE(got.ok());
  // The gesture processor reports each press before the other listeners. "tap Card true" shows
  // that GetIsClick holds while the tap is being told, and the trigger answers after the listener
  // that was put on Card before it.
  EXPECT_EQ(got.value(), (Strings{"gesture 150.0", "down Ball", "up Ball", "gesture 30.0", "tap Card true",
                           "trigger click"}));
}

}  // namespace touch_events_test
