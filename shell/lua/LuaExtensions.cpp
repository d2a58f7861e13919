/*
 * Picks out textures without changing the list's length, so a dead or non-texture entry leaves a
 * null in its place.
 */
#include "shell/lua/LuaExtensions.h"

std::vector<engine::Texture*> LuaExtensions::ToTextureArray(const std::vector<engine::Object*>& list) {
  std::vector<engine::Texture*> textures(list.size(), nullptr);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (engine::IsAlive(list[i])) textures[i] = dynamic_cast<engine::Texture*>(list[i]);
  return textures;
}
