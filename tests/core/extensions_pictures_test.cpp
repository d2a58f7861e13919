// Picture and rectangle helpers of Extensions: fitting a texture into a box,
// cutting a part out of an atlas, rectangle overlap and texture lists.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "core/Extensions.h"
#include "engine/assets/Asset.h"
#include "engine/core/Component.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"

namespace extensions_pictures_test {

using engine::Color32;
using engine::Rect;
using engine::Texture2D;
using TollbrookMain::Extensions;

using ExtensionsPictures = engine::testing::WorldTest;

TEST_F(ExtensionsPictures, BestFitCentresTheTextureInTheBox) {
  // Comparisons with NaN are false, so a check such as width <= 0 would let it through; its row
  // below demands the zero rectangle.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int texW, texH;
    float width, height, scale;
    bool rotate;
    Rect expected;
    const char* what;
  };
  // A 200 x 100 texture in a 100 x 100 box takes the full width 100, so its height is 100 / 2 = 50
  // and y is (100 - 50) / 2 = 25. In the scaled row the square texture fits as 100 x 100, is
  // halved to 50 x 50 and is then centred in the 200 x 100 box at x = 75, y = 25.
  const Case cases[] = {
      {200, 100, 100, 100, 1, false, {0, 25, 100, 50}, "wide texture, fit by width"},
      {100, 200, 100, 100, 1, false, {25, 0, 50, 100}, "tall texture, fit by height"},
      {200, 100, 100, 100, 1, true, {25, 0, 50, 100}, "rotated: the aspect flips"},
      {100, 100, 200, 100, 0.5f, false, {75, 25, 50, 50}, "scaled and centred"},
      {200, 100, 200, 100, 1, false, {0, 0, 200, 100}, "same aspect fills the box"},
      {200, 100, 0, 100, 1, false, Rect::zero, "no box width"},
      {200, 100, 100, 0, 1, false, Rect::zero, "no box height"},
      {200, 100, -10, 100, 1, false, Rect::zero, "negative box"},
      {200, 100, nan, 100, 1, false, Rect::zero, "box width not a number"},
      {0, 100, 100, 100, 1, false, Rect::zero, "texture without width"},
      {200, 0, 100, 100, 1, true, Rect::zero, "texture without height"},
  };
  for (const Case& c : cases) {
    Texture2D tex(c.texW, c.texH);
    EXPECT_EQ(Extensions::BestFit(&tex, c.width, c.height, c.scale, c.rotate), c.expected) << c.what;
  }
  EXPECT_EQ(Extensions::BestFit(nullptr, 100, 100, 1, false), Rect::zero);
}

// A 4 x 3 atlas whose pixel i (in GetPixels32 order) is (i, 10 + i, 20 + i, 255).
std::shared_ptr<Texture2D> Atlas() {
  auto t = std::make_shared<Texture2D>(4, 3);
  std::vector<Color32> px;
  // Row y holds the numbers 4y to 4y + 3, so the pixel at (x, y) is number 4y + x.
  for (int i = 0; i < 12; ++i)
    px.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(10 + i), static_cast<std::uint8_t>(20 + i),
                  255});
  t->SetPixels32(px);
  return t;
}

// The red channel of an atlas pixel is its number, so this list tells from which place each copied
// pixel came.
std::vector<int> Indices(const Texture2D& t) {
  std::vector<int> out;
  for (Color32 c : t.GetPixels32()) out.push_back(c.r);
  return out;
}

TEST_F(ExtensionsPictures, CreateTextureFromAtlasCopiesThePart) {
  auto atlas = Atlas();
  struct Case {
    Rect rect;
    int w, h;
    std::vector<int> pixels;
    const char* what;
  };
  // The part at (1, 1) sized 2 x 2 takes 4 + 1 = 5 and 6, then 9 and 10. The fractions are cut
  // before copying, so 1.9, 0.7, 2.6, 1.2 become 1, 0, 2, 1. A part reaching past an edge keeps
  // its size and repeats the edge pixels, while a negative start moves to 0 and a size above the
  // atlas shrinks to 4 x 3.
  const Case cases[] = {
      {{1, 1, 2, 2}, 2, 2, {5, 6, 9, 10}, "inside"},
      {{1.9f, 0.7f, 2.6f, 1.2f}, 2, 1, {1, 2}, "position and size truncated"},
      {{3, 1, 2, 2}, 2, 2, {7, 7, 11, 11}, "past the right edge: the last column repeats"},
      {{0, 2, 1, 3}, 1, 3, {8, 8, 8}, "past the top: the last row repeats"},
      {{-5, -5, 9, 9}, 4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "clamped to the whole atlas"},
  };
  for (const Case& c : cases) {
    // The atlas size is passed beside the texture, and the part is clamped to it.
    auto part = Extensions::CreateTextureFromAtlas(atlas.get(), c.rect, 4, 3);
    // Stops here when there is no part, because the checks below dereference it.
    ASSERT_TRUE(part) << c.what;
    EXPECT_EQ(part->width(), c.w) << c.what;
    EXPECT_EQ(part->height(), c.h) << c.what;
    EXPECT_EQ(Indices(*part), c.pixels) << c.what;
    EXPECT_EQ(part->format(), engine::TextureFormat::ARGB32);
    EXPECT_FALSE(part->mipChain());
  }
}

TEST_F(ExtensionsPictures, CreateTextureFromAtlasWithoutAPartGivesNothing) {
  auto atlas = Atlas();
  EXPECT_FALSE(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(1, 1, 0, 2), 4, 3));
  // A height of 0.5 truncates to 0, so this is an empty part just like the zero width above.
  EXPECT_FALSE(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(1, 1, 2, 0.5f), 4, 3));
  EXPECT_FALSE(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(1, 1, 2, 2), 0, 3));
  EXPECT_FALSE(Extensions::CreateTextureFromAtlas(nullptr, Rect(1, 1, 2, 2), 4, 3));
  // Made after the quiet cases, so the count below covers the last call alone.
  engine::testing::LogCapture log;
  // The claimed 8 x 8 atlas would need 64 pixels, and this texture has 12.
  EXPECT_FALSE(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(0, 0, 2, 2), 8, 8))
      << "more pixels than the texture holds";
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
}

TEST_F(ExtensionsPictures, IntersectionWith) {
  struct Case {
    Rect a, b, expected;
    const char* what;
  };
  // The result runs from the larger of the two starts to the smaller of the two ends. In the last
  // row x starts at 5 and ends at 2, which gives a width of -3, so a caller must test the sign of
  // the size before using the result as an area.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 2, 10, 4}, {5, 2, 5, 4}, "overlap"},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, "contained"},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}, "touching: no width"},
      {{0, 0, 2, 2}, {5, 6, 1, 1}, {5, 6, -3, -4}, "apart: negative size"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Extensions::IntersectionWith(c.a, c.b), c.expected) << c.what;
    // Swapping the arguments must change nothing.
    EXPECT_EQ(Extensions::IntersectionWith(c.b, c.a), c.expected) << c.what;
  }
}

TEST_F(ExtensionsPictures, ToTextureArrayKeepsTexturesInPlace) {
  auto tex = std::make_shared<Texture2D>(2, 2);
  auto rt = std::make_shared<engine::RenderTexture>(2, 2, 0);
  auto text = std::make_shared<engine::TextAsset>("hello");
  auto dead = std::make_shared<Texture2D>(2, 2);
  // The shared pointer still holds the destroyed texture, so it is not null itself, yet its slot
  // in the result must be.
  engine::DestroyImmediate(dead.get());
  std::vector<std::shared_ptr<engine::Asset>> list{tex, text, nullptr, rt, dead};
  auto out = Extensions::ToTextureArray(list);
  // The result is as long as the input, and entries that are no texture become null, so indices
  // into both lists stay aligned.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], tex);
  EXPECT_EQ(out[1], nullptr);
  EXPECT_EQ(out[2], nullptr);
  EXPECT_EQ(out[3], rt);
  EXPECT_EQ(out[4], nullptr);

  // The raw-pointer form follows the same rule, with a null where the text asset was.
  std::vector<engine::Object*> raw{tex.get(), text.get(), nullptr, rt.get()};
  EXPECT_EQ(Extensions::ToTextureArray(raw),
            (std::vector<engine::Texture*>{tex.get(), nullptr, nullptr, rt.get()}));
  // The full type is written out because a bare {} would not say which overload is meant.
  EXPECT_TRUE(Extensions::ToTextureArray(std::vector<std::shared_ptr<engine::Asset>>{}).empty());
}

}  // namespace extensions_pictures_test
