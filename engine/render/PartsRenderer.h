#pragma once
// A renderer that draws several meshes, each with its own material, in the
// order it gives them (one object's picture made of pieces, like a
// character whose slots use different atlas pages). The meshes are in the
// object's local space; the scene renderer asks for them every time it draws.
#include <memory>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

class PartsRenderer : public Renderer {
 public:
  struct Part {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
  };
  virtual std::vector<Part> BuildParts() = 0;
};

}  // namespace engine
