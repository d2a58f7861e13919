#pragma once
// The scene renderer: draws the frame into one render texture, the screen.
//
// Each frame (the frame's render step, after LateUpdate) it draws every
// enabled camera in order of depth (creation order between equals), each
// into its target texture or else the screen: the camera clears its
// viewport as its clear flags say, then draws what its culling mask lets
// through, back to front: by sorting layer, then sorting order, then
// distance from the camera (farther first), then creation order. Mesh
// renderers, sprite renderers and the UI canvases that a camera sees
// (screen-space-camera canvases of that camera, world-space canvases) sort
// together. Screen-overlay canvases come after every camera, in their
// sorting order, and the immediate-mode GUI last of all.
//
// There is no depth buffer: a mesh's triangles are drawn in index order, and
// surfaces are ordered only as whole renderers. A material whose "_Cull" is
// 2 skips the triangles facing away from the camera. A mesh's vertex colours
// multiply its texture. Particle systems draw their particles as squares
// facing the camera. Texture coordinates are
// interpolated linearly on the screen. A renderer whose shader is not
// registered draws nothing (warned once).
//
// Screenshots, the splash, the watermark and golden-picture tests read the
// screen texture; drawing leaves the active render texture and the
// immediate-mode matrices as they were.
#include <memory>

#include "engine/core/Event.h"

namespace engine {

class Camera;
class RenderTexture;

class SceneRenderer {
 public:
  // Joins the frame's render step (cameras and the render types do this). Idempotent.
  static void Install();

  // The screen: a render texture the size of the screen (made again when
  // the screen size changes, so hold it only for a frame).
  static std::shared_ptr<RenderTexture> screen();

  // Off: the frame's render step draws nothing (the screen keeps its last picture).
  static bool enabled();
  static void set_enabled(bool on);

  // Draws the whole frame now.
  static void RenderFrame();
  // Draws one camera into its target texture, or the screen without one.
  static void RenderCamera(Camera& camera);
  // Draws one camera into the given target, over its viewport there.
  static void RenderCamera(Camera& camera, RenderTexture& target);

  // Raised with the screen after the overlay canvases, before the immediate-mode GUI.
  static Event<RenderTexture&>& afterOverlays();
  // Raised after a camera has drawn, with its target active and the
  // matrices free to change (restored afterwards): immediate-mode drawing
  // (GL.h) over the camera's picture.
  static Event<Camera&>& afterCamera();

  // What the last frame drew (renderers and canvases), for tests and benchmarks.
  static int lastDrawCount();
  // How long the last RenderFrame took, in seconds (the frame-time overlay shows it).
  static double lastRenderSeconds();
};

}  // namespace engine
