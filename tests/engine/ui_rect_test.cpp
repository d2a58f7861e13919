// UI rectangles: anchors, pivots, offsets and corners; children keeping their
// anchored place when a parent changes; a RectTransform taking over the
// object's transform; canvases placed on the screen and the canvas scaler.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace ui_rect_test {

using namespace engine;
using namespace engine::ui;

// Takes the vector once into v_, so an argument with a call in it runs a single time, and the
// do/while makes the two checks one statement. Commas in an argument must sit inside parentheses,
// as in Vector2(a, b), because the preprocessor would split a bare braced list.
#define EXPECT_V2(v, X, Y)        \
  do {                            \
    Vector2 v_ = (v);             \
    EXPECT_NEAR(v_.x, (X), 1e-3); \
    EXPECT_NEAR(v_.y, (Y), 1e-3); \
  } while (0)

// The tests work in parent units with y pointing up. In the corners they read, index 0 is the
// lower left and index 2 the upper right. Root and Child leave what they don't set at the
// component's defaults, and several expected numbers depend on that.
class UiRectTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    // The hit tests count on this size: (400, 300) is its centre, and its height sets the pixels
    // per unit of the camera case.
    Screen::SetResolution(800, 600);
  }
  // A root rectangle of the given size with its lower-left corner at the origin.
  RectTransform* Root(float w, float h) {
    auto* rt = GameObject::Create("Root")->AddComponent<RectTransform>();
    // With the pivot at the lower left the rectangle runs from (0, 0) to (w, h), so placing the
    // pivot at the origin makes a child's world position equal to its place inside the root. A
    // later resize then moves only the top and right edges.
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({w, h});
    rt->set_localPosition({0, 0, 0});
    return rt;
  }
  // Anchors, pivot and size stay at their defaults. Tests that set just a size expect the
  // rectangle centred in its parent, so they depend on the default anchors and pivot being the
  // middle.
  RectTransform* Child(RectTransform* parent, const char* name = "Child") {
    return GameObject::Create(name, parent->gameObject())->AddComponent<RectTransform>();
  }
};

TEST_F(UiRectTest, ReplacesThePlainTransformKeepingValuesAndChildren) {
  GameObject* parent = GameObject::Create("Parent");
  GameObject* go = GameObject::Create("Go", parent);
  GameObject* child = GameObject::Create("Kid", go);
  go->transform()->set_localPosition({1, 2, 3});
  // Taken before the swap because it has to refer to the plain transform. A Ref can report that
  // its object is gone, which a raw pointer could not.
  Ref<Transform> handle(go->transform());
  // Adding the component puts it in the transform's place, so the links must be right in both
  // directions: the kid's parent pointer and the parent's child slot are each checked below.
  auto* rt = go->AddComponent<RectTransform>();
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(go->transform(), rt);
  EXPECT_EQ(go->GetComponent<RectTransform>(), rt);
  EXPECT_FALSE(handle);  // the plain transform is gone
  EXPECT_EQ(child->transform()->parent(), rt);
  EXPECT_EQ(parent->transform()->GetChild(0), rt);
  EXPECT_EQ(rt->localPosition().z, 3.f);
  // A second one is refused.
  engine::testing::LogCapture log;
  // The refusal is a null result with exactly one logged error, and the rectangle already there
  // stays in use.
  EXPECT_EQ(go->AddComponent<RectTransform>(), nullptr);
  EXPECT_EQ(log.Count(LogType::Error), 1);
}

TEST_F(UiRectTest, AnchorsPivotAndSizeGiveTheRectangle) {
  RectTransform* root = Root(400, 200);
  // Each size is the anchor span times the parent's size plus sizeDelta, and the local rect starts
  // at minus pivot times size. In the inset row the width is 400 - 20 = 380, so x is -190; the
  // pivot sits at 200 and the world corner at 10. In the top-right row the pivot lands at 400 - 5
  // = 395, and 395 - 50 gives 345.
  struct Case {
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    Rect rect;              // local
    Vector2 lowerLeftWorld;  // world corner 0
  } cases[] = {
      // Centred 100 x 100 at the parent's centre.
      {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 100}, {0, 0}, {-50, -50, 100, 100}, {150, 50}},
      // Stretched over the parent with a 10 pixel inset all round.
      {{0, 0}, {1, 1}, {.5f, .5f}, {-20, -20}, {0, 0}, {-190, -90, 380, 180}, {10, 10}},
      // Top-right corner anchor, pivot at the top right, moved in by (-5, -5).
      {{1, 1}, {1, 1}, {1, 1}, {50, 20}, {-5, -5}, {-50, -20, 50, 20}, {345, 175}},
      // Stretched horizontally along the bottom, 30 high.
      {{0, 0}, {1, 0}, {.5f, 0}, {0, 30}, {0, 0}, {-200, 0, 400, 30}, {0, 0}},
  };
  for (const Case& c : cases) {
    RectTransform* rt = Child(root);
    rt->set_anchorMin(c.anchorMin);
    rt->set_anchorMax(c.anchorMax);
    rt->set_pivot(c.pivot);
    rt->set_sizeDelta(c.sizeDelta);
    // Set last, so it is measured against anchors and a pivot that no longer change.
    rt->set_anchoredPosition(c.anchored);
    // This rectangle is relative to the pivot, so the anchored position does not show in it. Only
    // the world corner below proves that the offset was applied.
    Rect r = rt->rect();
    EXPECT_NEAR(r.x, c.rect.x, 1e-3);
    EXPECT_NEAR(r.y, c.rect.y, 1e-3);
    EXPECT_NEAR(r.width, c.rect.width, 1e-3);
    EXPECT_NEAR(r.height, c.rect.height, 1e-3);
    auto corners = rt->worldCorners();
    EXPECT_V2(Vector2(corners[0].x, corners[0].y), c.lowerLeftWorld.x, c.lowerLeftWorld.y);
    EXPECT_V2(rt->anchoredPosition(), c.anchored.x, c.anchored.y);
  }
}

TEST_F(UiRectTest, OffsetsMoveOneCornerOnly) {
  RectTransform* root = Root(400, 200);
  RectTransform* rt = Child(root);
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({1, 1});
  // Each offset runs from an anchor corner to the matching corner of the rectangle. With the
  // anchors on the parent's corners, the lower left is (10, 20) and the upper right is (400 - 30,
  // 200 - 40) = (370, 160).
  rt->set_offsetMin({10, 20});
  rt->set_offsetMax({-30, -40});
  // Read after both setters have run, so it also shows that setting offsetMax left the lower-left
  // corner alone.
  EXPECT_V2(rt->offsetMin(), 10, 20);
  EXPECT_V2(rt->offsetMax(), -30, -40);
  auto c = rt->worldCorners();
  EXPECT_V2(Vector2(c[0].x, c[0].y), 10, 20);
  EXPECT_V2(Vector2(c[2].x, c[2].y), 370, 160);
  // The inset is measured downwards from the parent's top edge: the top is at 200 - 5 = 195 and
  // the bottom at 195 - 50 = 145, whatever the vertical offsets were before.
  rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 5, 50);
  c = rt->worldCorners();
  EXPECT_NEAR(c[2].y, 195, 1e-3);
  EXPECT_NEAR(c[0].y, 145, 1e-3);
  // The argument is the final width, not a sizeDelta. Between anchors 400 apart, a width of 100
  // takes a delta of 100 - 400 = -300.
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100);
  EXPECT_NEAR(rt->rect().width, 100, 1e-3);
}

TEST_F(UiRectTest, ChildrenKeepTheirAnchoredPlaceWhenTheParentResizes) {
  RectTransform* root = Root(400, 200);
  RectTransform* corner = Child(root, "Corner");
  corner->set_anchorMin({1, 1});
  corner->set_anchorMax({1, 1});
  corner->set_sizeDelta({20, 20});
  // From a centred pivot this is half the size, so the square touches the parent's top and right
  // edges.
  corner->set_anchoredPosition({-10, -10});
  RectTransform* fill = Child(root, "Fill");
  fill->set_anchorMin({0, 0});
  fill->set_anchorMax({1, 1});
  fill->set_sizeDelta({0, 0});
  RectTransform* inner = Child(fill, "Inner");  // centred in Fill
  inner->set_sizeDelta({10, 10});
  // Only the root is changed. The corner must follow to 800 - 10 and 600 - 10, and Inner must
  // reach (400, 300) through Fill, so the new size has to pass down two levels.
  root->set_sizeDelta({800, 600});
  EXPECT_V2(corner->anchoredPosition(), -10, -10);
  EXPECT_NEAR(corner->position().x, 790, 1e-3);
  EXPECT_NEAR(corner->position().y, 590, 1e-3);
  EXPECT_NEAR(fill->rect().width, 800, 1e-3);
  EXPECT_NEAR(inner->position().x, 400, 1e-3);
  EXPECT_NEAR(inner->position().y, 300, 1e-3);
}

TEST_F(UiRectTest, ContainsScreenPointOverlayAndThroughACamera) {
  RectTransform* root = Root(800, 600);
  RectTransform* rt = Child(root);
  rt->set_sizeDelta({100, 50});  // centred at (400, 300)
  // Without a camera, screen pixels are compared directly with world coordinates. The rectangle
  // covers x 350 to 450 and y 275 to 325.
  EXPECT_TRUE(RectangleContainsScreenPoint(rt, {400, 300}));
  EXPECT_TRUE(RectangleContainsScreenPoint(rt, {350, 275}));  // edges count
  EXPECT_FALSE(RectangleContainsScreenPoint(rt, {349, 300}));
  float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons with NaN are false, so a check that only looked for points outside the edges would
  // accept this one.
  EXPECT_FALSE(RectangleContainsScreenPoint(rt, {nan, 300}));
  EXPECT_FALSE(RectangleContainsScreenPoint(nullptr, {400, 300}));

  // A world-space rectangle 2 x 2 units at the origin, seen by an orthographic
  // camera 5 units high looking along +z from z = -10: 60 pixels per unit.
  auto* camGo = GameObject::Create("Cam");
  auto* cam = camGo->AddComponent<Camera>();
  cam->orthographic = true;
  // Half the visible height, so 600 pixels cover 10 units. The rectangle reaches 1 unit from the
  // centre, which is 60 pixels, and its right edge falls at x = 460, between the two points tested
  // last.
  cam->orthographicSize = 5;
  camGo->transform()->set_position({0, 0, -10});
  auto* world = GameObject::Create("World")->AddComponent<RectTransform>();
  world->set_sizeDelta({2, 2});
  EXPECT_TRUE(RectangleContainsScreenPoint(world, {400, 300}, cam));
  EXPECT_TRUE(RectangleContainsScreenPoint(world, {459, 300}, cam));
  EXPECT_FALSE(RectangleContainsScreenPoint(world, {461, 300}, cam));
}

TEST_F(UiRectTest, OverlayCanvasFillsTheScreenWithItsScaler) {
  auto* go = GameObject::Create("Canvas");
  auto* canvas = go->AddComponent<Canvas>();
  auto* scaler = go->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {400, 300};
  // At the fixture's 800 x 600 both ratios to the reference would be 2 and the modes could not be
  // told apart. Here the width ratio is 800 / 400 = 2 and the height ratio 400 / 300 = 4/3.
  Screen::SetResolution(800, 400);
  // Match 0 takes the width ratio, 1 the height ratio, and 0.5 their geometric mean, about 1.63.
  // Expand takes the smaller ratio and Shrink the larger.
  struct Case {
    ScreenMatchMode mode;
    float match, scale;
  } cases[] = {{ScreenMatchMode::MatchWidthOrHeight, 0.f, 2.f},
               {ScreenMatchMode::MatchWidthOrHeight, 1.f, 4.f / 3.f},
               {ScreenMatchMode::MatchWidthOrHeight, 0.5f, std::sqrt(2.f * 4.f / 3.f)},
               {ScreenMatchMode::Expand, 0.f, 4.f / 3.f},
               {ScreenMatchMode::Shrink, 0.f, 2.f}};
  for (const Case& c : cases) {
    scaler->screenMatchMode = c.mode;
    scaler->matchWidthOrHeight = c.match;
    // The scale factor and rectangle are read straight afterwards with no frame stepped, so the
    // new scaler settings have to be applied here.
    Canvas::ForceUpdateCanvases();
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4);
    auto* rt = RectOf(go);
    // The rectangle is in canvas units, so the size times the scale must give the screen's pixels:
    // at scale 2 it is 400 x 200. The world corners are already in pixels and need no factor.
    EXPECT_NEAR(rt->rect().width * c.scale, 800, 1e-2);
    EXPECT_NEAR(rt->rect().height * c.scale, 400, 1e-2);
    auto corners = rt->worldCorners();
    EXPECT_NEAR(corners[0].x, 0, 1e-2);
    EXPECT_NEAR(corners[2].y, 400, 1e-2);
  }
}

TEST_F(UiRectTest, DocumentsCarryRectangles) {
  auto doc = Document::Parse(R"({"objects": [{"name": "C", "components": [{"type": "RectTransform",
      "sizeDelta": [200, 100], "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, 0]}],
      "children": [{"name": "K", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1],
      "sizeDelta": [10, 10], "anchoredPosition": [-5, -5]}]}]}]})",
                             "test");
  ASSERT_TRUE(doc);
  auto roots = BuildObjects(*doc, {});
  ASSERT_EQ(roots.size(), 1u);
  auto* k = RectOf(roots[0]->transform()->GetChild(0)->gameObject());
  ASSERT_NE(k, nullptr);
  // The parent's top-right corner is at (200, 100), so an anchored position of (-5, -5) puts the
  // pivot at (195, 95).
  EXPECT_NEAR(k->position().x, 195, 1e-3);
  EXPECT_NEAR(k->position().y, 95, 1e-3);
  GameObject* copy = Instantiate(roots[0]);
  auto* k2 = RectOf(copy->transform()->GetChild(0)->gameObject());
  ASSERT_NE(k2, nullptr);
  // Compares the rectangle's own settings on the copied child, so a copy that kept only the
  // resulting position would not pass.
  EXPECT_V2(k2->anchoredPosition(), -5, -5);
  EXPECT_V2(k2->sizeDelta(), 10, 10);
}

}  // namespace ui_rect_test
