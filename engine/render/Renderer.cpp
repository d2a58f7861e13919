/*
 * Keeps a renderer's material slots next to a flag per slot saying whether that slot's material is
 * this renderer's own copy. The shared setters clear the flags they touch, while material() and
 * materials() go through Instance, which swaps an unflagged slot for a copy and hands back that
 * same copy on later calls.
 */
#include "engine/render/Renderer.h"

namespace engine {

std::shared_ptr<Material> Renderer::sharedMaterial() const {
  return sharedMaterials_.empty() ? nullptr : sharedMaterials_.front();
}

void Renderer::set_sharedMaterial(std::shared_ptr<Material> material) {
  if (sharedMaterials_.empty()) sharedMaterials_.resize(1);
  sharedMaterials_.front() = std::move(material);
  owned_.resize(sharedMaterials_.size(), false);
  owned_.front() = false;
}

void Renderer::set_sharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  sharedMaterials_ = std::move(materials);
  owned_.assign(sharedMaterials_.size(), false);
}

std::shared_ptr<Material> Renderer::Instance(std::size_t index) {
  // Field descriptions fill sharedMaterials_ but not owned_, so the lengths can differ here; added
  // flags start false.
  owned_.resize(sharedMaterials_.size(), false);
  if (!owned_[index]) {
    const auto& original = sharedMaterials_[index];
    auto copy = original ? std::make_shared<Material>(*original) : std::make_shared<Material>();
    if (original) copy->set_name(original->name() + " (Instance)");
    sharedMaterials_[index] = std::move(copy);
    owned_[index] = true;
  }
  return sharedMaterials_[index];
}

std::shared_ptr<Material> Renderer::material() {
  if (sharedMaterials_.empty()) sharedMaterials_.resize(1);
  return Instance(0);
}

void Renderer::set_material(std::shared_ptr<Material> material) {
  set_sharedMaterial(std::move(material));
  // A non-null material counts as owned at once, so material() returns it uncopied.
  owned_.front() = sharedMaterials_.front() != nullptr;
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  std::vector<std::shared_ptr<Material>> out;
  for (std::size_t i = 0; i < sharedMaterials_.size(); ++i) out.push_back(Instance(i));
  return out;
}

}  // namespace engine
