#pragma once
// A texture that is drawn into: the target of immediate-mode drawing, clears
// and blits, made active with set_active. A new render texture is transparent
// black. The depth buffer size and the mip flags are kept as given; nothing
// here has depth or mip levels.
#include <memory>

#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace engine {

class RenderTexture : public Texture {
 public:
  // Filter Bilinear and wrap Clamp until set.
  RenderTexture(int width, int height, int depth, RenderTextureFormat format = RenderTextureFormat::Default);
  ~RenderTexture() override;

  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }
  bool useMipMap() const { return useMipMap_; }
  void set_useMipMap(bool on) { useMipMap_ = on; }
  bool autoGenerateMips() const { return autoGenerateMips_; }
  void set_autoGenerateMips(bool on) { autoGenerateMips_ = on; }

  // Release drops the contents (back to transparent black); the texture is
  // made again by Create or by being drawn into or made active.
  bool Create();
  void Release();
  bool IsCreated() const { return created_; }

  // The render texture that drawing, clears and read-back use; null when
  // none (or when the one set has been destroyed). A new world starts with none.
  static RenderTexture* active();
  static void set_active(RenderTexture* target);

  // No pool: a new render texture each time; releasing drops its contents.
  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                                     RenderTextureFormat format = RenderTextureFormat::Default);
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);

 private:
  int depth_ = 0;
  RenderTextureFormat format_ = RenderTextureFormat::Default;
  bool useMipMap_ = false;
  bool autoGenerateMips_ = true;
  bool created_ = true;
};

}  // namespace engine
