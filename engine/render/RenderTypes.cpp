/*
 * Registers the render components with the factory under their names, then installs the scene
 * renderer and the texture decoders.
 */
#include "engine/render/RenderTypes.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"

namespace engine {

// May be called repeatedly: the flag makes every call after the first return at once.
void RegisterRenderTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // The names are plain strings, independent of the C++ class names, so renaming a class does not
  // change the name it is registered under.
  ComponentFactory::Register<Camera>("Camera");
  ComponentFactory::Register<MeshFilter>("MeshFilter");
  ComponentFactory::Register<MeshRenderer>("MeshRenderer");
  ComponentFactory::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  ComponentFactory::Register<SpriteRenderer>("SpriteRenderer");
  ComponentFactory::Register<ParticleSystem>("ParticleSystem");
  ComponentFactory::Register<ParticleSystemRenderer>("ParticleSystemRenderer");
  ComponentFactory::Register<TrailRenderer>("TrailRenderer");
  SceneRenderer::Install();
  RegisterTextureDecoders();
}

}  // namespace engine
