#pragma once
// Area queries against the 2D colliders: a point, a circle, a turned or an
// axis-aligned rectangle, limited to the layers of a mask and to colliders
// whose z lies between two depths. Results come top first: by the sorting
// layer and order of a renderer on the collider's object (higher first),
// then nearer the viewer (smaller z) first.
#include <limits>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

class Collider2D;

class Overlap2D {
 public:
  static constexpr float kNoDepthLimit = std::numeric_limits<float>::infinity();
  static std::vector<Collider2D*> Point(Vector2 point, int layerMask = ~0, float minDepth = -kNoDepthLimit,
                                        float maxDepth = kNoDepthLimit);
  static std::vector<Collider2D*> Circle(Vector2 centre, float radius, int layerMask = ~0,
                                         float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);
  // A rectangle of the size centred on the point, turned by the angle (degrees).
  static std::vector<Collider2D*> Box(Vector2 centre, Vector2 size, float angle, int layerMask = ~0,
                                      float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);
  // The rectangle spanned by two opposite corners, in any order.
  static std::vector<Collider2D*> Area(Vector2 cornerA, Vector2 cornerB, int layerMask = ~0,
                                       float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);
};

}  // namespace engine
