// Controls under scripted touches: buttons (interactable, canvas groups,
// colour states), toggle groups, sliders and scroll views (drag, elastic
// edges, inertia, normalised position).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiTypes.h"

namespace ui_controls_test {

using namespace engine;
using namespace engine::ui;

// Plays touches and keys into the UI and checks how the controls answer. Input is queued first and
// takes effect in the next Step, when the event system passes it to the control under the finger
// or to the selected one, so results are checked after stepping. SetUp builds the event system,
// input module, canvas and raycaster that this path needs, Box puts hit areas at known screen
// positions, and Tap plays a whole press and release.
class UiControlsTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    // A fixed screen size and dpi keep touch positions and drag distances the same on whatever
    // machine runs the tests.
    Screen::SetResolution(200, 100);
    Screen::SetDpi(160);
    auto* es = GameObject::Create("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<StandaloneInputModule>();
    canvasGo = GameObject::Create("Canvas");
    canvasGo->AddComponent<Canvas>();
    canvasGo->AddComponent<GraphicRaycaster>();
    Canvas::ForceUpdateCanvases();
  }
  // A graphic at screen rectangle r (lower-left corner and size).
  GameObject* Box(GameObject* parent, const char* name, Rect r) {
    auto* go = GameObject::Create(name, parent);
    go->AddComponent<Graphic>();
    auto* rt = RectOf(go);
    // With both anchors and the pivot at the lower left, sizeDelta is the size itself and the
    // position is that corner. Set the position last, so that it is placed against these anchors.
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta(r.size());
    rt->set_position(Vector3(r.x, r.y, 0));
    return go;
  }
  void Tap(Vector2 at) {
    // Press and release go into separate frames, so the control is held down for one frame and the
    // click is handled before Tap returns.
    Input::QueueTouch(0, TouchPhase::Began, at);
    Step();
    Input::QueueTouch(0, TouchPhase::Ended, at);
    Step();
  }
  GameObject* canvasGo = nullptr;
};

TEST_F(UiControlsTest, ButtonsClickOnlyWhileInteractable) {
  GameObject* go = Box(canvasGo, "Button", {10, 10, 50, 30});
  auto* button = go->AddComponent<Button>();
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  Tap({20, 20});
  EXPECT_EQ(clicks, 1);
  Tap({100, 80});  // elsewhere
  EXPECT_EQ(clicks, 1);
  button->set_interactable(false);
  Tap({20, 20});
  EXPECT_EQ(clicks, 1);
  button->set_interactable(true);
  // The button's own flag is on again, so this shows that a canvas group alone can block the
  // click.
  go->AddComponent<CanvasGroup>()->interactable = false;
  Tap({20, 20});
  EXPECT_EQ(clicks, 1);
  go->GetComponent<CanvasGroup>()->interactable = true;
  // Held down, the target graphic shows the pressed colour.
  button->colors.fadeDuration = 0.f;
  // With no fade time, one step is enough to reach the full pressed colour. Releasing over the
  // button then makes the second click.
  Input::QueueTouch(0, TouchPhase::Began, {20, 20});
  Step();
  EXPECT_EQ(go->GetComponent<CanvasRenderer>()->GetColor(), button->colors.pressedColor);
  Input::QueueTouch(0, TouchPhase::Ended, {20, 20});
  Step();
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiControlsTest, ToggleGroupsKeepOneOn) {
  auto* groupGo = GameObject::Create("Group", canvasGo);
  groupGo->AddComponent<RectTransform>();
  auto* group = groupGo->AddComponent<ToggleGroup>();
  auto* a = Box(canvasGo, "A", {10, 10, 30, 30})->AddComponent<Toggle>();
  auto* b = Box(canvasGo, "B", {50, 10, 30, 30})->AddComponent<Toggle>();
  // Toggle a stays on, so b is switched off before both join the group. The listeners come later,
  // so changes holds only what the taps cause.
  b->SetIsOnWithoutNotify(false);
  a->set_group(group);
  b->set_group(group);
  std::vector<std::string> changes;
  a->onValueChanged.Add([&](bool on) { changes.push_back(std::string("A") + (on ? "1" : "0")); });
  b->onValueChanged.Add([&](bool on) { changes.push_back(std::string("B") + (on ? "1" : "0")); });
  Tap({60, 20});
  EXPECT_TRUE(b->isOn());
  EXPECT_FALSE(a->isOn());
  Tap({60, 20});  // the only one on stays on
  EXPECT_TRUE(b->isOn());
  // The toggle that goes off reports before the one that comes on, and the second tap on B adds
  // nothing.
  EXPECT_EQ(changes, (std::vector<std::string>{"A0", "B1"}));
}

TEST_F(UiControlsTest, SlidersFollowThePointer) {
  GameObject* go = Box(canvasGo, "Slider", {20, 10, 100, 20});
  auto* slider = go->AddComponent<Slider>();
  auto* fill = GameObject::Create("Fill", go)->AddComponent<RectTransform>();
  fill->set_sizeDelta({0, 0});
  slider->fillRect = fill;
  std::vector<float> values;
  slider->onValueChanged.Add([&](float v) { values.push_back(v); });
  // The slider spans x from 20 to 120: (95 - 20) / 100 = 0.75, and the later move to 45 gives
  // 0.25.
  Input::QueueTouch(0, TouchPhase::Began, {95, 20});  // three quarters along
  Step();
  EXPECT_NEAR(slider->value(), 0.75f, 1e-4);
  EXPECT_NEAR(fill->anchorMax().x, 0.75f, 1e-4);
  Input::QueueTouch(0, TouchPhase::Moved, {45, 20});
  Step();
  EXPECT_NEAR(slider->value(), 0.25f, 1e-4);
  Input::QueueTouch(0, TouchPhase::Ended, {45, 20});
  Step();
  slider->set_maxValue(10);
  slider->set_wholeNumbers(true);
  // 0.77 of the range 0 to 10 is 7.7, which whole numbers round to 8.
  slider->set_normalizedValue(0.77f);
  EXPECT_FLOAT_EQ(slider->value(), 8.f);
  ASSERT_GE(values.size(), 2u);
  EXPECT_NEAR(values[0], 0.75f, 1e-4);
}

TEST_F(UiControlsTest, ScrollViewsDragSpringBackGlideAndReportPosition) {
  GameObject* view = Box(canvasGo, "View", {50, 10, 100, 80});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->vertical = false;
  auto* content = GameObject::Create("Content", view)->AddComponent<RectTransform>();
  content->set_anchorMin({0, 0});
  content->set_anchorMax({0, 1});
  content->set_pivot({0, 0.5f});
  // Content 400 wide in a view 100 wide leaves 300 to scroll. Held by its left edge, its x goes
  // from 0 at position 0 to -300 at position 1.
  content->set_sizeDelta({400, 0});
  content->set_anchoredPosition({0, 0});
  scroll->content = content;
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0.f);

  // A drag to the left moves the content with the finger once it began.
  Input::QueueTouch(0, TouchPhase::Began, {140, 50});
  Step();
  Input::QueueTouch(0, TouchPhase::Moved, {120, 50});  // the drag begins here
  Step();
  Input::QueueTouch(0, TouchPhase::Moved, {90, 50});
  Step();
  // The finger went 50 to the left, but the first 20 only began the drag, so the content has moved
  // by 90 - 120 = -30.
  EXPECT_NEAR(content->anchoredPosition().x, -30.f, 1e-3);
  Input::QueueTouch(0, TouchPhase::Ended, {90, 50});
  Step();
  // It glides on and slows down.
  float atRelease = content->anchoredPosition().x;
  Step(5);
  EXPECT_LT(content->anchoredPosition().x, atRelease);
  // Long enough for the glide to die out. The exact resting place is left open; only the scroll
  // limits 0 and -300 are checked.
  Step(300);
  EXPECT_FLOAT_EQ(scroll->velocity().x, 0.f);
  float rest = content->anchoredPosition().x;
  EXPECT_LE(rest, 0.f);
  EXPECT_GE(rest, -300.f);

  // Pulled past the left edge it follows less than the finger, then springs back.
  scroll->set_horizontalNormalizedPosition(0.f);
  EXPECT_NEAR(content->anchoredPosition().x, 0.f, 1e-3);
  Input::QueueTouch(0, TouchPhase::Began, {60, 50});
  Step();
  Input::QueueTouch(0, TouchPhase::Moved, {80, 50});
  Step();
  Input::QueueTouch(0, TouchPhase::Moved, {140, 50});
  Step();
  // Since the drag began at x = 80 the finger has gone 60 further, and past the edge the content
  // must lag behind that.
  float pulled = content->anchoredPosition().x;
  EXPECT_GT(pulled, 0.f);
  EXPECT_LT(pulled, 60.f);
  Input::QueueTouch(0, TouchPhase::Ended, {140, 50});
  Step(120);
  EXPECT_NEAR(content->anchoredPosition().x, 0.f, 0.5f);

  scroll->set_horizontalNormalizedPosition(1.f);
  EXPECT_NEAR(content->anchoredPosition().x, -300.f, 1e-2);
  EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1.f, 1e-4);
  scroll->set_horizontalNormalizedPosition(0.5f);
  EXPECT_NEAR(content->anchoredPosition().x, -150.f, 1e-2);
}

TEST_F(UiControlsTest, InputFieldsTakeKeysWhileSelected) {
  GameObject* go = Box(canvasGo, "Field", {10, 10, 100, 30});
  auto* field = go->AddComponent<InputField>();
  field->characterLimit = 3;
  std::vector<std::string> ended;
  field->onEndEdit.Add([&](std::string t) { ended.push_back(t); });
  Input::QueueKey(KeyCode::A, true);  // not focused yet: ignored
  Step();
  // Tap's first step takes in this release, so A is no longer held when the field gains focus.
  Input::QueueKey(KeyCode::A, false);
  Tap({20, 20});
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), go);
  // Each release is handled in the same step as the next key's press. The text grows to h, hi and
  // hi4, and then the limit of 3 is reached.
  for (KeyCode k : {KeyCode::H, KeyCode::I, KeyCode::Alpha4, KeyCode::Alpha2}) {
    Input::QueueKey(k, true);
    Step();
    Input::QueueKey(k, false);
  }
  EXPECT_EQ(field->text(), "hi4");  // the limit drops the fourth
  Input::QueueKey(KeyCode::Backspace, true);
  Step();
  Input::QueueKey(KeyCode::Backspace, false);
  Input::QueueKey(KeyCode::Return, true);
  Step();
  // Backspace cuts hi4 to hi. Return then ends the edit, which reports the text once and gives up
  // the focus.
  EXPECT_EQ(ended, (std::vector<std::string>{"hi"}));
  EXPECT_FALSE(field->isFocused());
}

}  // namespace ui_controls_test
