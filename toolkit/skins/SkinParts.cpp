/*
 * Helpers for changing what a slot shows: wrapping a whole texture as an atlas region, dropping a
 * slot's material, and picking a sprite's texture from a list with a bounds check.
 */
#include "toolkit/skins/SkinParts.h"

#include <stdexcept>

#include "engine/core/Component.h"

namespace skin_parts {

std::shared_ptr<engine::skeleton::AtlasRegion> WholeTextureRegion(const engine::Texture& texture,
                                                                  const std::string& pageName) {
  // The page's material is not set here, so it is up to the caller to supply one.
  auto page = std::make_shared<engine::skeleton::AtlasPage>();
  page->name = pageName;
  page->width = texture.width();
  page->height = texture.height();
  page->uWrap = page->vWrap = engine::TextureWrapMode::Clamp;
  auto region = std::make_shared<engine::skeleton::AtlasRegion>();
  region->name = texture.name();
  region->page = page;
  region->width = region->originalWidth = texture.width();
  region->height = region->originalHeight = texture.height();
  region->index = -1;
  region->rotate = false;
  region->u = 0.f, region->v = 1.f, region->u2 = 1.f, region->v2 = 0.f;
  return region;
}

bool DropSlotMaterial(std::map<std::string, std::shared_ptr<engine::Material>>& slotDict, const std::string& slotName) {
  auto it = slotDict.find(slotName);
  if (it == slotDict.end()) return false;
  // Destroyed before the erase, because the iterator is invalid afterwards.
  engine::Destroy(it->second.get());
  slotDict.erase(it);
  return true;
}

std::shared_ptr<engine::Texture> SpriteTexture(const std::vector<std::string>& slotNameList,
                                               const std::vector<std::shared_ptr<engine::Sprite>>& spriteList,
                                               std::size_t i) {
  // The message counts entries from 1: i = 2 with two sprites reports entry 3. The name lookup
  // uses at(), so an index past the slot names also throws std::out_of_range.
  if (i >= spriteList.size())
    throw std::out_of_range("ChangeTexture: no sprite for slot \"" + slotNameList.at(i) + "\" (entry " +
                            std::to_string(i + 1) + ")");
  return spriteList[i] ? spriteList[i]->texture() : nullptr;
}

}  // namespace skin_parts
