// The plain brushes: the gliding line, the eraser, the simple-colour line and
// spray, the spray, and the three-line brush. Goldens pin a soft stroke, the
// eraser and the three lines.
#include <gtest/gtest.h>

#include "engine/render/Blend.h"
#include "painting/LinePainter.h"
#include "painting/MoreLinePainter.h"
#include "painting/SprayPainter.h"
#include "painter_support.h"

namespace painter_test {
namespace {

using namespace SkeletonPainter;
using engine::Vector2;

const Color32 kWhite{255, 255, 255, 255};
const Color32 kRed{255, 0, 0, 255};
const Color32 kGreen{0, 255, 0, 255};
const Color32 kBlack{0, 0, 0, 255};

class LinePaintersTest : public PainterTest {
 protected:
  template <typename P>
  P* Brush(int size, std::shared_ptr<engine::Texture> brush, std::vector<Color> palette) {
    auto* p = Make<P>(size, size);
    p->set_PenTexs({std::move(brush)});
    p->set_PenColors(std::move(palette));
    p->Init();
    return p;
  }
};

TEST_F(LinePaintersTest, GoldenSoftStroke) {
  auto* p = Brush<LinePainter>(48, SoftBrush(12), {Color(0.9f, 0.2f, 0.4f, 1)});
  p->set_DrawLerpDamp(0.25f);  // a stamp every 3 pixels
  p->set_DrawParticle(true);
  Stroke(*p, {{6, 40}, {20, 10}, {42, 30}, {44, 44}});
  Tap(*p, 10, 10);
  ExpectGolden("line_soft_stroke", *p->Rt());
  ExpectGolden("line_soft_stroke_mask", *p->PMRt());
  // Stays opaque: painting over an opaque canvas never lowers its alpha.
  for (const auto& c : Pixels(*p->Rt())) ASSERT_EQ(c.a, 255);
}

TEST_F(LinePaintersTest, StrokesPaintTheSameWithEitherBlendKernel) {
  // Unscaled stamps at fractional places (drawn in one pass with the fast
  // kernel), scaled ones, stamps over the canvas edges and a tap, with a
  // coloured and a see-through pen: the reference kernel paints the same.
  struct Case {
    const char* what;
    float scale;
    Color pen;
  };
  const Case cases[] = {{"unscaled", 1.f, Color(0.9f, 0.2f, 0.4f, 1)},
                        {"see-through", 1.f, Color(0.1f, 0.7f, 0.3f, 0.6f)},
                        {"scaled", 1.37f, Color(0.9f, 0.2f, 0.4f, 1)}};
  for (const Case& c : cases) {
    std::vector<std::vector<Color32>> canvases, masks;
    for (const engine::BlendKernel kernel : {engine::BlendKernel::Reference, engine::BlendKernel::Fast}) {
      engine::SetBlendKernel(kernel);
      auto* p = Brush<LinePainter>(61, SoftBrush(13), {c.pen});
      p->set_BrushScale(c.scale);
      p->set_DrawLerpDamp(0.13f);
      p->set_DrawParticle(true);
      Stroke(*p, {{3.3f, 57.1f}, {20.7f, 9.45f}, {58.2f, 31.9f}, {44.6f, 60.8f}, {-2.1f, 30.3f}}, true);
      Tap(*p, 30.6f, 29.2f);
      canvases.push_back(Pixels(*p->Rt()));
      masks.push_back(Pixels(*p->PMRt()));
      engine::DestroyImmediate(p->gameObject());
    }
    engine::SetBlendKernel(engine::BlendKernel::Fast);
    EXPECT_EQ(canvases[0], canvases[1]) << c.what;
    EXPECT_EQ(masks[0], masks[1]) << c.what;
    EXPECT_NE(canvases[1], std::vector<Color32>(canvases[1].size(), canvases[1][0])) << c.what << ": something is drawn";
  }
}

TEST_F(LinePaintersTest, LineGlidesThroughThePaletteOnlyWithSeveralColours) {
  // One colour: no glide.
  auto* one = Brush<LinePainter>(32, Square(2), {Color::green});
  Step(1, 0.1f);
  Stroke(*one, {{2, 2}, {30, 2}});
  EXPECT_EQ(one->penColor(), Color::green);
  EXPECT_EQ(one->colorfulIndex(), 0);
  // Three colours, ChangeRate 1, 0.1 s frames: each stamp glides 10% towards
  // the palette entry; after more than one second of stamping the entry moves on.
  auto* three = Brush<LinePainter>(32, Square(2), {Color::red, Color::green, Color::blue});
  three->set_DrawLerpDamp(1);  // a stamp every 2 pixels
  three->Drawing(Screen(0, 16));
  three->Drawing(Screen(18, 16));  // 9 stamps: 0.9 s
  EXPECT_EQ(three->colorfulIndex(), 0);
  EXPECT_NEAR(three->colorfulTime(), 0.9f, 1e-4);
  EXPECT_NEAR(three->penColor().r, 1.f, 1e-6);  // gliding towards red, which it is
  three->Drawing(Screen(22, 16));  // two more stamps pass one second
  EXPECT_EQ(three->colorfulIndex(), 1);
  EXPECT_LT(three->colorfulTime(), 0.2f);
  three->Drawing(Screen(24, 16));
  EXPECT_GT(three->penColor().g, 0.f);  // gliding towards green now
  three->set_PenColors({Color::blue, Color::red});
  EXPECT_EQ(three->colorfulIndex(), 0);
}

TEST_F(LinePaintersTest, GoldenEraserErasesToTransparent) {
  auto* p = Brush<EraserPainter>(32, SoftBrush(8), {Color::white});
  p->set_DrawLerpDamp(0.25f);
  p->set_DrawParticle(true);
  Stroke(*p, {{4, 16}, {28, 16}, {28, 30}});
  Tap(*p, 8, 6);
  ExpectGolden("eraser_stroke", *p->Rt());
  // The canvas keeps its colour and loses alpha: the middle of the stroke is
  // fully transparent, the brush's soft edge partly, the rest untouched.
  EXPECT_EQ(At(*p->Rt(), 16, 16).a, 0);
  EXPECT_LT(At(*p->Rt(), 8, 6).a, 16);  // one stamp: the brush's alpha there is 247
  const std::uint8_t edge = At(*p->Rt(), 16, 19).a;
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  EXPECT_EQ(At(*p->Rt(), 16, 28), kWhite);
  EXPECT_FLOAT_EQ(p->penMat()->GetFloat("_FactorA"), 0);
  // The mask pen marks the particle mask; the pen itself would not.
  EXPECT_EQ(At(*p->PMRt(), 16, 16), kRed);
  EXPECT_EQ(At(*p->PMRt(), 16, 28), kBlack);
}

TEST_F(LinePaintersTest, SimpleColourTapsCycleThePalette) {
  auto* line = Brush<SimpleColorLinePainter>(32, Square(4), {Color::red, Color::green});
  auto* spray = Brush<SimpleColorSprayPainter>(32, Square(4), {Color::red, Color::green});
  for (TexturePainter* p : std::vector<TexturePainter*>{line, spray}) {
    Tap(*p, 4, 4);
    Tap(*p, 60, 60);  // off the canvas: the colour does not advance
    Tap(*p, 12, 4);
    Tap(*p, 20, 4);
    EXPECT_EQ(At(*p->Rt(), 4, 4), kRed);
    EXPECT_EQ(At(*p->Rt(), 12, 4), kGreen);
    EXPECT_EQ(At(*p->Rt(), 20, 4), kRed);
    // Strokes keep the last tap's colour: no glide.
    Step(1, 0.5f);
    Stroke(*p, {{4, 20}, {28, 20}, {28, 28}});
    EXPECT_EQ(At(*p->Rt(), 28, 20), kRed);
    EXPECT_EQ(p->penColor(), Color::red);
  }
}

TEST_F(LinePaintersTest, SprayStampsAtTheFingerAndMasksAPlaceOnce) {
  auto* p = Brush<SprayPainter>(32, SoftBrush(6), {Color::blue});
  p->set_DrawParticle(true);
  p->Drawing(Screen(10, 10));
  p->Drawing(Screen(10, 10));  // held still: a stamp at the finger
  const Color32 once = At(*p->Rt(), 11, 10);
  const Color32 maskOnce = At(*p->PMRt(), 11, 10);
  EXPECT_NE(once, kWhite);
  EXPECT_NE(maskOnce, kBlack);
  p->Drawing(Screen(10, 10));
  EXPECT_NE(At(*p->Rt(), 11, 10), once) << "the canvas gets another stamp";
  EXPECT_EQ(At(*p->PMRt(), 11, 10), maskOnce) << "the mask got that place once";
  p->Drawing(Screen(20, 10));
  EXPECT_NE(At(*p->Rt(), 21, 10), kWhite);
  EXPECT_EQ(At(*p->Rt(), 15, 10), kWhite) << "no stamps between moves";
}

TEST_F(LinePaintersTest, GoldenThreeLines) {
  auto* p = Brush<MoreLinePainter>(64, Square(2), {Color::red, Color::green, Color::blue});
  p->set_DrawLerpDamp(1);
  Tap(*p, 8, 32);
  p->Drawing(Screen(8, 32));
  p->Drawing(Screen(16, 32));  // records the side points only
  for (const auto& c : Pixels(*p->Rt())) ASSERT_EQ(c, kWhite);
  ASSERT_EQ(p->sidePoints().size(), 3u);
  p->Drawing(Screen(40, 32));
  p->Drawing(Screen(56, 32));
  p->EndDraw();
  // Moving right: the finger's line in red, line 1 (green) 20 pixels below
  // it, line 2 (blue) 20 pixels above.
  EXPECT_EQ(At(*p->Rt(), 30, 32), kRed);
  EXPECT_EQ(At(*p->Rt(), 30, 52), kGreen);
  EXPECT_EQ(At(*p->Rt(), 30, 12), Color32(0, 0, 255, 255));
  EXPECT_EQ(At(*p->Rt(), 30, 22), kWhite);
  ExpectGolden("more_line", *p->Rt());
}

TEST_F(LinePaintersTest, ThreeLinesWithTwoColoursAndWithoutATap) {
  auto* p = Brush<MoreLinePainter>(64, Square(2), {Color::red, Color::green});
  p->set_DrawLerpDamp(1);
  Stroke(*p, {{8, 32}, {16, 32}, {40, 32}});
  EXPECT_EQ(At(*p->Rt(), 30, 52), kGreen);
  EXPECT_EQ(At(*p->Rt(), 30, 12), kRed) << "line 2 takes colour 0";
}

}  // namespace
}  // namespace painter_test
