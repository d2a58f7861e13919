/*
 * Combines one surface value from each of two touching colliders, using a single rule picked by
 * rank from the rules the two surfaces ask for.
 */
#include "engine/physics/PhysicMaterial.h"

#include <algorithm>

namespace engine {

float PhysicMaterial::Combine(float a, PhysicMaterialCombine ca, float b, PhysicMaterialCombine cb) {
  // The stronger rule of the two wins: Maximum over Multiply over Minimum over Average.
  auto rank = [](PhysicMaterialCombine c) {
    switch (c) {
      case PhysicMaterialCombine::Average: return 0;
      case PhysicMaterialCombine::Minimum: return 1;
      case PhysicMaterialCombine::Multiply: return 2;
      case PhysicMaterialCombine::Maximum: return 3;
    }
    return 0;
  };
  // The enum's own numbers do not follow this ranking (Multiply is 1, Minimum is 2), so they
  // cannot be compared directly. 0.2 with Average against 0.8 with Multiply gives 0.16.
  const PhysicMaterialCombine rule = rank(ca) >= rank(cb) ? ca : cb;
  switch (rule) {
    case PhysicMaterialCombine::Minimum: return std::min(a, b);
    case PhysicMaterialCombine::Multiply: return a * b;
    case PhysicMaterialCombine::Maximum: return std::max(a, b);
    case PhysicMaterialCombine::Average: break;
  }
  return (a + b) * 0.5f;
}

}  // namespace engine
