#include "toolkit/ui/CameraFacing.h"

#include "engine/core/Transform.h"

using engine::Vector3;

Vector3 CameraFacing::GetAxis(Axis refAxis) {
  switch (refAxis) {
    case Axis::down: return Vector3::down;
    case Axis::left: return Vector3::left;
    case Axis::right: return Vector3::right;
    case Axis::forward: return Vector3::forward;
    case Axis::back: return Vector3::back;
    default: return Vector3::up;
  }
}

void CameraFacing::Awake() {
  if (!referenceCamera) referenceCamera = engine::Camera::main();
}

void CameraFacing::Update() {
  // A camera made after this object, or the one set destroyed: the main camera once there is one.
  if (!referenceCamera) referenceCamera = engine::Camera::main();
  if (!referenceCamera) return;
  const engine::Quaternion rotation = referenceCamera->transform()->rotation();
  const Vector3 target = transform()->position() + rotation * (reverseFace ? Vector3::forward : Vector3::back);
  transform()->LookAt(target, rotation * GetAxis(axis));
}
