#pragma once
// A camera: where the scene is seen from and how it maps to the screen.
// It looks along its object's +z with +y up. Screen points are in pixels
// with the origin at the bottom-left of the screen and z the distance in
// front of the camera in world units; viewport points are the same over the
// camera's normalised rectangle (0..1).
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/physics/Ray.h"

namespace engine {

class RenderTexture;

// What a camera does to its viewport before drawing. There is no sky box
// and no depth buffer here: Skybox clears to the background colour as
// SolidColor does, Depth and Nothing keep what is there.
// Extra textures a camera is asked to produce, as bit flags (kept for
// shaders that ask; the CPU renderer has no depth texture).
struct DepthTextureMode {
  static constexpr int None = 0;
  static constexpr int Depth = 1;
  static constexpr int DepthNormals = 2;
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
 public:
  Camera();
  ~Camera() override;

  float fieldOfView = 60.f;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5.f;  // half the view height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  float depth = 0.f;
  int cullingMask = ~0;
  // Normalised part of the screen the camera draws into.
  Rect rect = Rect(0.f, 0.f, 1.f, 1.f);
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  int depthTextureMode = DepthTextureMode::None;
  Color backgroundColor = Color(0.19215687f, 0.3019608f, 0.4745098f, 0.f);
  // Drawn into this texture instead of the screen when set; pixel sizes
  // and the aspect follow the texture then.
  std::shared_ptr<RenderTexture> targetTexture;

  // Draws what this camera sees into its target now (the frame does this
  // for every enabled camera, by depth). Screen-overlay canvases are not part
  // of a camera's picture.
  void Render();

  // rect in pixels of the screen, or of the target texture when set.
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  // Width over height of pixelRect unless set; ResetAspect goes back to that.
  float aspect() const;
  void set_aspect(float aspect);
  void ResetAspect() { aspectSet_ = false; }

  // World to camera space (camera space looks down -z, as the projection expects).
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
  Matrix4x4 projectionMatrix() const;

  Vector3 WorldToViewportPoint(const Vector3& position) const;
  Vector3 WorldToScreenPoint(const Vector3& position) const;
  Vector3 ViewportToWorldPoint(const Vector3& position) const;
  Vector3 ScreenToWorldPoint(const Vector3& position) const;
  Vector3 ScreenToViewportPoint(const Vector3& position) const;
  Vector3 ViewportToScreenPoint(const Vector3& position) const;
  // Rays start on the near plane; z of the point is ignored.
  Ray ViewportPointToRay(const Vector3& position) const;
  Ray ScreenPointToRay(const Vector3& position) const;

  // The first enabled camera (in creation order) on an active object tagged
  // "MainCamera"; null when there is none.
  static Camera* main();
  // Enabled cameras on active objects, in creation order.
  static std::vector<Camera*> allCameras();

  static void Describe(Fields<Camera>& f) {
    f.Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("rect", &Camera::rect)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor);
  }

 private:
  float aspect_ = 1.f;
  bool aspectSet_ = false;
};

}  // namespace engine
