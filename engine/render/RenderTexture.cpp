/*
 * Implements render textures over the pixel array of Texture, with the active target kept in the
 * shared render state. The constructor allocates the pixels; Create and Release only switch the
 * created flag, and Release also clears the contents.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>

#include "engine/render/RenderState.h"

namespace engine {

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : depth_(depth), format_(format) {
  wrapMode_ = TextureWrapMode::Clamp;
  Allocate(width, height, Color32{}, "RenderTexture");
}

RenderTexture::~RenderTexture() = default;

bool RenderTexture::Create() {
  created_ = true;
  return true;
}

void RenderTexture::Release() {
  // Overwrites in place: the array keeps its size, so Create has nothing to allocate.
  std::fill(pixels_.begin(), pixels_.end(), Color32{});
  created_ = false;
}

RenderTexture* RenderTexture::active() { return render_state::State().active.get(); }

void RenderTexture::set_active(RenderTexture* target) {
  // A released target counts as created again once it is made active.
  if (target) target->Create();
  render_state::State().active = Ref<RenderTexture>(target);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth,
                                                           RenderTextureFormat format) {
  return std::make_shared<RenderTexture>(width, height, depth, format);
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
  if (texture) texture->Release();
}

}  // namespace engine
