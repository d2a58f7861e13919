/*
 * Keeps a registry of live cameras and converts points between world, viewport and screen space.
 * The conversions chain through two matrices, world to camera and the projection, both rebuilt on
 * every call from the transform and the public fields, so changes take effect at once. Pixel sizes
 * come from the screen or a live target texture and feed the aspect, which in turn shapes the
 * projection.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"

namespace engine {
namespace {

// Every camera that exists, in creation order.
std::vector<Camera*>& Cameras() {
  // Built on first use, so a camera constructed during static initialisation still finds a ready
  // list.
  static std::vector<Camera*> cameras;
  return cameras;
}

}  // namespace

Camera::Camera() {
  SceneRenderer::Install();
  Cameras().push_back(this);
}

Camera::~Camera() {
  auto& all = Cameras();
  // std::remove keeps the remaining cameras in creation order, which main() depends on when
  // several match.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Rect Camera::pixelRect() const {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // A texture that is set but no longer alive falls back to the screen size.
  if (targetTexture && targetTexture->IsAlive()) {
    w = static_cast<float>(targetTexture->width());
    h = static_cast<float>(targetTexture->height());
  }
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

int Camera::pixelWidth() const { return Mathf::RoundToInt(pixelRect().width); }
int Camera::pixelHeight() const { return Mathf::RoundToInt(pixelRect().height); }

float Camera::aspect() const {
  if (aspectSet_) return aspect_;
  Rect r = pixelRect();
  return r.height > 0.f ? r.width / r.height : 1.f;
}

void Camera::set_aspect(float aspect) {
  aspect_ = aspect;
  aspectSet_ = true;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  Transform* t = transform();
  Matrix4x4 world = t ? Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one) : Matrix4x4::identity;
  // The inverse applies first, then z is negated: a point 5 units ahead along the object's +z ends
  // at z = -5. The object's scale is left out, so scaling it doesn't distort the view.
  return Matrix4x4::Scale(Vector3(1.f, 1.f, -1.f)) * world.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
  const float a = aspect();
  if (orthographic)
    return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                            nearClipPlane, farClipPlane);
  return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& position) const {
  const Vector3 eye = worldToCameraMatrix().MultiplyPoint3x4(position);
  const Vector4 clip = projectionMatrix() * Vector4(eye.x, eye.y, eye.z, 1.f);
  // Eye z is negative in front of the camera, so negating it gives a positive distance.
  return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, -eye.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& position) const {
  Rect r = pixelRect();
  return {r.x + position.x * r.width, r.y + position.y * r.height, position.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& position) const {
  Rect r = pixelRect();
  return {r.width != 0.f ? (position.x - r.x) / r.width : 0.f, r.height != 0.f ? (position.y - r.y) / r.height : 0.f,
          position.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& position) const {
  return ViewportToScreenPoint(WorldToViewportPoint(position));
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& position) const {
  // The point of the near plane under the viewport point, in camera space,
  // then moved out to the asked distance.
  const Vector3 onNear = projectionMatrix().inverse().MultiplyPoint(
      Vector3(position.x * 2.f - 1.f, position.y * 2.f - 1.f, -1.f));
  Vector3 eye;
  if (orthographic || onNear.z == 0.f) {
    eye = Vector3(onNear.x, onNear.y, -position.z);
  } else {
    // Scales along the line through the eye: with onNear.z = -0.3 and a distance of 3 the factor
    // is 10, putting z at -3. An orthographic view keeps x and y at every depth, so only z is
    // replaced above.
    eye = onNear * (position.z / -onNear.z);
  }
  return cameraToWorldMatrix().MultiplyPoint3x4(eye);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& position) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(position));
}

Ray Camera::ViewportPointToRay(const Vector3& position) const {
  const Vector3 nearPoint = ViewportToWorldPoint(Vector3(position.x, position.y, nearClipPlane));
  const Vector3 farPoint = ViewportToWorldPoint(Vector3(position.x, position.y, farClipPlane));
  return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector3& position) const {
  return ViewportPointToRay(ScreenToViewportPoint(position));
}

Camera* Camera::main() {
  for (Camera* c : Cameras())
    if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  // The result is a snapshot of non-owning pointers; destroying a camera leaves its entry
  // dangling.
  for (Camera* c : Cameras())
    if (c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

}  // namespace engine
