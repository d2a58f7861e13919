// The scene renderer for scripts: the screen, screenshots, renderers and the camera's drawing settings.
#include <memory>
#include <string>

#include "engine/lua/LayerBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"

namespace engine::lua {

// Registers the drawing enums, the camera's drawing members, the renderer classes and the static
// entry points for frames and screenshots, through builder chains that pair a Lua name with a C++
// member. Nothing is drawn here: the calls only fill the process-wide registry, from which a later
// state builds its tables. The enums come ahead of the fields typed with them, and Renderer ahead
// of the two classes that name it as their base. SceneRenderer and ScreenCapture expose only
// static members, so scripts reach them without holding an instance.
void RegisterSceneRenderBindings() {
  // SceneRenderer stands for the whole group: once its description exists, a further call returns
  // before anything is registered again.
  if (detail::Registry::Get().FindClass(typeid(SceneRenderer))) return;
  Enum<CameraClearFlags>("engine.CameraClearFlags")
      .Value("Skybox", CameraClearFlags::Skybox)
      .Value("SolidColor", CameraClearFlags::SolidColor)
      .Value("Depth", CameraClearFlags::Depth)
      .Value("Nothing", CameraClearFlags::Nothing);
  Enum<SpriteDrawMode>("engine.SpriteDrawMode")
      .Value("Simple", SpriteDrawMode::Simple)
      .Value("Sliced", SpriteDrawMode::Sliced)
      .Value("Tiled", SpriteDrawMode::Tiled);
  Bind<Camera>("engine.Camera")
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("targetTexture", &Camera::targetTexture)
      .Method("Render", &Camera::Render);
  Bind<Renderer>("engine.Renderer")
      .Base<Component>()
      .Field("sortingLayerName", &Renderer::sortingLayerName)
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::set_sharedMaterial)
      .Property("material", [](Renderer& r) { return r.material(); },
                [](Renderer& r, std::shared_ptr<Material> m) { r.set_material(std::move(m)); });
  // Adds no member of its own; sorting and material access reach it through the base link.
  Bind<MeshRenderer>("engine.MeshRenderer").Base<Renderer>();
  Bind<SpriteRenderer>("engine.SpriteRenderer")
      .Base<Renderer>()
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY)
      .Field("drawMode", &SpriteRenderer::drawMode)
      .Field("size", &SpriteRenderer::size)
      .Property("bounds", &SpriteRenderer::bounds);
  Bind<SceneRenderer>("engine.SceneRenderer")
      .StaticProperty("screen", &SceneRenderer::screen)
      .StaticProperty("enabled", &SceneRenderer::enabled, &SceneRenderer::set_enabled)
      .StaticMethod("RenderFrame", &SceneRenderer::RenderFrame);
  Bind<ScreenCapture>("engine.ScreenCapture")
      .StaticMethod("CaptureScreenshotAsTexture", &ScreenCapture::CaptureScreenshotAsTexture)
      .StaticMethod("CaptureScreenshot", &ScreenCapture::CaptureScreenshot);
}

}  // namespace engine::lua
