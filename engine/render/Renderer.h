#pragma once
// Renderers: what draws an object. The base holds the materials and the
// sorting values; MeshRenderer draws its MeshFilter's mesh, and
// SkinnedMeshRenderer a mesh bent by a bone tree under rootBone.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class Renderer : public Component {
 public:
  // The first material, or null.
  std::shared_ptr<Material> sharedMaterial() const;
  void set_sharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return sharedMaterials_; }
  void set_sharedMaterials(std::vector<std::shared_ptr<Material>> materials);

  // This renderer's own copy of the first material, made on first use (a
  // new material when there is none), so that changes do not reach other
  // renderers sharing the original.
  std::shared_ptr<Material> material();
  void set_material(std::shared_ptr<Material> material);
  // Own copies of every material.
  std::vector<std::shared_ptr<Material>> materials();

  std::string sortingLayerName = "Default";
  int sortingOrder = 0;

  template <typename T>
  static void DescribeRenderer(Fields<T>& f) {
    f.Field("sharedMaterials", &Renderer::sharedMaterials_)
        .Field("sortingLayerName", &Renderer::sortingLayerName)
        .Field("sortingOrder", &Renderer::sortingOrder);
  }

 private:
  std::shared_ptr<Material> Instance(std::size_t index);

  std::vector<std::shared_ptr<Material>> sharedMaterials_;
  std::vector<bool> owned_;  // per slot: the material is this renderer's own copy
};

class MeshRenderer : public Renderer {
 public:
  static void Describe(Fields<MeshRenderer>& f) { DescribeRenderer(f); }
};

class SkinnedMeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> sharedMesh;
  Ref<Transform> rootBone;
  // Bounds in the root bone's space (set by content; no skinning runs here).
  Bounds localBounds;

  static void Describe(Fields<SkinnedMeshRenderer>& f) {
    DescribeRenderer(f);
    f.Field("sharedMesh", &SkinnedMeshRenderer::sharedMesh).Field("rootBone", &SkinnedMeshRenderer::rootBone);
  }
};

}  // namespace engine
