#pragma once
// The ZNUtils screenshots: a picture of what a camera sees (one screen-sized
// render target made once and kept), a cut of it, the last picture saved as
// a PNG file or put into the photo album, and the watermark: an overlay
// shown for a short time and captured with the picture. One last screenshot
// per process.
//
// Without a native part (no temporary or album folder answered) files go to
// the persistent data folder.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Object.h"

namespace engine {
class Camera;
class GameObject;
class RenderTexture;
class Texture2D;
}  // namespace engine

// Raised with the finished picture.
using EventAppendWatermarkOver = std::function<void(std::shared_ptr<engine::Texture2D> resultTexture)>;

// The pending watermark job.
struct AppendWatermarkInfo {
  bool NeedAppendWatermark = false;
  float WaitTime = 0.f;
  engine::Ref<engine::GameObject> CurWatermarkTemp;
  float UICameraDepth = 0.f;
  EventAppendWatermarkOver OnAppendWatermarkOver;
};

class ZNScreenshots {
 public:
  // How long a picture file may take to load.
  static constexpr double kFileLoadSeconds = 3.0;

  static std::shared_ptr<engine::RenderTexture> s_lastCSRender;
  static std::shared_ptr<engine::Texture2D> s_lastCSTexture;
  static std::string s_lastCSFromFileName;
  static AppendWatermarkInfo s_watermarkInfo;

  // With the main camera; none (logged) without one. A culling mask of -1 keeps the camera's own.
  static std::shared_ptr<engine::Texture2D> CaptureScreen(bool isTransparent, int cullingMask);
  static std::shared_ptr<engine::Texture2D> CaptureScreen(engine::Camera* camera, bool isTransparent, int cullingMask);
  // A picture file (a path or an address) as the last screenshot; none when it does not load within 3 s.
  static std::shared_ptr<engine::Texture2D> CaptureScreenFromFile(const std::string& fullPath);
  // The rectangle (pixels, lower-left origin) of the last capture; it becomes the last screenshot.
  static std::shared_ptr<engine::Texture2D> ClipCaptureScreenTexture(int x, int y, int w, int h, bool isTransparent);
  static std::shared_ptr<engine::Texture2D> GetLastScreenshotTexture2D() { return s_lastCSTexture; }

  // The file a picture came from is copied as it is; a captured one is written as PNG.
  static bool SaveLastScreenshot(const std::string& toFileNameFullPath, bool isTransparent);
  // To the temporary folder as "screenshot.png"; none when nothing was written.
  static std::optional<std::string> SaveLastScreenshot(bool isTransparent);
  static std::string SaveTextureToTemporaryFolderPath(const std::shared_ptr<engine::Texture2D>& texture);
  static std::string SaveTextureToDisk(const std::shared_ptr<engine::Texture2D>& texture,
                                       const std::string& fileNameFullPath);
  static std::string SaveGifToTemporaryFolderPath(const std::string& path);
  static std::string SaveGifToDisk(const std::string& path, const std::string& fileNameFullPath);
  // Into the album folder the native part names, as "<yyyyMMddHHmmss>.png" (".gif"), then the gallery is told.
  static void SaveTextureToSystemAlbum(const std::shared_ptr<engine::Texture2D>& texture, const std::string& folderName);
  static void SaveGifToSystemAlbum(const std::string& path);
  static void SaveLastScreenshotToSystemAlbum(const std::string& folderName);
  static void ReleaseLastScreenshot();

  // Shows the overlay with the main camera at cameraDepth; waitTime seconds
  // later the picture is taken again with it, the overlay hidden and the
  // callback told.
  static void AppendWatermarkTemplate(engine::GameObject* watermarkTemplate, EventAppendWatermarkOver callback,
                                      float waitTime, int cameraDepth);
  // The watermark job's step, after every frame (the root object calls it).
  static void AppendWatermarkStep();

  // Where files go without a named folder: the native temporary folder, else the persistent data folder (ends with "/").
  static std::string TemporaryFolder();
};
