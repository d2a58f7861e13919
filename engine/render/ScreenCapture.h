#pragma once
// Pictures of the rendered frame: the screen texture the scene renderer drew
// last (cameras, overlay canvases and the immediate-mode GUI), read back.
#include <memory>
#include <string>

namespace engine {

class Texture2D;

class ScreenCapture {
 public:
  // A new texture (RGBA32, clamped, the screen's size) holding the last frame.
  static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
  // Writes the last frame as a PNG file (whole: a temporary file, then a
  // rename); false, logged, when it cannot be written.
  static bool CaptureScreenshot(const std::string& path);
};

}  // namespace engine
