#pragma once
// A half-line: origin plus a unit direction (normalised on construction).
#include "engine/math/Vector3.h"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::forward;

  Ray() = default;
  // A zero direction stays zero: such a ray hits nothing.
  Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}

  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
