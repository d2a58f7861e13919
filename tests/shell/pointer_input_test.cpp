// The first scene's input: the input module that sends every further finger
// to what lies under the first one, and the back key's action across scene
// loads, driven by scripted touches and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/ui_support.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Screen.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTypes.h"
#include "shell/KeyBoardEventsHandler.h"
#include "shell/ModifiedInputModule.h"
#include "shell/ShellTypes.h"

namespace {

using engine::TouchPhase;
using engine::ui::PointerEventData;
using MainApp::Scripts::Common::KeyBoardEventsHandler;

// Points at the running fixture's list. Box writes through it without a null check, so boxes may
// receive events only between SetUp and TearDown.
std::vector<std::string>* g_events = nullptr;

// A box that writes down every pointer event it receives, with the finger.
class Box : public engine::ui::Graphic,
            public engine::ui::IPointerEnterHandler,
            public engine::ui::IPointerExitHandler,
            public engine::ui::IPointerDownHandler,
            public engine::ui::IPointerUpHandler,
            public engine::ui::IPointerClickHandler,
            public engine::ui::IInitializePotentialDragHandler,
            public engine::ui::IBeginDragHandler,
            public engine::ui::IDragHandler,
            public engine::ui::IEndDragHandler {
 public:
  // Gives entries such as "A:down#0": object name, event, finger. The mouse appears with the id
  // -1.
  void Note(const char* what, PointerEventData& e) {
    g_events->push_back(gameObject()->name() + ":" + what + "#" + std::to_string(e.pointerId));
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
};

// One scripted input: a finger's phase at a point, or the end of a frame.
struct In {
  int finger = -1;  // -1: step a frame
  TouchPhase phase = TouchPhase::Began;
  engine::Vector2 at;
};
In F(int finger, TouchPhase phase, float x, float y) { return {finger, phase, {x, y}}; }
// Relies on the default finger of -1, which Play reads as the end of a frame.
In Frame() { return {}; }

class PointerInputTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Set before the boxes exist, so no event can reach a box while the pointer is null.
    g_events = &events;
    RegisterShellTypes();
    engine::ui::RegisterUiTypes();
    engine::Screen::SetResolution(200, 100);
    engine::Screen::SetDpi(160);  // a drag begins after 10 pixels
    auto* es = engine::GameObject::Create("EventSystem");
    es->AddComponent<engine::ui::EventSystem>();
    module = es->AddComponent<ModifiedInputModule>();
    auto* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    canvas->AddComponent<engine::ui::GraphicRaycaster>();
    // In the scripts x = 10 lies on A, while 110 and 140 both lie on B.
    ui_support::PlaceAt<Box>(canvas, "A", {0, 0, 50, 50});
    ui_support::PlaceAt<Box>(canvas, "B", {100, 0, 50, 50});
    // Lays the canvas out before the first frame, so the boxes have their places when touches are
    // tested against them.
    engine::ui::Canvas::ForceUpdateCanvases();
    Step();
  }
  void TearDown() override {
    // Cleared before the base tear-down, since the list belongs to this fixture and must not be
    // reached through the global afterwards.
    g_events = nullptr;
    WorldTest::TearDown();
  }
  // Touches queued between two frame marks are handled in the same frame. The closing Step plays
  // whatever follows the last mark, so a script need not end with one.
  void Play(const std::vector<In>& script) {
    for (const In& in : script) {
      if (in.finger < 0) Step();
      else engine::Input::QueueTouch(in.finger, in.phase, in.at);
    }
    Step();
  }
  std::vector<std::string> events;
  ModifiedInputModule* module = nullptr;
};

TEST_F(PointerInputTest, FurtherFingersActOnTheObjectUnderTheFirstFinger) {
  using P = TouchPhase;
  struct Row {
    const char* what;
    std::vector<In> script;
    // One list for both boxes, so the order between A and B and between fingers is checked too. In
    // the first row finger 1 touches at x = 110, over B, yet its entries all name A. In the last
    // row it moves 30 pixels, past the limit of 10, so A gets begin and drag from finger 1 and no
    // click.
    std::vector<std::string> expected;
  } rows[] = {
      {"a second finger's tap on B presses A, which the first finger holds",
       {F(0, P::Began, 10, 10), Frame(), F(1, P::Began, 110, 10), Frame(), F(1, P::Ended, 110, 10), Frame(),
        F(0, P::Ended, 10, 10)},
       {"A:enter#0", "A:down#0", "A:init#0", "A:enter#1", "A:down#1", "A:up#1", "A:click#1", "A:exit#1", "A:up#0",
        "A:click#0", "A:exit#0"}},
      // Finger 1 lifts first in the last frame, so finger 2 then reports its own hit (A): no click on B.
      {"once the first finger lifts, the next press is the new first finger",
       {F(0, P::Began, 10, 10), Frame(), F(0, P::Ended, 10, 10), Frame(), F(1, P::Began, 110, 10), Frame(),
        F(2, P::Began, 10, 10), Frame(), F(2, P::Ended, 10, 10), F(1, P::Ended, 110, 10)},
       {"A:enter#0", "A:down#0", "A:init#0", "A:up#0", "A:click#0", "A:exit#0", "B:enter#1", "B:down#1", "B:init#1",
        "B:enter#2", "B:down#2", "B:up#1", "B:click#1", "B:exit#1", "B:up#2", "B:exit#2"}},
      {"a finger that touches and lifts within one frame never holds the others",
       {F(0, P::Began, 10, 10), F(0, P::Ended, 10, 10), F(1, P::Began, 110, 10), Frame(), F(1, P::Ended, 110, 10)},
       {"A:enter#0", "A:down#0", "A:init#0", "A:up#0", "A:click#0", "A:exit#0", "B:enter#1", "B:down#1", "B:init#1",
        "B:up#1", "B:click#1", "B:exit#1"}},
      {"a second finger that drags moves the first finger's drag target, without a new init",
       {F(0, P::Began, 10, 10), Frame(), F(1, P::Began, 110, 10), Frame(), F(1, P::Moved, 140, 10), Frame(),
        F(1, P::Ended, 140, 10), F(0, P::Ended, 10, 10)},
       {"A:enter#0", "A:down#0", "A:init#0", "A:enter#1", "A:down#1", "A:begin#1", "A:drag#1", "A:up#0", "A:click#0",
        "A:exit#0", "A:up#1", "A:end#1", "A:exit#1"}},
  };
  for (const Row& row : rows) {
    events.clear();
    Play(row.script);
    EXPECT_EQ(events, row.expected) << row.what;
    // The rows share one module. A finger still held here would redirect the touches of the next
    // row.
    EXPECT_EQ(module->m_FocusedPointer(), nullptr) << row.what;
  }
}

TEST_F(PointerInputTest, TheFirstFingerIsKnownWhileItIsDown) {
  // Finger 3 touches with no lower id before it, so being first depends on the order of touching
  // and not on the number 0.
  engine::Input::QueueTouch(3, TouchPhase::Began, {120, 20});
  Step();
  ASSERT_NE(module->m_FocusedPointer(), nullptr);
  EXPECT_EQ(module->m_FocusedPointer()->pointerId, 3);
  EXPECT_EQ(module->m_InputPointerEvent()->pointerId, 3);
  engine::Input::QueueTouch(3, TouchPhase::Ended, {120, 20});
  Step();
  EXPECT_EQ(module->m_FocusedPointer(), nullptr);
  // The mouse still works as the stand-alone module's does, and the module knows what it is over.
  events.clear();
  engine::Input::QueueMouseMove({20, 20});
  Step();
  EXPECT_EQ(module->GetCurrentFocusedGameObject(), engine::GameObject::Find("A"));
  // Compares the whole list: moving the mouse onto A brings one enter event and no press.
  EXPECT_EQ(events, std::vector<std::string>{"A:enter#-1"});
}

// ---- the back key ----------------------------------------------------------

class BackKeyTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterShellTypes();
    WriteResource("Scenes/Next.scene", R"({"objects": [{"name": "Thing"}]})");
    auto* root = engine::GameObject::Create("Root");
    // Keeps the handler's object alive when a test loads the next scene; otherwise it would go
    // with the old one.
    engine::DontDestroyOnLoad(root);
    handler = root->AddComponent<KeyBoardEventsHandler>();
  }
  void TearDown() override {
    // The static instance outlasts a test, so it is reset by hand before the world goes and the
    // next test starts without a handler.
    KeyBoardEventsHandler::_instance = nullptr;
    WorldTest::TearDown();
  }
  // Presses and releases the back key; answers how many quit prompts were asked for.
  int PressBack() {
    // Drops earlier bridge calls, so the count covers this press alone.
    engine::native::Bridge::ClearCalls();
    engine::Input::QueueKey(engine::KeyCode::Escape, true);
    // Press and release fall in separate frames, so the handler sees the key held and then let go.
    Step();
    engine::Input::QueueKey(engine::KeyCode::Escape, false);
    Step();
    int asked = 0;
    for (const auto& call : engine::native::Bridge::Calls()) {
      // Checked for each call, so a bridge call other than the quit prompt fails the test and is
      // not just counted.
      EXPECT_EQ(call.action, 16);
      EXPECT_EQ(call.param, "");
      ++asked;
    }
    return asked;
  }
  KeyBoardEventsHandler* handler = nullptr;
};

TEST_F(BackKeyTest, NothingHappensInTheFirstSceneThenEverySceneLoadSetsTheQuitPrompt) {
  // Runs before the first Step, when there is no instance yet. The action must be dropped: if it
  // were kept, a later release would run it and fail the test.
  KeyBoardEventsHandler::SetEscapeAction([] { FAIL() << "no handler yet: nothing is replaced"; });
  Step();
  EXPECT_EQ(KeyBoardEventsHandler::_instance.get(), handler);
  EXPECT_EQ(PressBack(), 0);
  engine::SceneManager::LoadScene("Next");
  EXPECT_EQ(PressBack(), 1);
  EXPECT_EQ(PressBack(), 1);  // once per release

  int own = 0;
  // Replaces the quit prompt and does not join it, so the next release asks for nothing and raises
  // own to 1.
  KeyBoardEventsHandler::SetEscapeAction([&] { ++own; });
  EXPECT_EQ(PressBack(), 0);
  EXPECT_EQ(own, 1);
  // Added straight to the event, this one joins the action already there. One release then runs
  // both: 1 + 1 + 10 = 12.
  handler->OnEscapeUp.Add([&] { own += 10; });
  EXPECT_EQ(PressBack(), 0);
  EXPECT_EQ(own, 12);
  // The next scene load drops the script's action for the quit prompt.
  engine::SceneManager::LoadScene("Next");
  EXPECT_EQ(PressBack(), 1);
  // Still 12 after another release, so the load removed the added subscriber as well as the set
  // action.
  EXPECT_EQ(own, 12);
  // Holding the key asks for nothing; only the release does.
  engine::native::Bridge::ClearCalls();
  engine::Input::QueueKey(engine::KeyCode::Escape, true);
  // Three frames with the key down, to show that holding it does not repeat the action.
  Step(3);
  EXPECT_TRUE(engine::native::Bridge::Calls().empty());
}

TEST_F(BackKeyTest, ScriptsSetTheBackAction) {
  Step();
  // The load installs the quit prompt, so the zero below proves that the script's function took
  // its place.
  engine::SceneManager::LoadScene("Next");
  engine::lua::State lua;
  auto r = lua.DoString(R"(
    local K = host.MainApp.Scripts.Common.KeyBoardEventsHandler
    presses = 0
    K.SetEscapeAction(function() presses = presses + 1 end)
    same = K._instance ~= nil
  )", "back");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(PressBack(), 0);
  EXPECT_EQ(lua.Get<int>("presses").value(), 1);
  EXPECT_TRUE(lua.Get<bool>("same").value());
  // Closing the state leaves an action that does nothing.
  lua.Close();
  // The quit prompt does not come back by itself once the script is gone; as the test above shows,
  // a scene load is what sets it.
  EXPECT_EQ(PressBack(), 0);
}

}  // namespace
