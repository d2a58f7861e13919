// The picture brushes: image lines (pictures beside a line, by side rule),
// the dotted image line and the image sequence.
#include <gtest/gtest.h>

#include <set>

#include "painting/ImageLinePainter.h"
#include "painter_support.h"

namespace painter_test {
namespace {

using namespace SkeletonPainter;
using engine::Vector2;

const Color32 kWhite{255, 255, 255, 255};
const Color32 kBlack{0, 0, 0, 255};
const Color32 kPictures[] = {{255, 0, 0, 255}, {0, 160, 0, 255}, {0, 0, 255, 255}, {255, 160, 0, 255}};

// Records where pictures go and which entry they use.
template <typename Base>
class Recording : public Base {
 public:
  engine::Vector2 CalcImagePos(const Vector3& mousePos, const Vector3& prevPos, int imageIndex, float imageW,
                               float imageH, float curSubtense) override {
    const Vector2 at = Base::CalcImagePos(mousePos, prevPos, imageIndex, imageW, imageH, curSubtense);
    placed.push_back(at);
    indices.push_back(imageIndex);
    return at;
  }
  std::vector<Vector2> placed;
  std::vector<int> indices;
};

class ImagePaintersTest : public PainterTest {
 protected:
  // Brush 0: a 2 x 2 black line; pictures 1 to n: 2 x 2 squares of distinct
  // colours (6 x 6 on the canvas at three times the brush scale).
  template <typename P>
  P* Images(int size, int pictures, bool withLine = true) {
    auto* p = Make<P>(size, size);
    std::vector<std::shared_ptr<engine::Texture>> brushes;
    if (withLine) brushes.push_back(Square(2, kBlack));
    for (int i = 0; i < pictures; ++i) brushes.push_back(Square(2, kPictures[i]));
    p->set_PenTexs(brushes);
    p->set_PenColors({Color::white});
    p->set_DrawLerpDamp(1);
    p->Init();
    return p;
  }
};

TEST_F(ImagePaintersTest, GoldenImageLine) {
  auto* p = Images<ImageLinePainter>(64, 3);
  p->set_ChangeRate(12);
  p->set_Discrete({1, 3});
  Stroke(*p, {{4, 50}, {12, 42}, {20, 34}, {28, 26}, {36, 18}, {44, 18}, {52, 18}, {60, 18}});
  ExpectGolden("image_line", *p->Rt());
}

TEST_F(ImagePaintersTest, ChangeRateSpacesThePictures) {
  struct Case {
    float changeRate, move;
    std::vector<float> dragLengths;  // after each move with length
    std::vector<bool> placed;
  };
  const Case cases[] = {
      // The value when created: after the first picture the length is 1, so every move places one.
      {1, 5, {1, 1, 1}, {true, true, true}},
      // 30-pixel moves against 100: 30, 60, 90, then the fourth places (1), and again every fourth.
      {100, 30, {30, 60, 90, 1, 31, 61, 91, 1}, {false, false, false, true, false, false, false, true}},
  };
  for (const Case& c : cases) {
    auto* p = Images<Recording<ImageLinePainter>>(256, 3);
    p->set_ChangeRate(c.changeRate);
    p->Drawing(Screen(4, 32));
    float x = 4;
    for (std::size_t i = 0; i < c.dragLengths.size(); ++i) {
      const std::size_t before = p->placed.size();
      x += c.move;
      p->Drawing(Screen(x, 32));
      EXPECT_NEAR(p->dragLengthValue(), c.dragLengths[i], 1e-2) << c.changeRate << " move " << i;
      EXPECT_EQ(p->placed.size() > before, c.placed[i]) << c.changeRate << " move " << i;
    }
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(ImagePaintersTest, PicturesGoWhereTheirSideRuleSays) {
  // A move to the right along a horizontal line (dx 10, dy 0): every rule
  // puts the picture straight above or below the finger, at k = 3 (half the
  // 6-pixel picture) + Discrete (2) = 5 pixels.
  struct Case {
    const char* what;
    std::function<std::pair<std::vector<Vector2>*, TexturePainter*>()> make;
    std::set<float> ys;  // possible picture heights, finger at y 32
  };
  auto make = [&](auto* p) {
    p->set_Discrete({2, 2});
    return std::make_pair(&p->placed, static_cast<TexturePainter*>(p));
  };
  const Case cases[] = {
      {"up and right", [&] { return make(Images<Recording<URImageLinePainter>>(64, 3)); }, {27}},
      {"down and left", [&] { return make(Images<Recording<DLImageLinePainter>>(64, 3)); }, {37}},
      {"random side", [&] { return make(Images<Recording<ImageLinePainter>>(64, 3)); }, {27, 37}},
      {"by index", [&] { return make(Images<Recording<RelatedImageLinePainter>>(64, 3)); }, {27, 37}},
      {"dotted: Discrete only", [&] { return make(Images<Recording<DottedImageLinePainter>>(64, 3)); }, {30, 34}},
  };
  for (const Case& c : cases) {
    auto [placed, p] = c.make();
    p->Drawing(Screen(4, 32));
    for (int i = 1; i <= 5; ++i) p->Drawing(Screen(4 + 10.f * i, 32));
    ASSERT_EQ(placed->size(), 5u) << c.what;
    for (std::size_t i = 0; i < placed->size(); ++i) {
      EXPECT_NEAR((*placed)[i].x, 14 + 10.f * i, 1e-3) << c.what;
      EXPECT_EQ(c.ys.count(std::round((*placed)[i].y)), 1u) << c.what << " y " << (*placed)[i].y;
    }
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(ImagePaintersTest, RelatedSideFollowsTheIndexAndPicturesNeverRepeat) {
  auto* p = Images<Recording<RelatedImageLinePainter>>(64, 3);
  p->set_Discrete({2, 2});
  p->Drawing(Screen(4, 32));
  for (int i = 1; i <= 5; ++i) p->Drawing(Screen(4 + 10.f * i, 32));
  for (std::size_t i = 0; i < p->indices.size(); ++i) {
    // Even index: (-1)^(i+1) dx < 0, above the finger; odd: below.
    EXPECT_NEAR(p->placed[i].y, p->indices[i] % 2 == 0 ? 27 : 37, 1e-3);
    if (i > 0) {
      EXPECT_NE(p->indices[i], p->indices[i - 1]);
    }
    EXPECT_GE(p->indices[i], 1);
    EXPECT_LE(p->indices[i], 3);
  }
  EXPECT_EQ(p->penTexIndex(), p->indices.back());
}

TEST_F(ImagePaintersTest, OnePictureOrNoneStillDrawsTheLine) {
  for (int pictures : {1, 0}) {
    auto* p = Images<Recording<ImageLinePainter>>(32, pictures);
    Stroke(*p, {{2, 16}, {12, 16}, {22, 16}, {30, 16}});
    EXPECT_EQ(At(*p->Rt(), 8, 16), kBlack) << pictures;
    EXPECT_EQ(p->placed.size(), pictures == 1 ? 3u : 0u) << pictures;
    for (int i : p->indices) EXPECT_EQ(i, 1);
    engine::DestroyImmediate(p->gameObject());
  }
}

TEST_F(ImagePaintersTest, ZeroLengthMovePlacesNothingButAdvancesThePicture) {
  auto* p = Images<Recording<ImageLinePainter>>(32, 3);
  p->Drawing(Screen(16, 16));
  const auto before = Pixels(*p->Rt());
  p->Drawing(Screen(16, 16));
  EXPECT_EQ(Differences(before, Pixels(*p->Rt())), 0);
  EXPECT_TRUE(p->placed.empty());
  EXPECT_FLOAT_EQ(p->dragLengthValue(), 1);  // placing happened, drawing did not
  EXPECT_GE(p->preIndexValue(), 1);
  EXPECT_EQ(p->penTexIndex(), p->preIndexValue());
}

TEST_F(ImagePaintersTest, DottedLineKeepsItsRhythm) {
  auto* p = Images<DottedImageLinePainter>(64, 2);
  p->set_DrawLerpDamp(4);  // a dot every 20 pixels
  p->set_ChangeRate(1000);
  p->Drawing(Screen(2, 32));
  p->Drawing(Screen(32, 32));
  p->Drawing(Screen(62, 32));
  p->EndDraw();
  std::vector<int> dots;
  for (int x = 0; x < 64; ++x)
    if (At(*p->Rt(), x, 32) == kBlack) dots.push_back(x);
  // Steps at 2, 7, 12, ...; the fourth step (17) stamps and every fourth after.
  EXPECT_EQ(dots, (std::vector<int>{16, 17, 36, 37, 56, 57}));
  ExpectGolden("dotted_image_line", *p->Rt());
}

TEST_F(ImagePaintersTest, GoldenImageSequence) {
  auto* p = Images<SequenceImagePainter>(48, 4, false);
  p->set_BrushScale(2);  // 4 x 4 pictures
  p->set_ChangeRate(10);
  p->set_DrawLerpDamp(1);
  p->set_DrawParticle(true);
  Tap(*p, 6, 6);
  Stroke(*p, {{6, 24}, {20, 24}, {34, 40}, {44, 10}});
  ExpectGolden("image_sequence", *p->Rt());
  ExpectGolden("image_sequence_mask", *p->PMRt());
}

TEST_F(ImagePaintersTest, SequenceFillsTheRestOfAMoveOnceTheLengthIsReached) {
  auto* p = Images<SequenceImagePainter>(64, 3, false);
  p->set_ChangeRate(50);
  p->set_DrawLerpDamp(1);  // 2-pixel pictures: a step every 2 pixels
  Tap(*p, 2, 32);
  EXPECT_FLOAT_EQ(p->dragLengthValue(), 0);
  auto covered = [&] {
    int n = 0;
    for (int x = 0; x < 64; ++x) n += At(*p->Rt(), x, 32) == kWhite ? 0 : 1;
    return n;
  };
  EXPECT_EQ(covered(), 2);
  p->Drawing(Screen(2, 32));
  p->Drawing(Screen(32, 32));  // 30 gathered, below 50: no picture
  EXPECT_EQ(covered(), 2);
  EXPECT_NEAR(p->dragLengthValue(), 30, 1e-3);
  p->Drawing(Screen(62, 32));  // 60 reaches 50: every step of this move places one
  EXPECT_EQ(covered(), 2 + 30);
  EXPECT_FLOAT_EQ(p->dragLengthValue(), 0);
}

TEST_F(ImagePaintersTest, SequenceWithOnePictureDoesNotHang) {
  auto* p = Images<SequenceImagePainter>(32, 1, false);
  Tap(*p, 4, 4);
  Stroke(*p, {{4, 16}, {28, 16}, {28, 28}});
  EXPECT_EQ(p->penTexIndex(), 0);
  EXPECT_NE(At(*p->Rt(), 10, 16), kWhite);
}

}  // namespace
}  // namespace painter_test
