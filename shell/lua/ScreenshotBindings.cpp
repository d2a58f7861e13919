/*
 * Publishes the screenshot, GIF and watermark functions to Lua under the ZNUtils name, although
 * they live in ZNScreenshots. The watermark settings class is bound ahead of them, as one property
 * hands Lua a pointer to such an object.
 */
#include "shell/lua/ScreenshotBindings.h"

#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "shell/ZNUtils.h"

namespace lua = engine::lua;

void RegisterScreenshotBindings() {
  // Tests the settings class and not ZNUtils, because other parts bind ZNUtils too and its
  // presence would say nothing about these functions.
  if (lua::detail::Registry::Get().FindClass(typeid(AppendWatermarkInfo))) return;
  using W = AppendWatermarkInfo;
  lua::Bind<W>("AppendWatermarkInfo")
      .LongLived()
      .Field("NeedAppendWatermark", &W::NeedAppendWatermark)
      .Field("WaitTime", &W::WaitTime)
      .Field("CurWatermarkTemp", &W::CurWatermarkTemp)
      .Field("UICameraDepth", &W::UICameraDepth);
  using Z = ZNScreenshots;
  // The settings come out by address, so a script's writes reach the shared object; the last
  // texture and file name come out by value. None of the three has a setter.
  lua::Bind<ZNUtils>("ZNUtils")
      .StaticProperty("s_watermarkInfo", [] { return &Z::s_watermarkInfo; })
      .StaticProperty("s_lastCSTexture", [] { return Z::s_lastCSTexture; })
      .StaticProperty("s_lastCSFromFileName", [] { return Z::s_lastCSFromFileName; })
      .StaticMethod("CaptureScreen", [](bool isTransparent, int cullingMask) { return Z::CaptureScreen(isTransparent, cullingMask); })
      .StaticMethod("CaptureScreen", [](engine::Camera* camera, bool isTransparent, int cullingMask) {
        // The two forms differ in their first argument: a boolean there means the form without a
        // camera.
        return Z::CaptureScreen(camera, isTransparent, cullingMask);
      })
      .StaticMethod("CaptureScreenFromFile", &Z::CaptureScreenFromFile)
      .StaticMethod("ClipCaptureScreenTexture", &Z::ClipCaptureScreenTexture)
      .StaticMethod("GetLastScreenshotTexture2D", &Z::GetLastScreenshotTexture2D)
      .StaticMethod("SaveLastScreenshot", [](const std::string& path, bool isTransparent) {
        // With a path first, the flag moves to second place; the other form takes the flag alone.
        return Z::SaveLastScreenshot(path, isTransparent);
      })
      .StaticMethod("SaveLastScreenshot", [](bool isTransparent) { return Z::SaveLastScreenshot(isTransparent); })
      .StaticMethod("SaveTextureToTemporaryFolderPath", &Z::SaveTextureToTemporaryFolderPath)
      .StaticMethod("SaveTextureToDisk", &Z::SaveTextureToDisk)
      .StaticMethod("SaveGifToTemporaryFolderPath", &Z::SaveGifToTemporaryFolderPath)
      .StaticMethod("SaveGifToDisk", &Z::SaveGifToDisk)
      .StaticMethod("SaveTextureToSystemAlbum", &Z::SaveTextureToSystemAlbum)
      .StaticMethod("SaveGifToSystemAlbum", &Z::SaveGifToSystemAlbum)
      .StaticMethod("SaveLastScreenshotToSystemAlbum", &Z::SaveLastScreenshotToSystemAlbum)
      .StaticMethod("ReleaseLastScreenshot", &Z::ReleaseLastScreenshot)
      .StaticMethod("AppendWatermarkTemplate", &Z::AppendWatermarkTemplate)
      .StaticMethod("AppendWatermarkStep", &Z::AppendWatermarkStep);
}
