#pragma once
// Surface of a collider in the dynamics world: friction and bounce, and how
// the values of two touching surfaces combine.
#include "engine/assets/Asset.h"

namespace engine {

enum class PhysicMaterialCombine { Average = 0, Minimum = 2, Multiply = 1, Maximum = 3 };

class PhysicMaterial : public Asset {
 public:
  PhysicMaterial() = default;
  explicit PhysicMaterial(std::string name) { set_name(std::move(name)); }

  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0.f;
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

  // The value two surfaces touch with.
  static float Combine(float a, PhysicMaterialCombine ca, float b, PhysicMaterialCombine cb);
};

}  // namespace engine
