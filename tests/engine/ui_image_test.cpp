// Images: simple, sliced, tiled and filled sprites and a raw image with a UV
// rectangle drawn into a golden picture; native sizes; sprite borders that
// do not fit; the alpha hit test.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/GL.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "ui_support.h"

namespace ui_image_test {

using namespace engine;
using namespace engine::ui;

class UiImageTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    Screen::SetResolution(112, 64);
    canvasGo = GameObject::Create("Canvas");
    canvas = canvasGo->AddComponent<Canvas>();
    // 8 x 8: a dark 2-pixel frame, a light middle with a red pixel in its
    // bottom-left corner, so orientation shows.
    texture = std::make_shared<Texture2D>(8, 8, TextureFormat::RGBA32, false);
    texture->set_filterMode(FilterMode::Point);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool frame = x < 2 || y < 2 || x > 5 || y > 5;
        Color c = frame ? Color(0.1f, 0.2f, 0.5f) : Color(0.9f, 0.9f, 0.6f);
        if (x == 2 && y == 2) c = Color::red;
        texture->SetPixel(x, y, c);
      }
    sprite = Sprite::Create(texture, Rect(0, 0, 8, 8), {0.5f, 0.5f}, 100.f, 0, SpriteMeshType::FullRect,
                            Vector4(2, 2, 2, 2));
  }
  template <typename T = Image>
  T* Place(const char* name, Rect r) {
    return ui_support::PlaceAt<T>(canvasGo, name, r);
  }
  GameObject* canvasGo = nullptr;
  Canvas* canvas = nullptr;
  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<Sprite> sprite;
};

TEST_F(UiImageTest, EveryImageTypeMatchesGolden) {
  Image* simple = Place("Simple", {2, 2, 16, 16});
  simple->set_sprite(sprite);
  Image* aspect = Place("Aspect", {2, 22, 24, 12});  // kept square, centred by the pivot x... at the left
  aspect->set_sprite(sprite);
  aspect->set_preserveAspect(true);
  Image* sliced = Place("Sliced", {22, 2, 30, 18});
  sliced->set_sprite(sprite);
  sliced->set_type(ImageType::Sliced);
  Image* hollow = Place("Hollow", {22, 40, 30, 20});
  hollow->set_sprite(sprite);
  hollow->set_type(ImageType::Sliced);
  hollow->set_fillCenter(false);
  Image* tiled = Place("Tiled", {56, 2, 26, 18});
  tiled->set_sprite(sprite);
  tiled->set_type(ImageType::Tiled);
  tiled->set_pixelsPerUnitMultiplier(0.5f);  // tiles of 4 x 4 sprite pixels drawn 8 x 8
  Image* radial = Place("Radial", {56, 24, 24, 24});
  radial->set_sprite(sprite);
  radial->set_type(ImageType::Filled);
  radial->set_fillAmount(0.6f);  // from the bottom, clockwise
  Image* bar = Place("Bar", {84, 2, 24, 10});
  bar->set_type(ImageType::Filled);
  bar->set_fillMethod(FillMethod::Horizontal);
  bar->set_fillAmount(0.5f);
  bar->set_color(Color::green);
  Image* quarter = Place("Quarter", {84, 16, 24, 24});
  quarter->set_sprite(sprite);
  quarter->set_type(ImageType::Filled);
  quarter->set_fillMethod(FillMethod::Radial90);
  quarter->set_fillAmount(0.5f);
  auto* raw = Place<RawImage>("Raw", {84, 44, 24, 16});
  raw->set_texture(texture);
  raw->set_uvRect(Rect(0, 0, 2, 1));  // the texture twice across
  raw->set_color(Color(1, 1, 1, 0.75f));
  RenderTexture target(112, 64, 0);
  RenderTexture::set_active(&target);
  GL::Clear(false, true, Color::white);
  DrawCanvas(*canvas, target, nullptr);
  engine::testing::ExpectGolden("tests/engine/golden", "ui_images", target);
}

TEST_F(UiImageTest, AMaskClipsChildrenToItsSpriteShape) {
  // A round sprite: opaque inside a circle, clear outside.
  auto disc = std::make_shared<Texture2D>(16, 16, TextureFormat::RGBA32, false);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      float dx = x + 0.5f - 8.f, dy = y + 0.5f - 8.f;
      disc->SetPixel(x, y, dx * dx + dy * dy <= 64.f ? Color::white : Color(1, 1, 1, 0));
    }
  disc->set_filterMode(FilterMode::Point);
  Image* mask = Place("Mask", {10, 10, 32, 32});
  mask->set_sprite(Sprite::Create(disc, Rect(0, 0, 16, 16), {0.5f, 0.5f}));
  mask->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
  auto* child = ui_support::PlaceAt<Image>(mask->gameObject(), "Fill", {-10, -10, 60, 60});
  child->set_color(Color::red);
  RenderTexture target(112, 64, 0);
  DrawCanvas(*canvas, target, nullptr);
  auto at = [&](int x, int y) { return target.row(63 - y)[x]; };
  EXPECT_EQ(at(26, 26).a, 255);  // the centre
  EXPECT_EQ(at(26, 26).r, 255);
  EXPECT_EQ(at(11, 11).a, 0);  // a corner of the mask's rectangle, outside the disc
  EXPECT_EQ(at(5, 26).a, 0);   // outside the rectangle
  EXPECT_EQ(at(41, 41).a, 0);
  EXPECT_EQ(at(26, 40).a, 255);  // near the top of the disc
}

TEST_F(UiImageTest, NativeSizeBordersAndAlphaHits) {
  Image* img = Place("Img", {0, 0, 10, 10});
  img->set_sprite(sprite);
  img->SetNativeSize();  // 8 sprite pixels at 100 per unit on a 100-per-unit canvas
  EXPECT_FLOAT_EQ(RectOf(img)->rect().width, 8.f);
  img->set_pixelsPerUnitMultiplier(2.f);
  img->SetNativeSize();
  EXPECT_FLOAT_EQ(RectOf(img)->rect().width, 4.f);

  engine::testing::LogCapture log;
  auto wide = Sprite::Create(texture, Rect(0, 0, 8, 8), {0.5f, 0.5f}, 100.f, 0, SpriteMeshType::FullRect,
                             Vector4(6, 1, 6, 1));
  ASSERT_TRUE(wide);
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_FLOAT_EQ(wide->border().x + wide->border().z, 8.f);  // shrunk to fit
  auto outside = Sprite::Create(texture, Rect(4, 4, 10, 10), {0.5f, 0.5f});
  EXPECT_FLOAT_EQ(outside->rect().width, 4.f);
  EXPECT_EQ(Sprite::Create(nullptr, Rect(0, 0, 1, 1), {0, 0}), nullptr);

  // Transparent pixels reject pointers once a threshold is set.
  auto holey = std::make_shared<Texture2D>(2, 1, TextureFormat::RGBA32, false);
  holey->SetPixel(0, 0, Color(1, 1, 1, 0));
  holey->SetPixel(1, 0, Color(1, 1, 1, 1));
  Image* hit = Place("Hit", {0, 0, 20, 10});
  hit->set_sprite(Sprite::Create(holey, Rect(0, 0, 2, 1), {0.5f, 0.5f}));
  EXPECT_TRUE(hit->Raycast({5, 5}, nullptr));
  hit->alphaHitTestMinimumThreshold = 0.5f;
  EXPECT_FALSE(hit->Raycast({5, 5}, nullptr));
  EXPECT_TRUE(hit->Raycast({15, 5}, nullptr));
}

}  // namespace ui_image_test
