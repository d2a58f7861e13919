// A wide street dragged by scripted touches through the 2D raycaster: the
// borders from the main layer's collider, parallax, flings, springbacks,
// the timed moves scripts ask for, the set-up errors, and a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/Lua.h"
#include "engine/ui/EventSystem.h"
#include "interaction_support.h"
#include "toolkit/interaction/KestoUIEventListener.h"
#include "toolkit/interaction/SceneScroll.h"
#include "toolkit/interaction/lua/InteractionBindings.h"

namespace scene_scroll_test {

using namespace pointer_support;
using engine::GameObject;
using engine::Input;
using engine::Vector2;
using engine::Vector3;
using interaction_support::SceneTest;
const auto B = engine::TouchPhase::Began, M = engine::TouchPhase::Moved, E = engine::TouchPhase::Ended;

// A street 2000 units wide on a screen of 1000 x 500 pixels, one unit a pixel.
class SceneScrollTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    engine::Screen::SetResolution(1000, 500);
    camera->orthographicSize = 250.f;
    camera->gameObject()->AddComponent<engine::ui::Physics2DRaycaster>();
  }
  SceneScroll* Street(int layers = 3, float colliderOffset = 0.f) {
    auto* root = Object("Street", {0, 0, 0});
    scroll = root->AddComponent<SceneScroll>();
    for (int i = 0; i < layers; ++i) {
      auto* layer = Object(("Layer" + std::to_string(i)).c_str(), {0, 0, static_cast<float>(i)});
      layer->transform()->SetParent(root->transform(), true);
      scroll->SceneLayerList.emplace_back(layer);
    }
    auto* box = scroll->SceneLayerList[0]->AddComponent<engine::BoxCollider2D>();
    box->size = {2000, 500};
    box->offset = {colliderOffset, 0};
    door = Object("Door", {-100, 0, 0});
    door->transform()->SetParent(scroll->SceneLayerList[0]->transform(), true);
    scroll->DefaultInitPosGo = door;
    Step();
    return scroll;
  }
  float X(int layer = 0) const { return scroll->SceneLayerList[static_cast<std::size_t>(layer)]->transform()->localPosition().x; }
  void Drag(float from, std::vector<float> moves) {
    Input::QueueTouch(0, B, {from, 250});
    Step();
    for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
      Input::QueueTouch(0, M, {moves[i], 250});
      Step();
    }
    Input::QueueTouch(0, E, {moves.back(), 250});
    Step();
  }
  SceneScroll* scroll = nullptr;
  GameObject* door = nullptr;
};

TEST_F(SceneScrollTest, TheBordersComeFromTheMainLayersCollider) {
  Street();
  EXPECT_FLOAT_EQ(scroll->mLeftBorderX, 500.f);
  EXPECT_FLOAT_EQ(scroll->mRightBorderX, -500.f);
  EXPECT_FLOAT_EQ(scroll->SceneScrollWidth, 2000.f);
  EXPECT_FLOAT_EQ(scroll->mScreenWidth, 1000.f);
  EXPECT_TRUE(scroll->mMainSceneUIEvent);
  struct Row {
    float x, will;
  } rows[] = {{0, 0}, {459, 459}, {461, 460}, {-461, -460}, {-1200, -460}, {1200, 460}};
  for (const Row& row : rows) EXPECT_FLOAT_EQ(scroll->GetWillMovePosX(row.x), row.will) << row.x;
  // A collider set off to the right moves both borders left.
  Street(3, 100.f);
  EXPECT_FLOAT_EQ(scroll->mLeftBorderX, 400.f);
  EXPECT_FLOAT_EQ(scroll->mRightBorderX, -600.f);
}

TEST_F(SceneScrollTest, TheLayersFollowTheFingerByLessAndLess) {
  Street(7);
  Drag(500, {460, 400, 400});  // 100 to the left, then still at the release: no fling
  EXPECT_NEAR(X(0), -100.f, 1e-3f);
  const float factors[] = {1.f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.5f};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(X(i), -100.f * factors[i], 1e-3f) << i;
  EXPECT_TRUE(scroll->mIsMomentumAni);  // a fling of nothing
  // A tap raises no touch end: nothing moves, no fling starts.
  scroll->mIsMomentumAni = false;
  Play(TapAt(500, 250));
  EXPECT_NEAR(X(0), -100.f, 1e-3f);
  EXPECT_FALSE(scroll->mIsMomentumAni);
}

TEST_F(SceneScrollTest, AReleaseFlingsFourTimesTheLastMove) {
  Street();
  Input::QueueTouch(0, B, {500, 250});
  Step();
  Input::QueueTouch(0, M, {460, 250});
  Step();
  const float released = X(0);
  EXPECT_NEAR(released, -40.f, 1e-3f);
  Input::QueueTouch(0, E, {430, 250});  // the last step is 30 to the left: the fling's alone
  Step();
  EXPECT_TRUE(scroll->mIsMomentumAni);
  Step(8);  // 0.15 s of 0.3: well past half way with the out-quint ease
  EXPECT_LT(X(0), released - 60.f);
  EXPECT_GT(X(0), released - 120.f);
  Step(12);
  EXPECT_NEAR(X(0), released - 120.f, 1e-2f);
  EXPECT_NEAR(X(1), 0.9f * released - 108.f, 1e-2f);
}

TEST_F(SceneScrollTest, PastAnEndTheMainLayerStopsAndThenSpringsBack) {
  Street();
  Drag(100, {200, 400, 700, 700});  // 600 to the right: past the left end
  EXPECT_TRUE(scroll->mIsSpringbackAni);
  Step(40);
  EXPECT_NEAR(X(0), 460.f, 1e-2f);
  EXPECT_NEAR(X(1), 414.f, 1e-2f);
  // A fling that runs past the right end springs back from there.
  Drag(950, {800, 500, 200, 100, 50});  // to -440, then a fling of 200 more
  EXPECT_TRUE(scroll->mIsMomentumAni);
  for (int i = 0; i < 60 && !scroll->mIsSpringbackAni; ++i) Step();
  EXPECT_TRUE(scroll->mIsSpringbackAni);
  EXPECT_FALSE(scroll->mIsMomentumAni);
  Step(40);
  EXPECT_NEAR(X(0), -460.f, 1e-2f);
}

TEST_F(SceneScrollTest, TimedMovesForScripts) {
  Street();
  std::vector<std::string> log;
  scroll->ShowGameObjectToScreenCenter(nullptr, 0.f, false, [&] { log.push_back("none"); });
  EXPECT_TRUE(log.empty());
  door->transform()->set_localPosition({1200, 0, 0});
  scroll->ShowGameObjectToScreenCenter(door, 0.f, false, [&] { log.push_back("centred at " + std::to_string(static_cast<int>(X()))); });
  EXPECT_EQ(log, (std::vector<std::string>{"centred at 0"}));  // raised before the layers move
  EXPECT_NEAR(X(0), -460.f, 1e-3f);
  EXPECT_NEAR(X(1), -414.f, 1e-3f);
  scroll->ShowMapLeftPos(1.f, [&] { log.push_back("left"); });
  Step(30);
  EXPECT_NEAR(X(0), 20.f, 1e-2f);  // linear: half way at half time
  Step(31);
  EXPECT_NEAR(X(0), 500.f, 1e-2f);
  EXPECT_EQ(log.back(), "left");
  // The opening pan: the right end at once, across after the delay, then the door.
  log.clear();
  door->transform()->set_localPosition({-100, 0, 0});
  scroll->PlayRightToEnterDoorAni(0.5f, [&] { log.push_back("at the door"); });
  EXPECT_NEAR(X(0), -500.f, 1e-3f);
  Step(30);
  EXPECT_NEAR(X(0), -500.f, 1e-2f);
  Step(120);  // 2 s later: the left end
  EXPECT_NEAR(X(0), 500.f, 1e-2f);
  Step(6);
  EXPECT_TRUE(log.empty());
  Step(62);
  EXPECT_NEAR(X(0), 100.f, 1e-2f);
  EXPECT_EQ(log, (std::vector<std::string>{"at the door"}));
}

TEST_F(SceneScrollTest, AWrongSetUpIsReportedAndLeftAlone) {
  engine::testing::LogCapture logs;
  auto* empty = Object("Empty", {0, 0, 0})->AddComponent<SceneScroll>();
  Step();
  EXPECT_TRUE(logs.Contains("场景层级列表为空，请至少选择一个层级"));
  auto* bare = Object("Bare", {0, 0, 0})->AddComponent<SceneScroll>();
  bare->SceneLayerList.emplace_back(Object("Layer", {0, 0, 0}));
  Step();
  EXPECT_TRUE(logs.Contains("没有在主层级中找到BoxCollider2D组件，请查看是否添加"));
  EXPECT_FALSE(bare->mMainSceneUIEvent);
  EXPECT_EQ(bare->SceneLayerList[0]->GetComponent<KestoUIEventListener>(), nullptr);
  Step(5);
  (void)empty;
}

TEST_F(SceneScrollTest, AScriptPansToAnEnd) {
  Street();
  RegisterToolkitInteractionTypes();
  RegisterToolkitInteractionBindings();
  auto lua = std::make_unique<engine::lua::State>();
  auto r = lua->DoString(R"lua(
    local scroll = host.engine.GameObject.Find("Street"):GetComponent("SceneScroll")
    Left = scroll.mLeftBorderX
    Done = false
    scroll:ShowMapRightPos(0.5, function() Done = true end)
    Will = scroll:GetWillMovePosX(-2000)
  )lua", "scroll");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_FLOAT_EQ(lua->Get<float>("Left").value(), 500.f);
  EXPECT_FLOAT_EQ(lua->Get<float>("Will").value(), -460.f);
  Step(31);
  EXPECT_TRUE(lua->Get<bool>("Done").value());
  EXPECT_NEAR(X(0), -500.f, 1e-2f);
  lua.reset();
}

}  // namespace scene_scroll_test
