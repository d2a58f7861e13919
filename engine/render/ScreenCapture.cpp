/*
 * Copies the scene renderer's screen texture into a new texture of the same size and, for files,
 * encodes that copy as PNG. Nothing is rendered here, so a call made before the frame's drawing
 * gets the previous picture.
 */
#include "engine/render/ScreenCapture.h"

#include <algorithm>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() {
  auto screen = SceneRenderer::screen();
  auto shot = std::make_shared<Texture2D>(screen->width(), screen->height(), TextureFormat::RGBA32, false);
  shot->set_wrapMode(TextureWrapMode::Clamp);
  std::copy(screen->pixelData().begin(), screen->pixelData().end(), shot->pixelData().begin());
  shot->Apply();
  return shot;
}

bool ScreenCapture::CaptureScreenshot(const std::string& path) {
  const auto png = CaptureScreenshotAsTexture()->EncodeToPNG();
  // An empty encoding is reported like a failed write, without trying to write.
  if (png.empty() || !WriteFileAtomic(path, std::span<const std::uint8_t>(png))) {
    Log::Error("ScreenCapture.CaptureScreenshot: could not write " + path);
    return false;
  }
  return true;
}

}  // namespace engine
