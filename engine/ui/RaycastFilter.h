#pragma once
// A component that decides whether a pointer at a screen point may hit the
// graphics at or below its object (masks, images with hit shapes).
namespace engine {
class Camera;
struct Vector2;
}  // namespace engine

namespace engine::ui {

class RaycastFilter {
 public:
  virtual ~RaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) = 0;
};

}  // namespace engine::ui
