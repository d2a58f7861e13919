// The safe-area panel on long and ordinary screens, and the floating image
// dragged by scripted touches and snapped to its parent's edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UiSupport.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "pointer_support.h"

namespace {

using namespace pointer_support;
using TAMSEL::MODULE::FloatingImage;
using TAMSEL::MODULE::SafeAreaVui;
using engine::GameObject;
using engine::Vector2;
using engine::ui::RectTransform;

using UiSupportTest = PointerTest;

// Anchors are fractions of the screen. At 2340 x 1080 the engine reports the full screen, yet the
// panel runs from 100/2340 to 2240/2340. At 800 x 600 the reported area starts at y 50 and is 500
// high, which gives 50/600 and 550/600.
TEST_F(UiSupportTest, SafeAreaAnchorsFollowTheSafeRectangleAndTheNotchRule) {
  struct Row {
    const char* what;
    int w, h;
    engine::Rect safe;
    bool conformX, conformY;
    Vector2 min, max;
  } rows[] = {
      {"long landscape: 100 pixels off each side", 2340, 1080, {0, 0, 2340, 1080}, true, true,
       {100.f / 2340, 0}, {2240.f / 2340, 1}},
      {"long portrait: 100 pixels off top and bottom", 1080, 2340, {0, 0, 1080, 2340}, true, true,
       {0, 100.f / 2340}, {1, 2240.f / 2340}},
      {"without ConformX the width is the screen's", 2340, 1080, {0, 0, 2340, 1080}, false, true, {0, 0}, {1, 1}},
      {"an ordinary screen keeps the engine's safe area", 800, 600, {0, 50, 800, 500}, true, true,
       {0, 50.f / 600}, {1, 550.f / 600}},
      {"without ConformY the height is the screen's", 800, 600, {0, 50, 800, 500}, true, false, {0, 0}, {1, 1}},
  };
  for (const Row& row : rows) {
    // The screen is set before the component exists, so whatever the component reads when added or
    // stepped belongs to this row.
    engine::Screen::SetResolution(row.w, row.h);
    engine::Screen::SetSafeArea(row.safe);
    auto* go = GameObject::Create("Panel", canvasGo);
    go->AddComponent<RectTransform>();
    engine::testing::LogCapture log;
    auto* safe = go->AddComponent<SafeAreaVui>();
    safe->ConformX = row.conformX;
    safe->ConformY = row.conformY;
    // An area that has not changed is not applied again. Clearing the remembered one makes the
    // next step apply it with the flags set just above, even if adding the component had already
    // stored it.
    safe->LastSafeArea = {};
    Step();
    auto* rt = engine::ui::RectOf(go);
    EXPECT_NEAR(rt->anchorMin().x, row.min.x, 1e-6) << row.what;
    EXPECT_NEAR(rt->anchorMin().y, row.min.y, 1e-6) << row.what;
    EXPECT_NEAR(rt->anchorMax().x, row.max.x, 1e-6) << row.what;
    EXPECT_NEAR(rt->anchorMax().y, row.max.y, 1e-6) << row.what;
    EXPECT_TRUE(log.Contains("New safe area applied to Panel: ")) << row.what;
    // Drops the message of the first step, so that the next check sees what the second step logs
    // and nothing older.
    log.Clear();
    Step();
    EXPECT_FALSE(log.Contains("New safe area applied")) << "unchanged: applied once; " << row.what;
    // Every row names its object Panel, and one left alive would log the same text into the next
    // row's capture.
    engine::Destroy(go);
  }
  engine::testing::LogCapture log;
  // A Ref and not a plain pointer, because the component destroys its object when it finds no
  // RectTransform. The Ref then tests false, where a plain pointer would dangle.
  engine::Ref<GameObject> bare = GameObject::Create("Bare");
  bare->AddComponent<SafeAreaVui>();
  Step();
  EXPECT_TRUE(log.Contains("Cannot apply safe area - no RectTransform found on Bare"));
  EXPECT_FALSE(bare);
}

TEST_F(UiSupportTest, FloatingImageSnapsToTheNearestEdgePointOneFrameLater) {
  auto* parentGo = GameObject::Create("Parent", canvasGo);
  // Positions count from the parent's centre, so its edges lie at x -200 and 200 and at y -400 and
  // 400.
  parentGo->AddComponent<RectTransform>()->set_sizeDelta({400, 800});
  auto* image = GameObject::Create("Float", parentGo)->AddComponent<FloatingImage>();
  auto* rt = engine::ui::RectOf(image);
  std::vector<std::string> calls;
  // Recording the name shows that the handler is given the image's own RectTransform and not the
  // parent's.
  image->OnAdhereLeft += [&](RectTransform* r) { calls.push_back("left " + r->gameObject()->name()); };
  image->OnAdhereRight += [&](RectTransform*) { calls.push_back("right"); };
  image->OnAdhereUp += [&](RectTransform*) { calls.push_back("up"); };
  image->OnAdhereDown += [&](RectTransform*) { calls.push_back("down"); };
  // Snapping changes one coordinate and keeps the other. From (150, -100) the right edge is 50
  // away and the bottom 300, so x becomes 200. From (0, 0) left and right are both 200 away, top
  // and bottom 400, and left wins.
  struct Row {
    Vector2 at, to;
    const char* call;
  } rows[] = {
      {{-10, 300}, {-10, 400}, "up"},      // left point 190 away, top 100
      {{-150, 300}, {-200, 300}, "left Float"},
      {{150, -100}, {200, -100}, "right"},
      {{10, -390}, {10, -400}, "down"},
      {{0, 0}, {-200, 0}, "left Float"},  // a tie goes to the side
  };
  for (const Row& row : rows) {
    calls.clear();
    rt->set_anchoredPosition(row.at);
    image->AdhereEdge();
    // AdhereEdge has not moved anything yet. The move and the callback come with the next Step.
    EXPECT_EQ(rt->anchoredPosition(), row.at) << row.call;
    Step();
    EXPECT_EQ(rt->anchoredPosition(), row.to) << row.call;
    // Comparing the whole list also proves that no second edge was reported.
    EXPECT_EQ(calls, std::vector<std::string>{row.call});
  }
}

TEST_F(UiSupportTest, FloatingImageFollowsTheDragAndSnapsOnRelease) {
  auto* image = ui_support::PlaceAt<FloatingImage>(canvasGo, "Float", {80, 30, 40, 40});
  auto* rt = engine::ui::RectOf(image);
  // anchoredPosition is measured from the anchors to the pivot, so these are centred before the
  // position is set to zero. The parent's edges then lie at x -100 and 100 and at y -50 and 50.
  rt->set_anchorMin({0.5f, 0.5f});
  rt->set_anchorMax({0.5f, 0.5f});
  rt->set_pivot({0.5f, 0.5f});
  rt->set_anchoredPosition({0, 0});
  int downs = 0;
  image->OnAdhereDown += [&](RectTransform*) { ++downs; };
  const auto B = engine::TouchPhase::Began, M = engine::TouchPhase::Moved, E = engine::TouchPhase::Ended;
  engine::Input::QueueTouch(0, B, {100, 50});
  Step();
  engine::Input::QueueTouch(0, M, {115, 50});  // the drag begins; the first step only notes the pointer
  Step();
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{0, 0}));
  EXPECT_EQ(image->lastMousePos, (Vector2{115, 50}));
  engine::Input::QueueTouch(0, M, {130, 45});
  Step();
  // The shift is taken from the last noted pointer, not from where the touch began: 130 - 115 = 15
  // and 45 - 50 = -5.
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{15, -5}));
  engine::Input::QueueTouch(0, E, {130, 45});
  Step();
  // Release clears the noted pointer, so the next drag cannot start with a jump from this one's
  // last position.
  EXPECT_EQ(image->lastMousePos, (Vector2{0, 0}));
  // The step above handled the release. The snap it asked for happens one step later.
  Step();
  // Right point (100, -5) is 85 away, bottom point (15, -50) 45: it goes down.
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{15, -50}));
  EXPECT_EQ(downs, 1);
}

TEST_F(UiSupportTest, SortLayerHelperGivesTheTreeOneLayerAndOrder) {
  auto* root = GameObject::Create("Root");
  auto* a = GameObject::Create("A", root)->AddComponent<engine::SpriteRenderer>();
  auto* hidden = GameObject::Create("Hidden", root);
  auto* b = GameObject::Create("B", hidden)->AddComponent<engine::SpriteRenderer>();
  // B now sits under an inactive object, and the helper has to find its renderer all the same.
  hidden->SetActive(false);
  auto* helper = root->AddComponent<TAMSEL::MODULE::SortLayerHelperScript>();
  Step();
  // The value is kept though no renderer takes it yet: set_LayerName below applies this 7 together
  // with the name.
  helper->set_LayerValue(7);  // nothing collected yet: no renderer changes
  EXPECT_EQ(a->sortingOrder, 0);
  helper->set_LayerName("Effects");  // collects and applies both
  // The casts give both pointers one type, which the braced list needs.
  for (engine::Renderer* r : {static_cast<engine::Renderer*>(a), static_cast<engine::Renderer*>(b)}) {
    EXPECT_EQ(r->sortingLayerName, "Effects");
    EXPECT_EQ(r->sortingOrder, 7);
  }
  auto* late = GameObject::Create("Late", root)->AddComponent<engine::SpriteRenderer>();
  helper->set_LayerValue(9);  // only the ones collected before
  EXPECT_EQ(a->sortingOrder, 9);
  EXPECT_EQ(late->sortingOrder, 0);

  // autoSet applies when the helper starts.
  auto* other = GameObject::Create("Other");
  auto* c = GameObject::Create("C", other)->AddComponent<engine::SpriteRenderer>();
  auto* autoHelper = other->AddComponent<TAMSEL::MODULE::SortLayerHelperScript>();
  // The fields are written directly, not through the setters, and before the first Step, so the
  // start of the helper is what applies them.
  autoHelper->autoSet = true;
  autoHelper->layerName = "UI";
  autoHelper->layerValue = 3;
  Step();
  EXPECT_EQ(c->sortingLayerName, "UI");
  EXPECT_EQ(c->sortingOrder, 3);
}

TEST_F(UiSupportTest, FocusInputFieldsClearsTheFieldWhenSelected) {
  GameObject* go = Box("Field", {10, 10, 100, 30});
  auto* field = go->AddComponent<engine::ui::InputField>();
  go->AddComponent<TAMSEL::MODULE::FocusInputFields>();
  field->set_text("old name");
  Step();
  // The tap at (20, 20) falls inside the box, which spans 10 to 110 across and 10 to 40 up.
  Play(TapAt(20, 20));
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(field->text(), "");
}

TEST_F(UiSupportTest, ScriptsSetTheFieldsAndSubscribe) {
  engine::Screen::SetResolution(2340, 1080);
  auto* go = GameObject::Create("Panel", canvasGo);
  go->AddComponent<RectTransform>();
  go->AddComponent<SafeAreaVui>();
  auto* parentGo = GameObject::Create("Parent", canvasGo);
  parentGo->AddComponent<RectTransform>()->set_sizeDelta({400, 800});
  GameObject::Create("Float", parentGo)->AddComponent<FloatingImage>();
  RegisterCoreBindings();
  engine::lua::State lua;
  // long and snapped are Lua globals, so the test can read them after the script has ended. The
  // image sits at its parent's centre, where left and right tie and left wins, so the left handler
  // is the one to subscribe.
  ASSERT_TRUE(lua.DoString(R"(
    local M = host.TAMSEL.MODULE
    long = M.SafeAreaVui.IsIphoneXSeries()
    local safe = host.engine.GameObject.Find("Panel"):GetComponent("SafeAreaVui")
    safe.ConformX = false
    safe:ApplySafeArea(safe:GetSafeArea())
    local image = host.engine.GameObject.Find("Float"):GetComponent("FloatingImage")
    image.OnAdhereLeft:Add(function(rt) snapped = rt.gameObject.name end)
    image:AdhereEdge()
  )", "support").ok());
  // The handler runs in this step, as AdhereEdge puts the snap off by a frame.
  Step();
  EXPECT_TRUE(lua.Get<bool>("long").value());
  // With ConformX on, this long screen would give 100/2340 here.
  EXPECT_EQ(engine::ui::RectOf(go)->anchorMin().x, 0.f);
  EXPECT_EQ(lua.Get<std::string>("snapped").value_or(""), "Float");
}

}  // namespace
