// Drawing canvases: the triangle rasteriser's coverage rule, graphics in
// hierarchy order with colours, canvas-group alpha, rotation and masks,
// compared with a golden picture; bad rectangles logged once and skipped.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Triangles.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "ui_support.h"

namespace ui_draw_test {

using namespace engine;
using namespace engine::ui;

class UiDrawTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    Screen::SetResolution(64, 48);
    canvasGo = GameObject::Create("Canvas");
    canvas = canvasGo->AddComponent<Canvas>();
  }
  // A plain graphic placed by its lower-left corner (canvas pixels) and size.
  Graphic* Box(GameObject* parent, const char* name, Rect r, Color c) {
    auto* g = ui_support::PlaceAt<Graphic>(parent, name, r);
    g->set_color(c);
    return g;
  }
  GameObject* canvasGo = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiDrawTest, SharedEdgesAreDrawnOnceAndFractionalCornersCoverByPixelCentres) {
  RenderTexture target(16, 16, 0);
  // Quads at awkward positions, split along both diagonals, half transparent:
  // any pixel drawn twice would come out darker.
  struct Quad {
    float x0, y0, x1, y1;
  } quads[] = {{1.3f, 2.7f, 9.5f, 11.2f}, {9.5f, 2.7f, 14.9f, 11.2f}};
  std::vector<TriangleVertex> v;
  std::vector<int> idx;
  for (const Quad& q : quads) {
    int s = static_cast<int>(v.size());
    Color32 c{255, 0, 0, 128};
    v.push_back({{q.x0, q.y0}, {0, 0}, c});
    v.push_back({{q.x0, q.y1}, {0, 1}, c});
    v.push_back({{q.x1, q.y1}, {1, 1}, c});
    v.push_back({{q.x1, q.y0}, {1, 0}, c});
    idx.insert(idx.end(), {s, s + 1, s + 2, s + 2, s + 3, s});
  }
  DrawTriangles(target, v, idx);
  std::map<std::uint32_t, int> seen;
  int drawn = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      Color32 c = target.row(15 - y)[x];  // y counted from the bottom
      double cx = x + 0.5, cy = y + 0.5;
      bool inside = cx >= 1.3 && cx < 14.9 && cy >= 2.7 && cy < 11.2;
      EXPECT_EQ(c.a != 0, inside) << x << "," << y;
      if (c.a) {
        ++drawn;
        seen[static_cast<std::uint32_t>(c.r) << 8 | c.a]++;
      }
    }
  EXPECT_EQ(drawn, 14 * 8);
  EXPECT_EQ(seen.size(), 1u) << "every covered pixel is blended exactly once";
}

TEST_F(UiDrawTest, CanvasMatchesGolden) {
  Box(canvasGo, "Back", {0, 0, 64, 48}, Color(0.9f, 0.9f, 0.8f));
  Box(canvasGo, "Red", {4, 4, 24, 16}, Color::red);
  Box(canvasGo, "Blue", {16, 10, 20, 20}, Color(0, 0, 1, 0.5f));  // over Red, half transparent
  // A faded group: its child is drawn at a quarter of its alpha.
  auto* groupGo = GameObject::Create("Group", canvasGo);
  auto* groupRect = groupGo->AddComponent<RectTransform>();
  groupRect->set_anchorMin({0, 0});
  groupRect->set_anchorMax({1, 1});
  groupRect->set_sizeDelta({0, 0});
  groupGo->AddComponent<CanvasGroup>()->set_alpha(0.25f);
  Box(groupGo, "Faded", {44, 4, 16, 16}, Color::black);
  // A green square turned 45 degrees about its centre.
  Graphic* turned = Box(canvasGo, "Turned", {44, 28, 12, 12}, Color::green);
  RectOf(turned)->set_pivot({0.5f, 0.5f});
  RectOf(turned)->set_anchoredPosition({50, 34});
  RectOf(turned)->set_localEulerAngles({0, 0, 45});
  // A rect mask lets only its rectangle of a larger child show.
  Graphic* frame = Box(canvasGo, "Frame", {4, 26, 20, 18}, Color(1, 1, 1, 1));
  frame->gameObject()->AddComponent<RectMask2D>();
  auto* big = Box(frame->gameObject(), "Big", {-10, -10, 30, 60}, Color(1, 0.5f, 0));
  (void)big;
  RenderTexture target(64, 48, 0);
  DrawCanvas(*canvas, target, nullptr);
  engine::testing::ExpectGolden("tests/engine/golden", "ui_canvas", target);
  // Drawing order follows the hierarchy.
  EXPECT_LT(RectOf(canvasGo)->GetChild(0)->GetComponent<Graphic>()->depth(), frame->depth());
}

TEST_F(UiDrawTest, BadRectanglesAreSkippedAndLoggedOnce) {
  engine::testing::LogCapture log;
  Graphic* empty = Box(canvasGo, "Empty", {4, 4, 0, 10}, Color::red);
  float nan = std::numeric_limits<float>::quiet_NaN();
  Graphic* lost = Box(canvasGo, "Lost", {4, 4, 10, 10}, Color::red);
  RectOf(lost)->set_anchoredPosition({nan, 3});
  RenderTexture target(64, 48, 0);
  for (int i = 0; i < 3; ++i) DrawCanvas(*canvas, target, nullptr);
  EXPECT_EQ(log.Count("\"Empty\""), 1);
  EXPECT_EQ(log.Count("\"Lost\""), 1);
  for (Color32 c : target.pixelData()) ASSERT_EQ(c.a, 0);
  (void)empty;
}

}  // namespace ui_draw_test
