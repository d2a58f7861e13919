#pragma once
// Small helpers scripts call on engine objects.
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Texture.h"

class OrvaneEngineObjectExtention {
 public:
  // True when the object is missing or already destroyed.
  static bool IsNull(const engine::Object* o) { return !engine::IsAlive(o); }
};

class LuaExtensions {
 public:
  // Element i is the list's element i when that is a live texture, null otherwise.
  static std::vector<engine::Texture*> ToTextureArray(const std::vector<engine::Object*>& list);
};
