#pragma once
// Pieces the skin components share.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/skeleton/Attachments.h"

// The built-in picture an emptied slot shows.
inline constexpr const char* kClothNoneTexture = "UI/Cloth/none";

namespace skin_parts {

// A region showing the whole texture (u 0, v 1, u2 1, v2 0, not turned) on a page of its own.
std::shared_ptr<engine::skeleton::AtlasRegion> WholeTextureRegion(const engine::Texture& texture,
                                                                  const std::string& pageName);

// Destroys and forgets the slot's material; false when there is none.
bool DropSlotMaterial(std::map<std::string, std::shared_ptr<engine::Material>>& slotDict, const std::string& slotName);

// The texture of entry i's sprite (null for an empty sprite); throws
// std::out_of_range naming the slot when the sprite list is shorter.
std::shared_ptr<engine::Texture> SpriteTexture(const std::vector<std::string>& slotNameList,
                                               const std::vector<std::shared_ptr<engine::Sprite>>& spriteList,
                                               std::size_t i);

}  // namespace skin_parts
