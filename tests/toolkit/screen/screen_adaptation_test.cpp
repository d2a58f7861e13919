// The notch rule as one table of screens, the anchor, the safe-area panel,
// layers and 2D cameras sized to the screen, the UI root set-up, the atlas
// image, and the screen helpers driven from Lua.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NotchRule.h"
#include "core/UiSupport.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/assets/Resources.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiTypes.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/screen/ScreenAdaptation.h"
#include "toolkit/screen/VuiTools.h"
#include "toolkit/screen/lua/ScreenBindings.h"

namespace screen_adaptation_test {

using engine::Camera;
using engine::GameObject;
using engine::Rect;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;
using ScreenType = Commons::Utils::ScreenType;
using TAMSEL::NotchRule;

::testing::AssertionResult Near3(Vector3 got, Vector3 want, float tol = 1e-3f) {
  // The tolerance bounds the length of the difference vector, not each axis by itself. The
  // comparison includes equality, so a tolerance of 0 can still pass and then demands an exact
  // match.
  if ((got - want).magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

// Every screen test starts with the render, UI and toolkit types registered and with VuiTools
// emptied. VuiTools keeps its root and camera in static members, so without the resets one test's
// UI root would still be referenced in the next.
class ScreenTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::ui::RegisterUiTypes();
    RegisterToolkitScreenTypes();
    VuiTools::Reset();
  }
  // The static references are dropped while the world still exists; after the base TearDown they
  // would refer to objects of a world that is gone.
  void TearDown() override {
    VuiTools::Reset();
    WorldTest::TearDown();
  }
  // Makes the camera the anchors look for. With an orthographic size of 5 the view reaches from y
  // = -5 to 5 and from x = -5 * w / h to 5 * w / h, which is where the expected world positions
  // below come from.
  Camera* MainCamera() {
    GameObject* go = GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->set_position({0, 0, -10});
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5.f;
    return cam;
  }
};

// What a rule written in double precision would answer; where it differs
// from the single-precision rule the row says so.
bool LongInDouble(int w, int h, double threshold) {
  // The integers become doubles before the division, so the quotient keeps its fraction. The check
  // on the short side keeps a screen without a size from dividing by zero, and a ratio equal to
  // the threshold is not long.
  const double s = std::min(w, h), l = std::max(w, h);
  return s > 0 && l / s > threshold;
}

// Each row is checked twice: against the real functions and against the double-precision
// imitation. The second check proves that the rows marked as borderline really do tell the two
// precisions apart, so a change of the rule to double would fail here.
TEST_F(ScreenTest, OneTableOfScreensAgainstEveryAnswerOfTheRule) {
  struct Row {
    int w, h;
    // Both functions use the lower of the two thresholds, so a screen such as 2160 x 1170 is long
    // here while it is no notch screen.
    bool anchorLong;  // GameViewAnchor.IsIphoneXSeries and SafeAreaVui
    bool notch;       // SafeArea.IsNotchScreen
    ScreenType type;
    // A long screen loses 100 at both ends of its long side: 2340 wide becomes x = 100 and width
    // 2340 - 200 = 2140. The short side stays whole.
    Rect anchorRect;  // GameViewAnchor.GetSafeArea with the whole screen safe
    // The same inset, but decided by the notch threshold, so 2160 x 1170 keeps its full rectangle
    // here and loses 200 in the anchor's.
    Rect safeAreaRect;  // SafeArea.GetSafeArea
    // The answers of LongInDouble and of the screen type worked out from it; they differ from the
    // columns above only in the rows at 329/180 and at 1.9.
    bool anchorLongInDouble, notchInDouble;
    ScreenType typeInDouble;
  };
  const auto N = ScreenType::NormalPhone, P = ScreenType::Pad, X = ScreenType::NotchPhone;
  const std::vector<Row> rows = {
      // long for both thresholds, both ways round
      {2340, 1080, true, true, X, {100, 0, 2140, 1080}, {100, 0, 2140, 1080}, true, true, X},
      {1080, 2340, true, true, X, {0, 100, 1080, 2140}, {0, 100, 1080, 2140}, true, true, X},
      // 1.846: long for the anchor only
      {2160, 1170, true, false, N, {100, 0, 1960, 1170}, {0, 0, 2160, 1170}, true, false, N},
      {1170, 2160, true, false, N, {0, 100, 1170, 1960}, {0, 0, 1170, 2160}, true, false, N},
      // 16:9 is not long
      {1920, 1080, false, false, N, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, false, false, N},
      {1080, 1920, false, false, N, {0, 0, 1080, 1920}, {0, 0, 1080, 1920}, false, false, N},
      // tablets
      {2048, 1536, false, false, P, {0, 0, 2048, 1536}, {0, 0, 2048, 1536}, false, false, P},
      {1536, 2048, false, false, P, {0, 0, 1536, 2048}, {0, 0, 1536, 2048}, false, false, P},
      // square: the portrait branch, a tablet
      {1440, 1440, false, false, P, {0, 0, 1440, 1440}, {0, 0, 1440, 1440}, false, false, P},
      // exactly 329/180: in single precision equal to the threshold, so not long;
      // in double precision above it
      {2632, 1440, false, false, N, {0, 0, 2632, 1440}, {0, 0, 2632, 1440}, true, false, N},
      {1440, 2632, false, false, N, {0, 0, 1440, 2632}, {0, 0, 1440, 2632}, true, false, N},
      // exactly 1.9: not a notch screen in single precision; in double it would be
      {2052, 1080, true, false, N, {100, 0, 1852, 1080}, {0, 0, 2052, 1080}, true, true, X},
      {1080, 2052, true, false, N, {0, 100, 1080, 1852}, {0, 0, 1080, 2052}, true, true, X},
      // exactly 43/30 rounds below the threshold (1.4333333 < 1.4333334): a
      // tablet either way; one pixel wider is a phone
      {1548, 1080, false, false, P, {0, 0, 1548, 1080}, {0, 0, 1548, 1080}, false, false, P},
      {1080, 1548, false, false, P, {0, 0, 1080, 1548}, {0, 0, 1080, 1548}, false, false, P},
      {1549, 1080, false, false, N, {0, 0, 1549, 1080}, {0, 0, 1549, 1080}, false, false, N},
      // more sizes where the two precisions part: 1974 x 1080 is 329/180, 1140 x 600 is 1.9
      {1974, 1080, false, false, N, {0, 0, 1974, 1080}, {0, 0, 1974, 1080}, true, false, N},
      {600, 1140, true, false, N, {0, 100, 600, 940}, {0, 0, 600, 1140}, true, true, X},
  };
  // One anchor and one panel serve all rows. Their GetSafeArea is called directly and no frame is
  // stepped, so the answers must follow the current resolution rather than something remembered
  // from the row before.
  GameObject* go = GameObject::Create("Anchor");
  auto* anchor = go->AddComponent<GameViewAnchor>();
  GameObject* panelGo = GameObject::Create("Panel");
  // SafeArea works on a RectTransform, so the panel gets one first.
  panelGo->AddComponent<engine::ui::RectTransform>();
  auto* safe = panelGo->AddComponent<SafeArea>();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h));
    Screen::SetResolution(r.w, r.h);
    EXPECT_EQ(GameViewAnchor::IsIphoneXSeries(), r.anchorLong);
    EXPECT_EQ(TAMSEL::MODULE::SafeAreaVui::IsIphoneXSeries(), r.anchorLong);
    EXPECT_EQ(SafeArea::IsNotchScreen(), r.notch);
    EXPECT_EQ(Commons::Utils::GetScreenType(), r.type);
    EXPECT_EQ(anchor->GetSafeArea(), r.anchorRect);
    EXPECT_EQ(safe->GetSafeArea(), r.safeAreaRect);
    // The threshold is a float widened to double, which keeps its rounding. For 2632 / 1440 the
    // float quotient rounds to the threshold itself and is not greater, while the double quotient
    // stays slightly above it.
    EXPECT_EQ(LongInDouble(r.w, r.h, static_cast<double>(NotchRule::kAnchorRatio)), r.anchorLongInDouble);
    EXPECT_EQ(LongInDouble(r.w, r.h, static_cast<double>(NotchRule::kNotchRatio)), r.notchInDouble);
    // No row has a zero side, so this division needs no guard.
    const double ratio = static_cast<double>(std::max(r.w, r.h)) / std::min(r.w, r.h);
    // The order matters: the notch question comes first, and only a screen that fails it is
    // compared with the tablet ratio. 1549 / 1080 is about 1.4343 and gives a phone, 1548 / 1080
    // about 1.4333 and gives a tablet.
    const ScreenType inDouble = r.notchInDouble ? X : ratio < static_cast<double>(NotchRule::kPadRatio) ? P : N;
    EXPECT_EQ(inDouble, r.typeInDouble);
  }
}

TEST_F(ScreenTest, TheInsetIsSetNotAddedAndTheOtherAxisKeepsTheEngineValues) {
  Screen::SetResolution(2340, 1080);
  // The engine reports its own inset of 132 on the left. The rule puts 100 in its place instead of
  // adding to it, and takes 200 off the reported width: 2076 - 200 = 1876. The y of 63 and the
  // height of 1017 pass through.
  Screen::SetSafeArea({132, 63, 2076, 1017});
  EXPECT_EQ(NotchRule::SafeRect(NotchRule::kAnchorRatio), Rect(100, 63, 1876, 1017));
  Screen::SetResolution(1080, 2340);
  // The same in portrait, where y and height are the ones replaced: y becomes 100 and the height
  // 2076 - 200 = 1876, while x = 12 and width 1056 are kept.
  Screen::SetSafeArea({12, 132, 1056, 2076});
  EXPECT_EQ(NotchRule::SafeRect(NotchRule::kNotchRatio), Rect(12, 100, 1056, 1876));
  // A screen with no size is no screen: nothing is long, and it answers Pad.
  Screen::SetResolution(0, 0);
  EXPECT_FALSE(SafeArea::IsNotchScreen());
  // A zero short side yields a ratio of 0 instead of a division by zero. As 0 lies below both
  // thresholds, such a screen cannot count as long.
  EXPECT_EQ(NotchRule::AspectRatio(0, 1080), 0.f);
}

// Sim stays set throughout; only the editor flag changes between the two reads, so the flag alone
// decides which source the rectangle comes from.
TEST_F(ScreenTest, TheSimulatedDeviceReplacesTheSafeAreaOnlyInTheEditor) {
  Screen::SetResolution(1125, 2436);
  GameObject* go = GameObject::Create("Anchor");
  auto* anchor = go->AddComponent<GameViewAnchor>();
  anchor->Sim = SimDevice::iPhoneX;
  EXPECT_EQ(anchor->GetSafeArea(), Rect(0, 100, 1125, 2236));  // on a device: the notch rule
  // The flag is global to the application. It is put back right after the single read, before the
  // expectations, so that nothing later in the test runs as if in the editor.
  engine::Application::set_isEditor(true);
  const Rect sim = anchor->GetSafeArea();
  engine::Application::set_isEditor(false);
  // The simulated device is stored as fractions of the screen and scaled to the current
  // resolution: 0.04187192 * 2436 is about 102 for y, and 0.9039409 * 2436 about 2202 for the
  // height. The width is the full 1125, as there is no inset at the sides.
  EXPECT_FLOAT_EQ(sim.y, 0.04187192f * 2436);
  EXPECT_FLOAT_EQ(sim.height, 0.9039409f * 2436);
  EXPECT_FLOAT_EQ(sim.width, 1125);
}

// Counts the log lines to see how often the anchor repositions its object, since the position
// alone would not show repeated work. The anchor finds the camera by itself because followCamera
// is left unset.
TEST_F(ScreenTest, AnAnchorFollowsTheSafeAreaThroughTheCameraAndAppliesOnlyOnChange) {
  Screen::SetResolution(2340, 1080);
  Camera* cam = MainCamera();
  GameObject* parent = GameObject::Create("Layer");
  parent->transform()->set_position({0, 0, 3});
  GameObject* go = GameObject::Create("Badge", parent);
  auto* anchor = go->AddComponent<GameViewAnchor>();
  anchor->anchorPostion = GameViewAnchorPos::Bottom;
  engine::testing::LogCapture log;
  Step();
  EXPECT_EQ(anchor->followCamera.get(), cam);  // the main camera is taken and kept
  // Half the visible width in world units: 5 * 2340 / 1080 is about 10.83.
  const float halfWidth = 5.f * 2340.f / 1080.f;
  // Bottom centre of (100, 0, 2140, 1080): the middle of the screen.
  EXPECT_TRUE(Near3(go->transform()->position(), {0, -5, 3}));
  // The parent stands at z = 3, and the world z above is 3 too, so the anchor places its object in
  // the parent's plane and takes no depth from the camera at z = -10.
  EXPECT_EQ(go->transform()->localPosition().z, 0.f);
  EXPECT_TRUE(log.Contains("New safe area applied to Badge: x=100, y=0, w=2140, h=1080 on full extents w=2340, h=1080"));
  // Five frames without any change must not add a second line.
  Step(5);
  EXPECT_EQ(log.Count("New safe area applied to"), 1);

  // A new anchor point counts as a change. The left edge of the safe area is pixel 100 of 2340, so
  // x = -10.83 + 100 / 2340 * 21.67, about -9.91.
  anchor->anchorPostion = GameViewAnchorPos::Bottom_Left;
  Step();
  EXPECT_EQ(log.Count("New safe area applied to"), 2);
  EXPECT_TRUE(Near3(go->transform()->position(), {-halfWidth + 100.f / 2340.f * 2 * halfWidth, -5, 3}));

  parent->transform()->set_localScale({2, 2, 2});  // the world scale changed
  Step();
  EXPECT_EQ(log.Count("New safe area applied to"), 3);

  anchor->ConformX = false;  // read at the next change only
  Screen::SetResolution(1920, 1080);
  Step();
  EXPECT_EQ(log.Count("New safe area applied to"), 4);
  // 1920 x 1080 shows 5 * 1920 / 1080, about 8.89 units to each side, and the object sits on the
  // outer left edge with no inset. The parent's scale of 2 does not shift it, because the world
  // position is what gets set.
  EXPECT_TRUE(Near3(go->transform()->position(), {-5.f * 1920.f / 1080.f, -5, 3}));
}

// Checks the mapping from anchor point to rectangle without a scene first, then what a component
// does when the mapping fails.
TEST_F(ScreenTest, EveryAnchorPointAndAValueOutsideTheNine) {
  const struct {
    GameViewAnchorPos pos;
    Vector2 at;
  } cases[] = {{GameViewAnchorPos::Top_Left, {0.1f, 0.8f}},   {GameViewAnchorPos::Top_Right, {0.9f, 0.8f}},
               {GameViewAnchorPos::Top, {0.5f, 0.8f}},        {GameViewAnchorPos::Left, {0.1f, 0.5f}},
               {GameViewAnchorPos::Right, {0.9f, 0.5f}},      {GameViewAnchorPos::Bottom, {0.5f, 0.2f}},
               {GameViewAnchorPos::Bottom_Left, {0.1f, 0.2f}}, {GameViewAnchorPos::Bottom_Right, {0.9f, 0.2f}},
               {GameViewAnchorPos::Center, {0.5f, 0.5f}}};
  for (const auto& c : cases) {
    // The arguments run left, bottom, right, top. Top, for instance, takes the upper edge 0.8 and
    // the middle of the sides, (0.1 + 0.9) / 2 = 0.5.
    const Vector2 at = GameViewAnchor::AnchorPoint(c.pos, 0.1f, 0.2f, 0.9f, 0.8f);
    EXPECT_NEAR(at.x, c.at.x, 1e-6f);
    EXPECT_NEAR(at.y, c.at.y, 1e-6f);
  }
  // The nine points are numbered 0 to 8, so 9 is the first value outside. It is refused with an
  // exception instead of falling back to some corner.
  EXPECT_THROW(GameViewAnchor::AnchorPoint(static_cast<GameViewAnchorPos>(9), 0, 0, 1, 1), std::out_of_range);

  // On a component the failure is logged and the object stays put.
  MainCamera();
  GameObject* go = GameObject::Create("Odd");
  go->transform()->set_position({1, 2, 3});
  go->AddComponent<GameViewAnchor>()->anchorPostion = static_cast<GameViewAnchorPos>(9);
  engine::testing::LogCapture log;
  Step();
  // Either kind of log entry is accepted, and more than one, so the test does not depend on how
  // the failure is reported or on whether it is repeated.
  EXPECT_GE(log.Count(engine::LogType::Exception) + log.Count(engine::LogType::Error), 1);
  EXPECT_TRUE(Near3(go->transform()->position(), {1, 2, 3}));
}

// No camera is created here, so the anchor finds none to follow. Center would move the object if
// the anchor fell back to a default view, which the unusual start position would reveal.
TEST_F(ScreenTest, AnAnchorWithoutACameraLeavesItsObjectWhereItIs) {
  GameObject* go = GameObject::Create("Lonely");
  go->transform()->set_position({4, 5, 6});
  go->AddComponent<GameViewAnchor>()->anchorPostion = GameViewAnchorPos::Center;
  Step(2);
  EXPECT_TRUE(Near3(go->transform()->position(), {4, 5, 6}));
}

TEST_F(ScreenTest, TheSafeAreaPanelAnchorsToTheInsetAndNeedsARectangle) {
  Screen::SetResolution(2400, 1080);  // 2.22: a notch screen
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::ui::Canvas>();
  GameObject* panel = GameObject::Create("Panel", canvas);
  auto* rt = panel->AddComponent<engine::ui::RectTransform>();
  panel->AddComponent<SafeArea>();
  // The panel is conformed during the frame, not when the component is added. The inset is
  // expressed as anchors, fractions of the screen: 100 / 2400 on the left and 2300 / 2400 on the
  // right.
  Step();
  EXPECT_NEAR(rt->anchorMin().x, 100.f / 2400.f, 1e-6f);
  EXPECT_NEAR(rt->anchorMax().x, 2300.f / 2400.f, 1e-6f);
  // The short side has no inset, so the anchors span it completely.
  EXPECT_EQ(rt->anchorMin().y, 0.f);
  EXPECT_EQ(rt->anchorMax().y, 1.f);
  Screen::SetResolution(1080, 2400);  // turned: the inset moves to y
  Step();
  EXPECT_NEAR(rt->anchorMin().y, 100.f / 2400.f, 1e-6f);
  // After the turn x must go back to 0; an inset left over from the landscape pass would show
  // here.
  EXPECT_EQ(rt->anchorMin().x, 0.f);

  engine::testing::LogCapture log;
  GameObject* bare = GameObject::Create("Bare");
  bare->AddComponent<SafeArea>();
  Step();
  EXPECT_TRUE(log.Contains("Cannot apply safe area - no RectTransform found on Bare"));
  // Without a RectTransform the component not only logs but removes its whole object, so SafeArea
  // must not be added to an object that has other work to do.
  EXPECT_EQ(GameObject::Find("Bare"), nullptr);
}

TEST_F(ScreenTest, LayersCopyTheCanvasScaleAndA2DCameraFitsTheDesignWidth) {
  GameObject* ui = GameObject::Create("GameUI");
  auto* scaler = ui->AddComponent<engine::ui::CanvasScaler>();
  ui->transform()->set_localScale({0.008f, 0.008f, 0.008f});
  GameObject* layer = GameObject::Create("Layer");
  // The object is switched off so that the component's first callback waits until referenceCanvas
  // is set; on an active object it would run inside AddComponent, before the assignment.
  layer->SetActive(false);
  auto* scalar = layer->AddComponent<KPLibraryOrvaneVui::GameViewLayerScalar>();
  scalar->referenceCanvas = scaler;
  layer->SetActive(true);  // created: applied at once
  // The canvas scale is multiplied by 100 to give the layer scale: 0.008 becomes 0.8.
  EXPECT_TRUE(Near3(layer->transform()->localScale(), {0.8f, 0.8f, 0.8f}, 1e-6f));
  GameObject* native = GameObject::Create("Native");
  // This scaler may be added to an active object, because it reads the reference in its first
  // frame and the assignment on the same line comes before that.
  native->AddComponent<Native2DLayerScaler>()->referenceCanvas = scaler;
  EXPECT_TRUE(Near3(native->transform()->localScale(), Vector3::one, 0));  // first frame only
  Step();
  EXPECT_TRUE(Near3(native->transform()->localScale(), {0.8f, 0.8f, 0.8f}, 1e-6f));
  GameObject* unset = GameObject::Create("Unset");
  // A missing reference is tolerated: the scale remains one and nothing is thrown during the step.
  unset->AddComponent<Native2DLayerScaler>();
  Step();
  EXPECT_TRUE(Near3(unset->transform()->localScale(), Vector3::one, 0));

  // 1334 x 750 designed, 2340 x 1080 shown: (1334/750) / (2340/1080) x 750 x 0.005.
  EXPECT_NEAR(Native2dCamera2DSetting::OrthographicSizeFor(1334, 750, 2340, 1080),
              (1334.f / 750.f) / (2340.f / 1080.f) * 3.75f, 1e-5f);
  // 2668 x 1500 has the same proportions as 1334 x 750, so the correction is 1 and the plain 750 *
  // 0.005 = 3.75 remains.
  EXPECT_NEAR(Native2dCamera2DSetting::OrthographicSizeFor(1334, 750, 2668, 1500), 3.75f, 1e-5f);
  // A design height of zero gives 0 instead of a division by zero.
  EXPECT_EQ(Native2dCamera2DSetting::OrthographicSizeFor(1334, 0, 2340, 1080), 0.f);
  Screen::SetResolution(2340, 1080);
  for (auto fix : {Native2dCamera2DSetting::FixType::FixWidth, Native2dCamera2DSetting::FixType::FixHeight}) {
    GameObject* go = GameObject::Create("Cam2D");
    // As with the layer above, the camera and all settings have to be in place before activation,
    // since the size is applied at that moment and no frame is stepped here.
    go->SetActive(false);
    auto* cam = go->AddComponent<Camera>();
    auto* setting = go->AddComponent<Native2dCamera2DSetting>();
    setting->designWidth = 1334;
    setting->designHeight = 750;
    setting->fixType = fix;
    go->SetActive(true);
    // FixWidth gives 1.7787 / 2.1667 * 3.75, about 3.08. FixHeight leaves the camera at 5, a size
    // this test does not assign.
    EXPECT_NEAR(cam->orthographicSize,
                fix == Native2dCamera2DSetting::FixType::FixWidth ? (1334.f / 750.f) / (2340.f / 1080.f) * 3.75f : 5.f,
                1e-5f);
  }
}

TEST_F(ScreenTest, SetUiBuildsTheRootFromTheTemplateWithACameraOnlyWhenItHasNone) {
  // The template holds just a canvas, so the camera and the CanvasScaler checked below must have
  // been added by SetUI.
  WriteResource("UI/UI Root.prefab", R"({"objects": [{"name": "UI Root", "components": [{"type": "Canvas"}]}]})");
  engine::testing::LogCapture log;
  // With no root passed in, SetUI warns and instantiates the template from the resources.
  VuiTools::SetUI(nullptr);
  EXPECT_TRUE(log.Contains("警告！ UI Root没找到！！！ 将会自动创建"));
  ASSERT_TRUE(VuiTools::uiRoot);
  EXPECT_EQ(VuiTools::uiRoot->renderMode, engine::ui::RenderMode::ScreenSpaceCamera);
  Camera* cam = VuiTools::UICamera();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->gameObject()->name(), "UI Camra");
  // Only bit 5 is set, so this camera draws a single layer. With a clear mode of Depth it keeps
  // the colours already drawn beneath it.
  EXPECT_EQ(cam->cullingMask, 1 << 5);
  EXPECT_EQ(cam->depth, 1.f);
  EXPECT_EQ(cam->clearFlags, engine::CameraClearFlags::Depth);
  EXPECT_TRUE(cam->orthographic);
  EXPECT_EQ(cam->orthographicSize, 5.f);
  EXPECT_EQ(cam->nearClipPlane, 0.1f);
  EXPECT_EQ(cam->farClipPlane, 500.f);
  EXPECT_TRUE(Near3(cam->transform()->localPosition(), {0, 0, -100}, 0));
  EXPECT_EQ(VuiTools::uiRoot->worldCamera.get(), nullptr);  // not wired here
  auto* scaler = VuiTools::GetUIRootSrc<engine::ui::CanvasScaler>();
  ASSERT_NE(scaler, nullptr);
  // The lookup by name takes the short type name as well as the qualified one, and both lead to
  // the same component.
  EXPECT_EQ(VuiTools::GetUIRootSrc("CanvasScaler"), scaler);
  EXPECT_EQ(VuiTools::GetUIRootSrc("engine.UI.CanvasScaler"), scaler);
  EXPECT_EQ(VuiTools::GetUIRootSrc("Canvas"), VuiTools::uiRoot.get());
  EXPECT_EQ(scaler->uiScaleMode, engine::ui::ScaleMode::ScaleWithScreenSize);
  EXPECT_EQ(scaler->matchWidthOrHeight, 0.5f);
  // The object carries a Camera itself, yet the answer is null, so the search begins at the parent
  // and leaves out the object it is given.
  EXPECT_EQ(VuiTools::FindInParents<Camera>(cam->gameObject()), nullptr);

  // A template that brings its own (inactive) camera gets no second one.
  VuiTools::Reset();
  // After a reset there is no root to search, and the lookup answers null instead of failing.
  EXPECT_EQ(VuiTools::GetUIRootSrc<engine::ui::CanvasScaler>(), nullptr);
  WriteResource("UI/UI Root.prefab", R"({"objects": [{"name": "UI Root 2", "components": [{"type": "Canvas"}],
      "children": [{"name": "Own Camera", "active": false, "components": [{"type": "Camera"}]}]}]})");
  // The same path now holds a different template, so the loader is reset before SetUI asks for it
  // again.
  engine::Resources::Reset();
  VuiTools::SetUI(nullptr);
  // The camera is found although its object is inactive, so the search for an existing one must
  // include inactive children.
  ASSERT_TRUE(VuiTools::uiCamera);
  EXPECT_EQ(VuiTools::uiCamera->gameObject()->name(), "Own Camera");
  // The second root has a name of its own, so this path cannot match the camera made under the
  // first root.
  EXPECT_EQ(GameObject::Find("UI Root 2(Clone)/UI Camra"), nullptr);
}

TEST_F(ScreenTest, ButtonsAndSpritesAreNamedAfterTheirSprite) {
  auto tex = std::make_shared<engine::Texture2D>(40, 20);
  auto sprite = engine::Sprite::Create(tex, {0, 0, 40, 20}, {0.5f, 0.5f});
  sprite->set_name("play");
  GameObject* parent = GameObject::Create("Parent");
  parent->AddComponent<engine::ui::RectTransform>();
  int clicks = 0;
  // The handler captures the counter by reference, and raising onClick directly tests the
  // connection without needing a canvas or a pointer.
  GameObject* button = VuiTools::AddButton(parent, sprite, [&] { ++clicks; });
  EXPECT_EQ(button->name(), "play");
  EXPECT_TRUE(button->activeSelf());
  auto* b = button->GetComponent<engine::ui::Button>();
  ASSERT_NE(b, nullptr);
  b->onClick.Raise();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(engine::ui::RectOf(button)->sizeDelta(), Vector2(40, 20));  // native size
  GameObject* other = GameObject::Create("Other", parent);
  // AddSprite puts the image on the given object itself and renames that object, whereas AddButton
  // creates a child.
  EXPECT_EQ(VuiTools::AddSprite(other, sprite, 3)->sprite(), sprite);
  EXPECT_EQ(other->name(), "play");
}

TEST_F(ScreenTest, AnAtlasImageShowsTheAtlasSpriteOfItsNameAndNothingWithout) {
  auto tex = std::make_shared<engine::Texture2D>(64, 32);
  auto atlas = std::make_shared<engine::SpriteAtlas>();
  for (const char* name : {"star", "moon"}) {
    // The two sprites share one 64 x 32 texture: star takes the left half from x = 0, moon the
    // right half from x = 32.
    auto s = engine::Sprite::Create(tex, {name[0] == 's' ? 0.f : 32.f, 0, 32, 32}, {0.5f, 0.5f});
    s->set_name(name);
    atlas->Add(s);
  }
  GameObject* go = GameObject::Create("Icon");
  go->AddComponent<engine::ui::RectTransform>();
  auto* img = go->AddComponent<AtlasImage>();
  engine::ui::VertexHelper vh;
  img->OnPopulateMesh(vh);
  EXPECT_EQ(vh.currentVertCount(), 0);  // no sprite: no geometry

  // The name may be set before the atlas. It is kept, and the sprite is looked up once the atlas
  // arrives.
  img->set_spriteName("star");
  EXPECT_EQ(img->sprite(), nullptr);  // no atlas yet
  img->set_spriteAtlas(atlas);
  ASSERT_NE(img->sprite(), nullptr);
  EXPECT_EQ(img->sprite()->name(), "star");
  img->OnPopulateMesh(vh);
  // A visible sprite is drawn as one quad, hence four vertices.
  EXPECT_EQ(vh.currentVertCount(), 4);

  img->set_spriteName("moon");
  EXPECT_EQ(img->sprite()->name(), "moon");
  // An unknown name clears the sprite; keeping the moon would show a picture that no longer fits
  // the name.
  img->set_spriteName("sun");  // not in the atlas
  EXPECT_EQ(img->sprite(), nullptr);
  img->OnPopulateMesh(vh);
  // The helper still held the four vertices of the earlier fill, so reaching 0 shows that
  // OnPopulateMesh empties it even when there is nothing to draw.
  EXPECT_EQ(vh.currentVertCount(), 0);
}

class ScreenLuaTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The bindings are registered before the state is created, so that the state starts with the
    // host tables the scripts use.
    RegisterToolkitScreenBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    // The script's globals refer to engine objects such as Badge, so the state is released before
    // the world that owns them.
    lua.reset();
    ScreenTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(ScreenLuaTest, AScriptAsksForTheScreenTypeAndPinsABadge) {
  Screen::SetResolution(2340, 1080);
  MainCamera();
  WriteResource("UI/UI Root.prefab", R"({"objects": [{"name": "UI Root", "components": [{"type": "Canvas"}]}]})");
  // The script runs to its end within this call and no frame passes. GetSafeArea can be asked at
  // once, but the badge is moved only by the Step further down.
  auto r = lua->DoString(R"lua(
    local Utils = host.Commons.Utils
    Type = Utils.GetScreenType()
    IsNotch = Utils.ScreenType.NotchPhone == Type and host.SafeArea.IsNotchScreen()
    Long = host.GameViewAnchor.IsIphoneXSeries()
    Badge = host.engine.GameObject.Create("Badge")
    local anchor = Badge:AddComponent("GameViewAnchor")
    anchor.anchorPostion = host.GameViewAnchorPos.Top_Right
    Rect = anchor:GetSafeArea()
    host.VuiTools.SetUI(nil)
    CameraName = host.VuiTools.UICamera().gameObject.name
    Depth = host.GameConfigPath.UICAMERADEPTH
  )lua", "screen");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_EQ(lua->Get<int>("Type").value(), static_cast<int>(ScreenType::NotchPhone));
  EXPECT_TRUE(lua->Get<bool>("IsNotch").value());
  EXPECT_TRUE(lua->Get<bool>("Long").value());
  EXPECT_EQ(lua->Get<float>("Rect.x").value(), 100.f);
  EXPECT_EQ(lua->Get<std::string>("CameraName").value(), "UI Camra");
  EXPECT_EQ(lua->Get<int>("Depth").value(), 1);
  Step();
  const float halfWidth = 5.f * 2340.f / 1080.f;
  // The right edge of the safe area is 100 + 2140 = 2240 of 2340 pixels, so x is about 9.91, and y
  // = 5 is the top of the view. The badge has no parent, which leaves z at 0.
  EXPECT_TRUE(Near3(GameObject::Find("Badge")->transform()->position(),
                    {-halfWidth + 2240.f / 2340.f * 2 * halfWidth, 5, 0}));
}

}  // namespace screen_adaptation_test
