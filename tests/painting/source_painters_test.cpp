// The source-texture brushes: the bucket in its three forms, the glitter
// line and the scribble.
#include <gtest/gtest.h>

#include <random>

#include "engine/render/Shader.h"
#include "painting/BucketPainter.h"
#include "painting/GlitterLinePainter.h"
#include "painting/PainterShaders.h"
#include "painter_support.h"

namespace painter_test {
namespace {

using namespace SkeletonPainter;
using engine::Vector4;

const Color32 kWhite{255, 255, 255, 255};
// In the masks of these tests red marks painted pixels and black unmarked ones, so kRed and kBlack
// serve as expected mask values as well.
const Color32 kRed{255, 0, 0, 255};
const Color32 kBlack{0, 0, 0, 255};
const Color32 kYellow{255, 220, 0, 255};
const Color32 kPurple{120, 0, 160, 255};

class SourcePaintersTest : public PainterTest {};

// A source larger than the canvas gets the scribble shader and a smaller one is tiled. Setting the
// source before or after Init must end in the same pen state, which is read after a tap.
TEST_F(SourcePaintersTest, BucketChoosesItsFormFromTheSourceSize) {
  struct Case {
    const char* what;
    int w, h;
    bool beforeInit;
    const char* shader;
    // Canvas size over source size: 512 / 1024 = 0.5 across and 512 / 512 = 1 up.
    Vector4 sourceTexSize;  // scribble form; zero when not set
    // How often the source repeats over the canvas: 512 / 128 = 4 when tiled, 1 in the scribble
    // form.
    float tileX, tileY;
  };
  const Case cases[] = {
      {"larger, set before Init", 1024, 512, true, kScribbleShader, {0.5f, 1, 0, 0}, 1, 1},
      {"larger, set after Init", 1024, 512, false, kScribbleShader, {0.5f, 1, 0, 0}, 1, 1},
      {"smaller: tiled", 128, 128, true, kDrawGlitterLineShader, {0, 0, 0, 0}, 4, 4},
      {"smaller, after Init", 128, 128, false, kDrawGlitterLineShader, {0, 0, 0, 0}, 4, 4},
  };
  for (const Case& c : cases) {
    auto* p = Make<BucketPainter>(512, 512);
    // One flat colour, so stretching and tiling give the same canvas and a single pixel check
    // serves both forms.
    auto source = MakeTexture(c.w, c.h, std::vector<Color32>(static_cast<std::size_t>(c.w * c.h), kYellow));
    if (c.beforeInit) p->set_SourceTex(source);
    p->Init();
    if (!c.beforeInit) p->set_SourceTex(source);
    Tap(*p, 10, 10);
    const auto& pen = *p->penMat();
    EXPECT_EQ(pen.shader(), c.shader) << c.what;
    EXPECT_EQ(pen.GetVector("_SourceTexSize"), c.sourceTexSize) << c.what;
    EXPECT_FLOAT_EQ(pen.GetFloat("_TileX"), c.tileX) << c.what;
    EXPECT_FLOAT_EQ(pen.GetFloat("_TileY"), c.tileY) << c.what;
    EXPECT_FLOAT_EQ(pen.GetFloat("_FactorA"), 1) << c.what;
    // Either way the whole canvas is the source's yellow.
    for (const auto& px : Pixels(*p->Rt())) ASSERT_EQ(px, kYellow) << c.what;
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(SourcePaintersTest, BucketWithoutSourceFillsWithThePenColourAndMarksTheMask) {
  for (bool particle : {true, false}) {
    auto* p = Make<BucketPainter>(16, 16);
    p->set_PenColors({Color::blue});
    p->set_DrawParticle(particle);
    p->Init();
    EXPECT_EQ(p->penMat()->shader(), kDrawLineShader);
    // The point lies far outside the 16 x 16 canvas and no ClickDraw comes first: one Drawing call
    // has to fill everything.
    p->Drawing(Screen(500, 500));  // the position plays no part
    for (const auto& c : Pixels(*p->Rt())) ASSERT_EQ(c, Color32(0, 0, 255, 255));
    // DrawParticle decides the mask alone; the canvas above is filled with blue either way.
    for (const auto& c : Pixels(*p->PMRt())) ASSERT_EQ(c, particle ? kRed : kBlack);
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(SourcePaintersTest, GoldenBucketForms) {
  auto* tiled = Make<BucketPainter>(32, 32);
  // An 8-pixel source on a 32-pixel canvas repeats 32 / 8 = 4 times each way.
  tiled->set_SourceTex(Checker(8, 2, kYellow, kPurple));
  tiled->set_DrawParticle(true);
  tiled->Init();
  Tap(*tiled, 1, 1);
  ExpectGolden("bucket_tiled", *tiled->Rt());
  for (const auto& c : Pixels(*tiled->PMRt())) ASSERT_EQ(c, kRed);
  auto* laid = Make<BucketPainter>(32, 32);
  laid->set_SourceTex(Checker(64, 8, kYellow, kPurple));  // larger: the middle half shows
  laid->Init();
  Tap(*laid, 1, 1);
  ExpectGolden("bucket_scribble", *laid->Rt());
}

// A canvas wider than the caches, of a size no tile or vector divides: the
// tiled fill repeats the tinted tile exactly on every pixel, and the mask is
// marked to its last pixel.
TEST_F(SourcePaintersTest, BucketOnALargeCanvasRepeatsTheTintedTileEverywhere) {
  // A fixed seed keeps the tile the same from run to run. Random colours make a tile shifted by
  // even one pixel show up, which a regular pattern could hide.
  std::mt19937 rng(5);
  std::vector<Color32> tile(16 * 16);
  for (auto& c : tile)
    c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), 255};
  const Color pen(0.9f, 0.2f, 0.4f, 1.f);
  std::vector<Color32> tinted = tile;
  // The expected colours come from tinting the tile once, before any repeat. The fill has to match
  // that to the last bit on every pixel.
  engine::Tint(tinted.data(), static_cast<int>(tinted.size()), Color32(pen));
  // Neither side is a multiple of 16: 1030 = 64 * 16 + 6 and 101 = 6 * 16 + 5, so the last tile is
  // cut off on both axes. Pixel 1029 must show tile column 1029 % 16 = 5.
  for (const int side : {1030, 101}) {
    auto* p = Make<BucketPainter>(side, side);
    p->set_PenColors({pen});
    // Bilinear filtering blends neighbours unless a sample falls on a pixel centre. The exact
    // comparison therefore also checks the tile scale, here a fraction: 1030 / 16 = 64.375
    // repeats.
    p->set_SourceTex(MakeTexture(16, 16, tile, engine::FilterMode::Bilinear));
    p->set_DrawParticle(true);
    p->Init();
    Tap(*p, 1, 1);
    const auto canvas = Pixels(*p->Rt());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        ASSERT_EQ(canvas[static_cast<std::size_t>(y * side + x)], tinted[static_cast<std::size_t>((y % 16) * 16 + x % 16)])
            << side << ": pixel " << x << ", " << y;
    for (const auto& c : Pixels(*p->PMRt())) ASSERT_EQ(c, kRed) << side;
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(SourcePaintersTest, CanvasStateFollowsTheObjectsHeight) {
  auto* p = Make<BucketPainter>(512, 512);
  p->transform()->set_localPosition({0, 0.5f, 0});
  p->set_SourceTex(Square(128, kYellow));
  p->Init();
  // Called directly, without a tap, so the vectors below are what this call leaves on the pen.
  p->BucketGlitter();
  // x is minus half the width, -256. y is half the height, 256, plus 100 for an object raised by
  // 0.5. The rectangle below does not move with the object.
  EXPECT_EQ(p->penMat()->GetVector("_Canvas"), Vector4(-256, 356, 512, 512));
  EXPECT_EQ(p->penMat()->GetVector("_Rect"), Vector4(0, 0, 512, 512));
}

TEST_F(SourcePaintersTest, GoldenGlitterLine) {
  auto* p = Make<GlitterLinePainter>(48, 48);
  p->set_PenTexs({SoftBrush(10)});
  p->set_SourceTex(Checker(6, 3, kYellow, kPurple));
  p->set_DrawLerpDamp(0.2f);
  p->set_DrawParticle(true);
  p->Init();
  // The stroke leaves the left side open, and the tap then puts a separate dab in the middle.
  Stroke(*p, {{6, 8}, {40, 8}, {40, 40}, {8, 40}});
  Tap(*p, 22, 24);
  ExpectGolden("glitter_line", *p->Rt());
  ExpectGolden("glitter_line_mask", *p->PMRt());
  const auto& pen = *p->penMat();
  // Canvas over source: 48 / 6 = 8 repeats.
  EXPECT_FLOAT_EQ(pen.GetFloat("_TileX"), 8);
  // The source texture goes in _BrushTex, and a white pen colour leaves its yellow and purple
  // untinted.
  EXPECT_EQ(pen.GetTexture("_BrushTex"), p->SourceTex());
  EXPECT_EQ(pen.color(), Color::white);
  // The tiles sit on the canvas grid: the 3-pixel cells repeat every 6 pixels.
  EXPECT_EQ(At(*p->Rt(), 19, 8), At(*p->Rt(), 25, 8));
  // Columns 19 and 25 both fall on source column 1 (19 % 6 and 25 % 6), while 22 % 6 = 4 lies in
  // the other cell.
  EXPECT_NE(At(*p->Rt(), 19, 8), At(*p->Rt(), 22, 8));
}

TEST_F(SourcePaintersTest, GlitterWithoutSourceDrawsAWhiteLine) {
  auto* p = Make<GlitterLinePainter>(16, 16);
  p->set_PenTexs({Square(2)});
  // A black canvas makes the white line visible; the second check reads a pixel six rows below the
  // line, which must stay black.
  p->set_CanvasColor(Color::black);
  p->Init();
  Stroke(*p, {{2, 8}, {14, 8}, {14, 9}});
  EXPECT_EQ(At(*p->Rt(), 8, 8), kWhite);
  EXPECT_EQ(At(*p->Rt(), 8, 2), kBlack);
}

TEST_F(SourcePaintersTest, GoldenScribbleRevealsTheSource) {
  auto* p = Make<ScribblePainter>(32, 32);
  p->set_PenTexs({SoftBrush(8)});
  p->set_SourceTex(Checker(64, 8, kYellow, kPurple));
  p->set_DrawLerpDamp(0.25f);
  p->Init();
  // The canvas is half the source each way: 32 / 64 = 0.5.
  EXPECT_EQ(p->penMat()->GetVector("_SourceTexSize"), Vector4(0.5f, 0.5f, 0, 0));
  // Init already binds the canvas itself as the pen's _MainTex, before anything is drawn.
  EXPECT_EQ(p->penMat()->GetTexture("_MainTex"), p->Rt());
  Tap(*p, 6, 6);
  Stroke(*p, {{4, 24}, {28, 24}, {28, 10}});
  ExpectGolden("scribble", *p->Rt());
  // The source's middle half covers the canvas: 4-pixel cells on the canvas.
  EXPECT_EQ(At(*p->Rt(), 13, 24), kYellow);
  EXPECT_EQ(At(*p->Rt(), 17, 24), kPurple);
}

TEST_F(SourcePaintersTest, ScribbleWithoutSourcePaintsTheCanvasColour) {
  auto* p = Make<ScribblePainter>(16, 16);
  p->set_PenTexs({Square(2)});
  // Red must not appear: without a source the scribble ignores the pen colour.
  p->set_PenColors({Color::red});
  p->set_CanvasColor(Color::green);
  p->Init();
  p->set_CanvasColor(Color::blue);  // the pen keeps the colour it was made with
  Stroke(*p, {{2, 8}, {14, 8}, {14, 9}});
  // Green is the canvas colour at Init. Blue here would mean the pen follows later changes, red
  // that it uses the pen colour.
  EXPECT_EQ(At(*p->Rt(), 8, 8), Color32(0, 255, 0, 255));
}

}  // namespace
}  // namespace painter_test
