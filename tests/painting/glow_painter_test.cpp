// The glowing line: halos under white cores, the redrawn cores of recent
// moves (the light cache), and the simple-colour variant.
#include <gtest/gtest.h>

#include "painting/GlowLinePainter.h"
#include "painter_support.h"

namespace painter_test {
namespace {

using namespace SkeletonPainter;
using engine::Rect;

const Color32 kWhite{255, 255, 255, 255};

class GlowPainterTest : public PainterTest {
 protected:
  template <typename P = GlowLinePainter>
  P* Glow(int size, std::vector<Color> palette, int core = 2, int halo = 2) {
    auto* p = Make<P>(size, size);
    p->set_PenTexs({Square(core), halo == 2 ? SoftBrush(2) : SoftBrush(halo)});
    p->set_PenColors(std::move(palette));
    p->Init();
    return p;
  }
};

TEST_F(GlowPainterTest, GoldenGlowStrokeAndTap) {
  auto* p = Make<GlowLinePainter>(48, 48);
  p->set_PenTexs({SoftBrush(4), SoftBrush(4)});
  p->set_PenColors({Color(0.2f, 0.5f, 1, 1)});
  p->set_DrawLerpDamp(0.5f);
  p->Init();
  Tap(*p, 10, 10);
  Stroke(*p, {{8, 38}, {24, 20}, {40, 38}});
  ExpectGolden("glow_line", *p->Rt());
  // The core stays white over its own halo; the halo around it is coloured.
  const Color32 core = At(*p->Rt(), 16, 29);
  EXPECT_GE(core.r, 240);
  EXPECT_GE(core.g, 240);
  const Color32 halo = At(*p->Rt(), 16, 25);
  EXPECT_LT(halo.r, halo.b);
  EXPECT_EQ(p->matLight()->color(), Color::white);
}

TEST_F(GlowPainterTest, OneBrushTextureDrawsNothing) {
  auto* p = Make<GlowLinePainter>(32, 32);
  p->set_PenTexs({Square(2)});
  p->set_PenColors({Color::red});
  p->Init();
  engine::testing::LogCapture log;
  Tap(*p, 16, 16);
  Stroke(*p, {{4, 4}, {28, 28}, {4, 28}});
  for (const auto& c : Pixels(*p->Rt())) ASSERT_EQ(c, kWhite);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
}

TEST_F(GlowPainterTest, LightCacheKeepsTenStampsOfAMoveButNotTheNewest) {
  struct Case {
    float length;  // a stamp every pixel: 24.5 pixels make 25 stamps
    int kept;
    int firstKept;
  };
  const Case cases[] = {{24.5f, 10, 14}, {7.5f, 8, 0}, {10.5f, 10, 0}, {9.5f, 10, 0}};
  for (const Case& c : cases) {
    auto* p = Glow(64, {Color::red});
    p->set_DrawLerpDamp(0.5f);  // 2-pixel core: a stamp every pixel
    Tap(*p, 4, 32);
    p->Drawing(Screen(4, 32));
    p->Drawing(Screen(4 + c.length, 32));
    ASSERT_EQ(p->lightCache().size(), 2u) << c.length;  // the tap's list and this move's
    const auto& kept = p->lightCache().back();
    ASSERT_EQ(static_cast<int>(kept.size()), c.kept) << c.length;
    EXPECT_NEAR(kept.front().center().x, 4 + c.firstKept, 1e-3) << c.length;
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(GlowPainterTest, LightCacheHoldsTheSixMostRecentMovesAndATapEmptiesIt) {
  auto* p = Glow(64, {Color::red});
  p->set_DrawLerpDamp(0.5f);  // 7 stamps a move of 6.5 pixels
  Tap(*p, 4, 4);
  p->Drawing(Screen(4, 10));
  for (int i = 1; i <= 7; ++i) p->Drawing(Screen(4 + 6.5f * i, 10));
  // The tap and moves 1 are gone; moves 2 to 7 remain, oldest first.
  ASSERT_EQ(p->lightCache().size(), 6u);
  EXPECT_NEAR(p->lightCache().front().front().center().x, 4 + 6.5f, 1e-3);
  EXPECT_NEAR(p->lightCache().back().front().center().x, 4 + 6.5f * 6, 1e-3);
  EXPECT_EQ(p->lightCache().back().size(), 7u);
  p->EndDraw();
  Tap(*p, 30, 30);
  ASSERT_EQ(p->lightCache().size(), 1u);
  EXPECT_EQ(p->lightCache().front().size(), 1u);
}

TEST_F(GlowPainterTest, SimpleColourGlowTakesTheTapsColour) {
  auto* p = Glow<SimpleColorGlowLinePainter>(64, {Color::blue, Color::yellow}, 2, 4);
  auto haloAt = [&](int x, int y) { return At(*p->Rt(), x, y); };
  Tap(*p, 10, 10);
  Stroke(*p, {{10, 20}, {30, 20}, {30, 21}});
  Tap(*p, 40, 50);
  Stroke(*p, {{40, 40}, {60, 40}, {60, 41}});
  // Halos two pixels off the core line: blue for the first stroke, yellow for the second.
  const Color32 first = haloAt(20, 22), second = haloAt(50, 42);
  EXPECT_GT(first.b, first.r);
  EXPECT_GT(first.b, first.g);
  EXPECT_GT(second.r, second.b);
  EXPECT_GT(second.g, second.b);
  EXPECT_EQ(p->penColor(), Color::yellow);
}

}  // namespace
}  // namespace painter_test
