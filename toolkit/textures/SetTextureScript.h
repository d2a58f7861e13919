#pragma once
// A display target whose texture lives in a material that the component
// itself chooses; the base has none (nothing to set), derived targets give
// one for an index.
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

class SetTextureScript : public engine::Component {
 public:
  virtual std::shared_ptr<engine::Material> GetMaterial(int /*index*/) { return nullptr; }
  virtual void SetTexture(const std::shared_ptr<engine::Texture>& texture, int index) {
    if (auto material = GetMaterial(index)) material->set_mainTexture(texture);
  }
};
