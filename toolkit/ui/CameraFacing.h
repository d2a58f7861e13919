#pragma once
// Turns its object to face a camera every frame (the main camera unless one
// is set, or once the one set is gone): its forward axis points the way the camera's back points (the
// camera's forward with reverseFace), its up along the camera's `axis`.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"

class CameraFacing : public engine::Component {
 public:
  enum class Axis { up = 0, down = 1, left = 2, right = 3, forward = 4, back = 5 };

  engine::Ref<engine::Camera> referenceCamera;
  bool reverseFace = false;
  Axis axis = Axis::up;

  // The unit vector of the direction (up for any other value).
  static engine::Vector3 GetAxis(Axis refAxis);

  void Awake() override;
  void Update() override;

  static void Describe(engine::Fields<CameraFacing>& f) {
    f.Field("referenceCamera", &CameraFacing::referenceCamera)
        .Field("reverseFace", &CameraFacing::reverseFace)
        .Field("axis", &CameraFacing::axis);
  }
};
