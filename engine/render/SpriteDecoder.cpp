/*
 * Lets Resources produce a sprite from PNG or JPEG bytes by decoding them as a texture and
 * wrapping the whole picture.
 */
#include "engine/render/SpriteDecoder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"

namespace engine {

void RegisterSpriteDecoder() {
  // The initialiser of a local static runs once, so later calls register nothing again. The
  // texture decoders are registered first because the sprite decoder relies on them.
  static const bool done = [] {
    RegisterTextureDecoders();
    const std::vector<std::string> extensions{".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG"};
    Resources::RegisterDecoder(typeid(Sprite), extensions,
                               [](const std::string& bytes, const std::string& source) -> std::shared_ptr<Asset> {
                                 const std::string extension = std::filesystem::path(source).extension().string();
                                 auto texture = std::dynamic_pointer_cast<Texture2D>(
                                     Resources::Decode(typeid(Texture2D), extension, bytes, source));
                                 if (!texture) return nullptr;  // the texture decoder has logged why
                                 // Pixels per unit stays at its default of 100, so a 200 x 100
                                 // picture measures 2 x 1 units.
                                 auto sprite = Sprite::Create(
                                     texture,
                                     Rect{0.f, 0.f, static_cast<float>(texture->width()),
                                          static_cast<float>(texture->height())},
                                     Vector2(0.5f, 0.5f));
                                 // The texture decoder names its result after the file without its
                                 // extension, and the sprite takes the same name.
                                 if (sprite) sprite->set_name(texture->name());
                                 return sprite;
                               });
    return true;
  }();
  (void)done;
}

}  // namespace engine
