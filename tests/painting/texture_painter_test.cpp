// The painter base, through the plain line brush: set-up, the screen to
// canvas mapping, taps, strokes and their spacing, the particle mask, the
// parameter clamps, and the failures that must stay quiet and harmless.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "painting/LinePainter.h"
#include "painting/PainterShaders.h"
#include "painter_support.h"

namespace painter_test {
namespace {

using SkeletonPainter::LinePainter;
using SkeletonPainter::TexturePainter;
using engine::Rect;
using engine::testing::LogCapture;

// The red and black also serve as the expected values of the particle mask: red where a stamp
// landed with DrawParticle on, black where nothing was marked or DrawParticle was off.
const Color32 kWhite{255, 255, 255, 255};
const Color32 kRed{255, 0, 0, 255};
const Color32 kBlack{0, 0, 0, 255};

class TexturePainterTest : public PainterTest {
 protected:
  // A 32 x 32 line painter with a 4 x 4 opaque square brush and a red pen.
  LinePainter* SquareLine(int size = 32) {
    // The test fixture keeps ownership through Make and the caller gets a plain pointer, which
    // dies with the game object. Several tests swap the brush or the spacing after this Init and
    // rely on the change taking effect for the next stamp.
    auto* p = Make<LinePainter>(size, size);
    p->set_PenTexs({Square(4)});
    p->set_PenColors({Color::red});
    p->Init();
    return p;
  }
  // Pixels of the colour canvas that are not white.
  int Painted(const TexturePainter& p) const {
    int n = 0;
    // The comparison is exact, so a half-blended pixel counts as painted just as a pure red one
    // does.
    for (const auto& c : Pixels(*p.Rt())) n += c == kWhite ? 0 : 1;
    return n;
  }
};

TEST_F(TexturePainterTest, InitMakesCanvasMaskQuadAndMaterials) {
  auto* p = Make<LinePainter>(48, 32);
  // The setting goes in before Init because Init builds the canvas material, where the light of
  // 0.5 is expected as _ParticleLight further down.
  p->set_ParticleSetting(std::make_shared<SkeletonPainter::SkelvaParticleSetting>());
  p->ParticleSetting()->pLight = 0.5f;
  p->Init();
  ASSERT_TRUE(p->inited());
  ASSERT_TRUE(p->Rt() && p->PMRt() && p->CanvasMat() && p->penMat());
  EXPECT_EQ(p->Rt()->width(), 48);
  EXPECT_EQ(p->Rt()->height(), 32);
  EXPECT_EQ(p->Rt()->filterMode(), engine::FilterMode::Point);
  EXPECT_EQ(p->PMRt()->filterMode(), engine::FilterMode::Bilinear);
  // A new canvas is cleared: canvas colour and the no-particle mask value.
  EXPECT_EQ(At(*p->Rt(), 5, 5), kWhite);
  EXPECT_EQ(At(*p->PMRt(), 5, 5), kBlack);
  const auto& canvas = *p->CanvasMat();
  EXPECT_EQ(canvas.shader(), SkeletonPainter::kCanvasParticleShader);
  EXPECT_EQ(canvas.mainTexture(), p->Rt());
  EXPECT_EQ(canvas.GetTexture("_ParticleMaskTex"), p->PMRt());
  EXPECT_FLOAT_EQ(canvas.GetFloat("_ParticleLight"), 0.5f);
  EXPECT_FLOAT_EQ(canvas.GetFloat("_Cutoff"), 0.02f);
  const auto& pen = *p->penMat();
  EXPECT_EQ(pen.shader(), SkeletonPainter::kDrawLineShader);
  EXPECT_FLOAT_EQ(pen.GetFloat("_BlendSrc"), 5);
  EXPECT_FLOAT_EQ(pen.GetFloat("_BlendDst"), 10);
  EXPECT_FLOAT_EQ(pen.GetFloat("_FactorA"), 1);
  EXPECT_FLOAT_EQ(pen.GetFloat("_CullMode"), 2);
  // The quad: W/100 x H/100 units, shown by the canvas material.
  auto* filter = p->GetComponent<engine::MeshFilter>();
  auto* renderer = p->GetComponent<engine::MeshRenderer>();
  ASSERT_TRUE(filter && renderer && filter->sharedMesh());
  // The quad is centred on its object, so a corner lies half the size away: 48 / 100 / 2 = 0.24
  // and 32 / 100 / 2 = 0.16. The two triangles below share the edge between corners 0 and 2.
  EXPECT_EQ(filter->sharedMesh()->vertices()[0], Vector3(0.24f, 0.16f, 0));
  EXPECT_EQ(filter->sharedMesh()->triangles(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(renderer->sharedMaterial(), p->CanvasMat());
}

TEST_F(TexturePainterTest, TexturesHandedInKeepTheirContentAndSecondInitDoesNothing) {
  auto* p = Make<LinePainter>(16, 16);
  // The texture has the size of the canvas and carries one red pixel. Init must adopt this very
  // object and leave the pixel alone, unlike a texture it makes itself, which it clears to the
  // canvas colour.
  auto rt = std::make_shared<engine::RenderTexture>(16, 16, 0);
  rt->pixelData()[0] = kRed;
  p->set_Rt(rt);
  p->Init();
  EXPECT_EQ(p->Rt(), rt);
  EXPECT_EQ(At(*rt, 0, 0), kRed);  // not cleared
  // Comparing the pointer shows that the second Init returned early: building the material again
  // would give a different object, and whoever held the first one would be left with a material no
  // longer shown.
  auto mat = p->CanvasMat();
  p->Init();
  EXPECT_EQ(p->CanvasMat(), mat);
}

TEST_F(TexturePainterTest, TapStampsTheBrushCentredOnTheFinger) {
  auto* p = SquareLine();
  Tap(*p, 10, 6);
  // The 4 x 4 brush covers columns 8 to 11 and rows 4 to 7 (top-down).
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The stamp reaches half the brush size to each side of the finger: 10 - 2 = 8 up to, but
      // not including, 10 + 2 = 12, and likewise 4 to 8 for the rows. Walking the whole canvas
      // also catches stray pixels outside the stamp.
      const bool inside = x >= 8 && x < 12 && y >= 4 && y < 8;
      ASSERT_EQ(At(*p->Rt(), x, y), inside ? kRed : kWhite) << x << "," << y;
      // Without DrawParticle the mask is stamped with the no-particle value.
      ASSERT_EQ(At(*p->PMRt(), x, y), kBlack) << x << "," << y;
    }
  EXPECT_EQ(p->penMat()->color(), Color::red);  // the mask draw restored it
}

TEST_F(TexturePainterTest, TapsOffTheCanvasOrPartlyOnIt) {
  struct Case {
    const char* what;
    float x, y;
    int painted;
  };
  // A whole stamp is 4 x 4 = 16 pixels. At x = 0.5 it spans -1.5 to 2.5, which leaves columns 0
  // and 1, so 2 x 4 = 8. A stamp centred at -1 would still reach column 0, and one at 32 would
  // reach columns 30 and 31, yet both paint nothing: a tap is judged by its own point and not by
  // the brush's rectangle. The valid range is 0 up to but excluding 1.
  const Case cases[] = {
      {"inside", 16, 16, 16},
      {"touching the left edge: half the stamp", 0.5f, 16, 8},
      {"texture coordinate below 0", -1, 16, 0},
      {"texture coordinate 1 is outside", 32, 16, 0},
      {"far away", 500, -300, 0},
  };
  for (const Case& c : cases) {
    auto* p = SquareLine();
    Tap(*p, c.x, c.y);
    EXPECT_EQ(Painted(*p), c.painted) << c.what;
    // Each case gets a fresh painter, so the painted counts don't add up from one case to the
    // next.
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(TexturePainterTest, StrokeSpacingAndTheFirstMoveOfAStroke) {
  auto* p = SquareLine();
  // Replacing the brush after Init also changes the spacing, because the spacing is the brush size
  // times DrawLerpDamp.
  p->set_PenTexs({Square(2)});
  p->set_DrawLerpDamp(4);  // a stamp every 2 x 4 = 8 pixels
  p->Drawing(Screen(4, 10));
  EXPECT_EQ(Painted(*p), 0) << "the first move only records the point";
  EXPECT_TRUE(p->isDrawing());
  // This move is 28 - 4 = 24 pixels long, so it is cut into steps at s = 0, 8 and 16. The step at
  // s = 24 falls on the end point and is left to the following move, which keeps a joint from
  // being stamped twice.
  p->Drawing(Screen(28, 10));
  // Stamps at x = 4, 12, 20 (s < 24); the move's end is stamped by the next move.
  std::vector<int> columns;
  for (int x = 0; x < 32; ++x)
    if (At(*p->Rt(), x, 10) == kRed) columns.push_back(x);
  // A 2-pixel stamp centred on x = 4 covers columns 3 and 4; those at 12 and 20 follow the same
  // pattern. Columns 27 and 28 stay white since the end point at 28 has not been stamped.
  EXPECT_EQ(columns, (std::vector<int>{3, 4, 11, 12, 19, 20}));
  // EndDraw forgets the previous point. Without that, the next move would be joined to the old
  // stroke by a line from (28, 10) to (28, 20).
  p->EndDraw();
  const auto before = Pixels(*p->Rt());
  p->Drawing(Screen(28, 20));
  EXPECT_EQ(Differences(before, Pixels(*p->Rt())), 0) << "the first move after EndDraw stamps nothing";
}

TEST_F(TexturePainterTest, ZeroLengthMoveDrawsNothingAndBecomesThePreviousPoint) {
  auto* p = SquareLine();
  p->Drawing(Screen(8, 8));
  // Two equal points give a move without length or direction, so there is nothing to step along.
  // It must leave no rectangles pending and no odd pixels behind.
  p->Drawing(Screen(8, 8));
  EXPECT_EQ(Painted(*p), 0);
  EXPECT_TRUE(p->pendingRects().empty());
  EXPECT_NEAR(p->prevMousePosition().x, 8, 1e-3);
  // The stroke is still open with (8, 8) as its previous point, so this 4-pixel move draws
  // straight away. Had the zero-length move ended the stroke, this one would only record its point
  // and paint nothing.
  p->Drawing(Screen(12, 8));
  EXPECT_GT(Painted(*p), 0);
  // Checking for pure white or pure red catches stamps drawn at a broken position or with a broken
  // colour, which a simple count would miss.
  for (const auto& c : Pixels(*p->Rt())) ASSERT_TRUE(c == kWhite || c == kRed);
}

// Counts the stamps that pass the canvas test.
class CountingLine : public LinePainter {
 public:
  // The override counts and then forwards to the line painter, so the material is still set up for
  // the stamp and the picture stays the same as without counting.
  void UpdateDrawingSate(engine::Material* mat, const Rect& rect) override {
    ++stamps;
    LinePainter::UpdateDrawingSate(mat, rect);
  }
  int stamps = 0;
};

TEST_F(TexturePainterTest, StampsOutsideTheCanvasAreSkippedUnlessDrawOutside) {
  for (bool outside : {false, true}) {
    auto* p = Make<CountingLine>(32, 32);
    p->set_PenTexs({Square(4)});
    p->set_PenColors({Color::red});
    p->set_DrawLerpDamp(1);  // a stamp every 4 pixels
    p->Init();
    // From 20 pixels left of the canvas to x = 8: stamps at -20, -16, ..., 4;
    // those centred at -4 or less miss the canvas.
    p->Drawing(Screen(-20, 10), nullptr, outside);
    p->Drawing(Screen(8, 10), nullptr, outside);
    // The move is 28 pixels long with a step of 4, which gives s = 0, 4, ..., 24, or 7 stamps; the
    // end at 8 is left out. Those centred at 0 and 4 overlap the canvas, hence 2. Unlike a tap, a
    // stroke may begin off the canvas and is judged stamp by stamp.
    EXPECT_EQ(p->stamps, outside ? 7 : 2) << outside;
    // Column 1 belongs to the stamp centred at 0, which spans -2 to 2. It must appear in both
    // modes, so skipping the outside stamps may not lose one that is partly visible.
    EXPECT_EQ(At(*p->Rt(), 1, 10), kRed);
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(TexturePainterTest, ParticleMaskMarksStampsWithDrawParticle) {
  auto* p = SquareLine();
  p->set_DrawParticle(true);
  p->set_DrawLerpDamp(1);
  Tap(*p, 4, 4);
  // With a brush of 4 and a damp of 1 the stamps fall at x = 8, 12 and 16. The last one spans 14
  // to 18, which leaves x = 20 unmarked in the mask.
  Stroke(*p, {{8, 20}, {20, 20}});
  EXPECT_EQ(At(*p->PMRt(), 4, 4), kRed);
  EXPECT_EQ(At(*p->PMRt(), 12, 20), kRed);
  EXPECT_EQ(At(*p->PMRt(), 20, 20), kBlack);  // the end of the stroke is never stamped
  EXPECT_EQ(At(*p->PMRt(), 28, 28), kBlack);
  // The mask and the colour canvas are drawn with the same pen material, so the mask's colour must
  // not remain on it, or the next stamp would take that colour.
  EXPECT_EQ(p->penMat()->color(), Color::red);
}

// The mask marks where a stamp lands whatever the brush's colour: a blue
// picture or a dark line brush marks it as a white brush would.
TEST_F(TexturePainterTest, ColouredBrushesMarkTheParticleMaskWithItsOwnColour) {
  engine::DestroyImmediate(Make<LinePainter>(32, 32)->gameObject());  // keeps the camera
  const Color32 kBlue{0, 0, 255, 255}, kDark{20, 20, 30, 255};
  // The loop walks the enum by value from Line to DottedImageLine, so the painter types between
  // those two are covered without being named. A type placed outside that span would not be tested
  // here.
  for (int t = static_cast<int>(SkeletonPainter::PaintTypes::Line);
       t <= static_cast<int>(SkeletonPainter::PaintTypes::DottedImageLine); ++t) {
    const auto type = static_cast<SkeletonPainter::PaintTypes>(t);
    if (type == SkeletonPainter::PaintTypes::Bucket || type == SkeletonPainter::PaintTypes::MoreLine)
      continue;  // the bucket fills with a white texture; a multi-line tap stamps nothing
    SCOPED_TRACE(t);
    auto* go = engine::GameObject::Create("Painter");
    TexturePainter* p = SkeletonPainter::AddPainter(go, type);
    ASSERT_NE(p, nullptr);
    // AddPainter takes no size, so the canvas size is set by hand, and before Init, which makes
    // the textures from it.
    p->set_CanvasSize({32, 32});
    // Brush 0 a dark line brush, the others blue pictures.
    p->set_PenTexs({Square(4, kDark), Square(4, kBlue), Square(4, kBlue)});
    p->set_PenColors({Color::blue});
    p->set_SourceTex(Square(4, kBlue));
    p->Init();
    p->set_DrawParticle(true);
    Tap(*p, 8, 8);
    // The comparison asks for pure red. If the brush's own colour were multiplied into the mask, a
    // blue picture would leave black and the dark brush a faint red.
    EXPECT_EQ(At(*p->PMRt(), 8, 8), kRed) << "with particles";
    p->set_DrawParticle(false);
    Tap(*p, 24, 8);
    EXPECT_EQ(At(*p->PMRt(), 24, 8), kBlack) << "without particles";
    if (type == SkeletonPainter::PaintTypes::Line) {
      p->set_DrawParticle(true);
      // A damp of 0.5 with a 4-pixel brush puts a stamp every 2 pixels, at 4, 6, 8 and so on.
      // Neighbours overlap, and x = 16 is the centre of one of them, so the mask must stay pure
      // red under repeated stamping too.
      p->set_DrawLerpDamp(0.5f);
      Stroke(*p, {{4, 24}, {28, 24}});
      EXPECT_EQ(At(*p->PMRt(), 16, 24), kRed) << "a dark stroke";
    }
    engine::DestroyImmediate(go);
  }
}

TEST_F(TexturePainterTest, ClearCanvasUsesCanvasColourAndBlackMask) {
  auto* p = SquareLine(16);
  p->set_DrawParticle(true);
  Tap(*p, 8, 8);
  // The new colour reaches the canvas material at once, while the pixels in the texture take it at
  // the next ClearCanvas.
  p->set_CanvasColor(Color::blue);
  EXPECT_EQ(p->CanvasMat()->color(), Color::blue);
  p->ClearCanvas();
  for (const auto& c : Pixels(*p->Rt())) ASSERT_EQ(c, Color32(0, 0, 255, 255));
  for (const auto& c : Pixels(*p->PMRt())) ASSERT_EQ(c, kBlack);
  // Clearing has to leave no render target active; one left behind would catch whatever is drawn
  // next.
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);
}

TEST_F(TexturePainterTest, ParameterClampsAndResets) {
  struct Case {
    float in, scale, damp;
    bool warned;
  };
  // The scale is held between 0.01 and 5, the damp between 0.01 and 100. An input of 1000 is cut
  // to 5 and 100 in silence, while 0 and -3 are raised to 0.01 with a warning, since a size or a
  // spacing of zero or less makes no sense.
  const Case cases[] = {
      {10, 5, 10, false}, {0, 0.01f, 0.01f, true}, {-3, 0.01f, 0.01f, true}, {1000, 5, 100, false},
      {0.5f, 0.5f, 0.5f, false},
  };
  for (const Case& c : cases) {
    auto* p = Make<LinePainter>(16, 16);
    LogCapture log;
    p->set_BrushScale(c.in);
    p->set_DrawLerpDamp(c.in);
    EXPECT_FLOAT_EQ(p->BrushScale(), c.scale) << c.in;
    EXPECT_FLOAT_EQ(p->DrawLerpDamp(), c.damp) << c.in;
    EXPECT_EQ(log.Count(engine::LogType::Warning) > 0, c.warned) << c.in;
    engine::DestroyImmediate(p->gameObject());
  }
  auto* p = Make<LinePainter>(16, 16);
  p->set_BrushScale(2);
  // NaN compares false with both bounds, so a clamp made of plain comparisons would let it
  // through. The setter must refuse it and keep the earlier 2.
  p->set_BrushScale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(p->BrushScale(), 2);
  // A new list selects its first entry, for brushes as for colours, and an empty colour list falls
  // back to white. That keeps the current index and colour valid whatever list came before.
  p->set_PenTexs({Square(2), Square(3)});
  EXPECT_EQ(p->penTexIndex(), 0);
  p->set_PenColors({});
  EXPECT_EQ(p->penColor(), Color::white);
  p->set_PenColors({Color::green, Color::red});
  EXPECT_EQ(p->penColor(), Color::green);
}

TEST_F(TexturePainterTest, CanvasSizeAfterInitChangesTheMappingNotTheTextures) {
  auto* p = SquareLine();
  p->set_CanvasSize({64, 64});
  EXPECT_EQ(p->Rt()->width(), 32);
  // Screen point (16, 16 from the top) of a 32-pixel screen is the quad's
  // centre: canvas point (32, 32) of the 64-pixel canvas, drawn under the
  // 64-pixel matrix into the 32-pixel texture at (16, 16), half size.
  Tap(*p, 16, 16);
  EXPECT_EQ(At(*p->Rt(), 16, 16), kRed);
  // Half size turns the 4 x 4 brush into 2 x 2 texture pixels around (16, 16), which are columns
  // and rows 15 and 16; 17 lies just outside.
  EXPECT_EQ(At(*p->Rt(), 17, 17), kWhite);
  EXPECT_EQ(At(*p->Rt(), 15, 15), kRed);
}

TEST_F(TexturePainterTest, IntersectNeedsSharedArea) {
  const Rect a{0, 0, 4, 4};
  struct Case {
    Rect b;
    bool hit;
  };
  // Edges that merely touch don't count: a ends at x = 4, exactly where the second case begins. An
  // overlap of one unit at (3, 3) is enough, and it makes no difference which rectangle contains
  // the other.
  const Case cases[] = {
      {{3, 3, 4, 4}, true}, {{4, 0, 4, 4}, false}, {{0, 4, 4, 4}, false}, {{-4, -4, 4, 4}, false},
      {{1, 1, 1, 1}, true}, {{-1, -1, 10, 10}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(TexturePainter::Intersect(a, c.b), c.hit) << c.b.x << "," << c.b.y;
}

TEST_F(TexturePainterTest, SpriteHitPointFollowsTheObject) {
  auto* p = Make<LinePainter>(200, 100);
  p->transform()->set_position({1, 0, 0});
  // A 200 x 100 canvas is a quad of 2 x 1 units. Relative to the object at x = 1 the point is
  // (0.5, -0.25), which gives 0.5 / 2 + 0.5 = 0.75 and -0.25 / 1 + 0.5 = 0.25. The mapping needs
  // the canvas size and the transform but no Init.
  const engine::Vector2 uv = p->SpriteHitPoint2UV({1.5f, -0.25f, 0});
  EXPECT_NEAR(uv.x, 0.75f, 1e-5);
  EXPECT_NEAR(uv.y, 0.25f, 1e-5);
}

// ---------------------------------------------------------------- failures

TEST_F(TexturePainterTest, MissingOrEmptyBrushLogsOnceAndDrawsNothing) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<engine::Texture>> brushes;
  };
  const Case cases[] = {
      {"no brushes", {}},
      {"a null brush", {nullptr}},
      {"a brush without pixels", {std::make_shared<engine::Texture2D>(0, 0)}},
  };
  for (const Case& c : cases) {
    auto* p = SquareLine();
    // The bad list replaces a working brush after Init, so the failure is met while drawing and
    // not during set-up.
    p->set_PenTexs(c.brushes);
    LogCapture log;
    Tap(*p, 16, 16);
    Stroke(*p, {{4, 4}, {20, 20}, {28, 4}});
    EXPECT_EQ(Painted(*p), 0) << c.what;
    // The tap and the stroke try the brush several times, but the warning comes once per painter;
    // otherwise a held finger would flood the log.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 1) << c.what;
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(TexturePainterTest, UnregisteredPenShaderFailsCleanly) {
  auto* p = Make<LinePainter>(16, 16);
  p->set_PenTexs({Square(4)});
  // The shader is removed before Init because that is where the pen material looks it up. The
  // canvas must still be made and cleared, so that it shows plain white and the drawing calls
  // below do nothing.
  ASSERT_TRUE(engine::ShaderRegistry::Unregister(SkeletonPainter::kDrawLineShader));
  LogCapture log;
  p->Init();
  EXPECT_TRUE(log.Contains("\"Painter/Draw Line Shader\" is not registered"));
  Tap(*p, 8, 8);
  Stroke(*p, {{2, 2}, {14, 14}});
  for (const auto& c : Pixels(*p->Rt())) ASSERT_EQ(c, kWhite);
  // The registry is reached through static calls and shared between tests, so the pen shader is
  // registered again for those that follow.
  SkeletonPainter::RegisterPainterShaders();
}

TEST_F(TexturePainterTest, BeforeInitOrWithoutACameraNothingHappens) {
  auto* p = Make<LinePainter>(16, 16);
  p->set_PenTexs({Square(4)});
  LogCapture log;
  Tap(*p, 8, 8);
  Stroke(*p, {{2, 2}, {14, 14}});
  p->ClearCanvas();
  EXPECT_FALSE(p->Rt());
  // The tap, the stroke and the clear all came before Init, and together they leave a single
  // warning.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
  p->Init();
  engine::DestroyImmediate(engine::Camera::main()->gameObject());
  // Clearing the log makes sure that the message found next comes from the tap without a camera
  // and not from the calls before Init.
  log.Clear();
  Tap(*p, 8, 8);
  EXPECT_TRUE(log.Contains("no main camera"));
  for (const auto& c : Pixels(*p->Rt())) ASSERT_EQ(c, kWhite);
}

TEST_F(TexturePainterTest, BadCanvasSizeIsRefused) {
  for (engine::Vector2 size : {engine::Vector2(0, 16), engine::Vector2(16, -1), engine::Vector2(9000, 16)}) {
    auto* p = Make<LinePainter>(16, 16);
    p->set_CanvasSize(size);
    // The capture starts after the size is set, so the one error counted here is logged by Init.
    // The setter accepts a zero, negative or oversized value, and Init refuses to build textures
    // from it.
    LogCapture log;
    p->Init();
    EXPECT_FALSE(p->inited());
    EXPECT_EQ(log.Count(engine::LogType::Error), 1);
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(TexturePainterTest, AutoInitOnStart) {
  auto* p = Make<LinePainter>(16, 16);
  p->set_IsAutoInit(true);
  EXPECT_FALSE(p->inited());
  // Setting the flag does not initialise by itself; Init runs when the engine takes its first step
  // with the component.
  Step();
  EXPECT_TRUE(p->inited());
}

}  // namespace
}  // namespace painter_test
