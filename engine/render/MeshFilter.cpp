/*
 * Hands out either the shared mesh or a private copy of it, with ownsMesh_ recording which one
 * sharedMesh_ holds.
 */
#include "engine/render/MeshFilter.h"

namespace engine {

void MeshFilter::set_sharedMesh(std::shared_ptr<Mesh> mesh) {
  sharedMesh_ = std::move(mesh);
  ownsMesh_ = false;
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
  if (!ownsMesh_) {
    auto copy = sharedMesh_ ? std::make_shared<Mesh>(*sharedMesh_) : std::make_shared<Mesh>();
    if (sharedMesh_) copy->set_name(sharedMesh_->name() + " Instance");
    sharedMesh_ = std::move(copy);
    ownsMesh_ = true;
  }
  return sharedMesh_;
}

void MeshFilter::set_mesh(std::shared_ptr<Mesh> mesh) {
  sharedMesh_ = std::move(mesh);
  // Null counts as not owned, so the next mesh() makes an empty one.
  ownsMesh_ = sharedMesh_ != nullptr;
}

}  // namespace engine
