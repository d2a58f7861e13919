#pragma once
// Gives its object a mesh for the renderer (and for bounds queries).
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshFilter : public Component {
 public:
  const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
  void set_sharedMesh(std::shared_ptr<Mesh> mesh);
  // This filter's own copy of the shared mesh, made on first use (an empty
  // mesh when there is none), so that changes do not reach other users.
  std::shared_ptr<Mesh> mesh();
  void set_mesh(std::shared_ptr<Mesh> mesh);

  static void Describe(Fields<MeshFilter>& f) { f.Field("sharedMesh", &MeshFilter::sharedMesh_); }

 private:
  std::shared_ptr<Mesh> sharedMesh_;
  bool ownsMesh_ = false;
};

}  // namespace engine
