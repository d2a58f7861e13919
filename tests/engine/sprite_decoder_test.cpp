// Sprites loaded by path from the built-in resources: the whole picture with
// its pivot at the centre, and a damaged file that gives none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteDecoder.h"
#include "engine/render/Texture.h"
#include "engine/testing/WorldTest.h"

namespace {

using engine::testing::LogCapture;

// Both tests register the decoder, write a file under "imgs/" and load it as a Sprite by its path
// without the extension. One checks the size, pivot and texture of a good picture, the other that
// bad bytes end in a null sprite and a logged error.
class SpriteDecoderTest : public engine::testing::WorldTest {};

TEST_F(SpriteDecoderTest, APictureLoadsAsAWholeSprite) {
  engine::RegisterSpriteDecoder();
  // One colour per pixel: the encoder is told 6 by 4 and reads that many from the bare pointer.
  std::vector<engine::Color32> pixels(6 * 4, engine::Color32{10, 20, 30, 255});
  auto png = engine::image::EncodePng(pixels.data(), 6, 4, true);
  WriteResource("imgs/badge.png", std::string(png.begin(), png.end()));
  auto sprite = engine::Resources::Load<engine::Sprite>("imgs/badge");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->name(), "badge");
  EXPECT_FLOAT_EQ(sprite->rect().width, 6.f);
  EXPECT_FLOAT_EQ(sprite->rect().height, 4.f);
  EXPECT_EQ(sprite->pivot(), engine::Vector2(3.f, 2.f)) << "the centre, in pixels";
  ASSERT_TRUE(sprite->texture());
  EXPECT_EQ(sprite->texture()->width(), 6);
}

TEST_F(SpriteDecoderTest, ADamagedPictureGivesNoSprite) {
  engine::RegisterSpriteDecoder();
  WriteResource("imgs/broken.png", "not a picture");
  // The capture has to exist before the load, or the error would be missed.
  LogCapture log;
  EXPECT_FALSE(engine::Resources::Load<engine::Sprite>("imgs/broken"));
  EXPECT_GE(log.Count(engine::LogType::Error), 1);
}

}  // namespace
