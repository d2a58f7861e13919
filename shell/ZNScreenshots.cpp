/*
 * Renders a camera into one shared render target, reads the pixels back into one shared texture,
 * and then cuts, saves or exports that last picture. The cut and the watermark pass read the same
 * target again, so both need a capture first. A picture loaded from a file has no render target;
 * its path is remembered, and saving then copies the file instead of encoding the texture. Album
 * exports write a time-stamped file and afterwards hand its path to the native part. A watermark
 * job is armed by one call and finished some frames later by the per-frame step.
 */
#include "shell/ZNScreenshots.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "shell/ZNNativeCalls.h"

using engine::RenderTexture;
using engine::Texture2D;

std::shared_ptr<RenderTexture> ZNScreenshots::s_lastCSRender;
std::shared_ptr<Texture2D> ZNScreenshots::s_lastCSTexture;
std::string ZNScreenshots::s_lastCSFromFileName;
AppendWatermarkInfo ZNScreenshots::s_watermarkInfo;

namespace {

constexpr const char* kCaptureFirst = "Please use CaptureScreen before call me!";

std::shared_ptr<Texture2D> NewPicture(int w, int h, bool isTransparent) {
  auto t = std::make_shared<Texture2D>(w, h, isTransparent ? engine::TextureFormat::RGBA32 : engine::TextureFormat::RGB24,
                                       false);
  // Clamp keeps filtering at an edge from mixing in pixels of the opposite side.
  t->set_wrapMode(engine::TextureWrapMode::Clamp);
  return t;
}

// Reads a rectangle of the render target into the texture, leaving the active target as it was.
void ReadInto(Texture2D& texture, RenderTexture& source, const engine::Rect& rect) {
  RenderTexture* before = RenderTexture::active();
  // ReadPixels copies from the active target, so the source must be active first. The earlier
  // target is put back last, or later drawing would land in the screenshot target.
  RenderTexture::set_active(&source);
  texture.ReadPixels(rect, 0, 0);
  texture.Apply();
  RenderTexture::set_active(before);
}

bool WritePng(const Texture2D& texture, const std::string& path) {
  auto png = texture.EncodeToPNG();
  // An empty result means the encoding failed; returning here leaves a file already at that path
  // untouched.
  if (png.empty()) return false;
  return engine::WriteFileAtomic(path, std::span<const std::uint8_t>(png.data(), png.size()));
}

// Reads the complete file into memory and writes the same bytes, so a GIF keeps its frames and a
// picture is not encoded twice. An unreadable source is logged; a failed write shows only in the
// result.
bool CopyWhole(const std::string& from, const std::string& to) {
  auto bytes = engine::ReadFileBytes(from);
  if (!bytes) {
    engine::Log::Error("ZNUtils: cannot read " + from);
    return false;
  }
  return engine::WriteFileAtomic(to, std::span<const std::uint8_t>(bytes->data(), bytes->size()));
}

std::string WithSlash(std::string folder) {
  // Callers append the file name directly: "/a/b" becomes "/a/b/". An empty folder stays empty,
  // since adding a slash would turn it into the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string PersistentFolder() { return WithSlash(engine::Paths::persistentDataPath()); }

// The album folder for folderName, asked of the native part; the persistent data folder without one.
std::string AlbumFolder(const std::string& folderName) {
  std::string folder = ZNNativeCalls::CallAction_Retstr(5, folderName);
  if (folder.empty()) return PersistentFolder();
  return WithSlash(folder);
}

std::string LocalTimeStamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // Four digits for the year and two for each of the five other fields make 14 characters plus the
  // terminator, which fits the buffer.
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

void TellGallery(const std::string& path) {
  // Callers write the file first, because the native part gets a path and not the picture itself.
  ZNNativeCalls::CallAction_Void(17, path);
  ZNNativeCalls::CallAction_Void(34, "");
}

}  // namespace

std::string ZNScreenshots::TemporaryFolder() {
  std::string folder = ZNNativeCalls::GetTemporaryFolderPath();
  // The native answer is used as it stands, while callers append a file name directly, so it has
  // to end with a slash. The fallback gets its slash from WithSlash.
  return folder.empty() ? PersistentFolder() : folder;
}

std::shared_ptr<Texture2D> ZNScreenshots::CaptureScreen(bool isTransparent, int cullingMask) {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) {
    engine::Log::Info("ZNUtils CaptureScreen: not found the mainCamera.");
    return nullptr;
  }
  return CaptureScreen(camera, isTransparent, cullingMask);
}

std::shared_ptr<Texture2D> ZNScreenshots::CaptureScreen(engine::Camera* camera, bool isTransparent, int cullingMask) {
  if (!camera) return nullptr;
  // With an old file name still set, saving would copy that file instead of writing this capture.
  s_lastCSFromFileName.clear();
  const int savedMask = camera->cullingMask;
  // The mask is changed for this one render and put back below. Since -1 is also the all-layers
  // mask, passing it cannot widen a camera that draws fewer layers.
  if (cullingMask != -1) camera->cullingMask = cullingMask;
  const int w = engine::Screen::width(), h = engine::Screen::height();
  if (!s_lastCSRender) s_lastCSRender = std::make_shared<RenderTexture>(w, h, 24, engine::RenderTextureFormat::ARGB32);
  // A texture of another size, such as a 200 x 100 cut left from before, is replaced. One of the
  // right size is reused, so a pointer returned by an earlier capture then shows the new picture
  // too.
  if (s_lastCSTexture && (s_lastCSTexture->width() != w || s_lastCSTexture->height() != h)) s_lastCSTexture.reset();
  if (!s_lastCSTexture) s_lastCSTexture = NewPicture(w, h, isTransparent);
  engine::SceneRenderer::RenderCamera(*camera, *s_lastCSRender);
  ReadInto(*s_lastCSTexture, *s_lastCSRender, engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
  camera->cullingMask = savedMask;
  return s_lastCSTexture;
}

std::shared_ptr<Texture2D> ZNScreenshots::ClipCaptureScreenTexture(int x, int y, int w, int h, bool isTransparent) {
  if (!s_lastCSRender || !s_lastCSTexture) {
    engine::Log::Error(kCaptureFirst);
    return nullptr;
  }
  if (w <= 0 || h <= 0) {
    engine::Log::Error(fmt::format("ZNUtils ClipCaptureScreenTexture: an empty rectangle ({} x {})", w, h));
    return nullptr;
  }
  // A new texture leaves the full capture intact for those who hold it. The render target is only
  // read, so a second cut is again taken from the whole capture: x 100, y 50, 200 x 100 covers
  // columns 100 to 299 and rows 50 to 149.
  s_lastCSTexture = NewPicture(w, h, isTransparent);
  ReadInto(*s_lastCSTexture, *s_lastCSRender,
           engine::Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)));
  return s_lastCSTexture;
}

std::shared_ptr<Texture2D> ZNScreenshots::CaptureScreenFromFile(const std::string& fullPath) {
  // The old render target has to go as well, otherwise a cut or watermark would work on the
  // earlier capture instead of being refused.
  ReleaseLastScreenshot();
  s_lastCSFromFileName = fullPath;
  std::string address = fullPath.find("://") == std::string::npos ? "file://" + fullPath : fullPath;
  auto request = engine::WebRequest::Get(address);
  request->set_allowLocalFiles(true);
  request->Send();
  // The calling thread waits here, so a slow source holds up the caller until the time limit.
  if (!request->WaitBlocking(kFileLoadSeconds) || request->isNetworkError()) {
    request->Abort();
    return nullptr;
  }
  auto picture = std::make_shared<Texture2D>(2, 2);
  const auto& bytes = request->data();
  if (!picture->LoadImage(std::span<const std::uint8_t>(bytes.data(), bytes.size()))) {
    engine::Log::Error("ZNUtils CaptureScreenFromFile: not a picture: " + fullPath);
    return nullptr;
  }
  // Set only after decoding worked, so a failed load leaves no last texture.
  s_lastCSTexture = picture;
  return s_lastCSTexture;
}

bool ZNScreenshots::SaveLastScreenshot(const std::string& toFileNameFullPath, bool) {
  // The remembered file wins over the texture. The copy keeps the source's format whatever
  // extension the target path has.
  if (!s_lastCSFromFileName.empty()) return CopyWhole(s_lastCSFromFileName, toFileNameFullPath);
  if (!s_lastCSTexture) return false;
  return WritePng(*s_lastCSTexture, toFileNameFullPath);
}

std::optional<std::string> ZNScreenshots::SaveLastScreenshot(bool isTransparent) {
  std::string path = TemporaryFolder() + "screenshot.png";
  if (!SaveLastScreenshot(path, isTransparent)) return std::nullopt;
  return path;
}

std::string ZNScreenshots::SaveTextureToTemporaryFolderPath(const std::shared_ptr<Texture2D>& texture) {
  return SaveTextureToDisk(texture, TemporaryFolder() + "temptexture.png");
}

std::string ZNScreenshots::SaveTextureToDisk(const std::shared_ptr<Texture2D>& texture,
                                             const std::string& fileNameFullPath) {
  // The path is returned even when the write failed; the log entry is the only sign of it.
  if (!texture || !WritePng(*texture, fileNameFullPath)) engine::Log::Error("ZNUtils: cannot write " + fileNameFullPath);
  return fileNameFullPath;
}

std::string ZNScreenshots::SaveGifToTemporaryFolderPath(const std::string& path) {
  return SaveGifToDisk(path, TemporaryFolder() + "tempgif.gif");
}

std::string ZNScreenshots::SaveGifToDisk(const std::string& path, const std::string& fileNameFullPath) {
  CopyWhole(path, fileNameFullPath);
  return fileNameFullPath;
}

void ZNScreenshots::SaveTextureToSystemAlbum(const std::shared_ptr<Texture2D>& texture, const std::string& folderName) {
  std::string path = AlbumFolder(folderName) + LocalTimeStamp() + ".png";
  SaveTextureToDisk(texture, path);
  TellGallery(path);
}

void ZNScreenshots::SaveGifToSystemAlbum(const std::string& path) {
  // The album is named after the folder holding the GIF: "/data/pets/cat.gif" gives "pets".
  std::string holder = std::filesystem::path(path).parent_path().filename().string();
  std::string target = AlbumFolder(holder) + LocalTimeStamp() + ".gif";
  SaveGifToDisk(path, target);
  TellGallery(target);
}

void ZNScreenshots::SaveLastScreenshotToSystemAlbum(const std::string& folderName) {
  std::string path = AlbumFolder(folderName) + LocalTimeStamp() + ".png";
  if (SaveLastScreenshot(path, false)) TellGallery(path);
}

void ZNScreenshots::ReleaseLastScreenshot() {
  // Release frees the target's graphics memory at once, even while someone else holds the pointer.
  // The texture just loses this reference and lives on for its other holders.
  if (s_lastCSRender) s_lastCSRender->Release();
  s_lastCSRender.reset();
  s_lastCSTexture.reset();
}

void ZNScreenshots::AppendWatermarkTemplate(engine::GameObject* watermarkTemplate, EventAppendWatermarkOver callback,
                                            float waitTime, int cameraDepth) {
  AppendWatermarkInfo& job = s_watermarkInfo;
  // Hides the overlay of a job that has not finished, so that two are not shown together.
  if (job.CurWatermarkTemp) job.CurWatermarkTemp->SetActive(false);
  job.CurWatermarkTemp = nullptr;
  engine::Camera* camera = engine::Camera::main();
  if (!s_lastCSRender || !s_lastCSTexture) {
    engine::Log::Error(kCaptureFirst);
    // The pending job is dropped too, and its callback is not called.
    job.WaitTime = 0.f;
    job.NeedAppendWatermark = false;
    job.OnAppendWatermarkOver = nullptr;
    return;
  }
  if (!camera) {
    engine::Log::Info("ZNUtils CaptureScreen: not found the mainCamera.");
    return;
  }
  job.OnAppendWatermarkOver = std::move(callback);
  job.CurWatermarkTemp = watermarkTemplate;
  job.WaitTime = waitTime;
  job.NeedAppendWatermark = true;
  // Kept before the depth is changed, so the step can put it back after its render.
  job.UICameraDepth = camera->depth;
  camera->depth = static_cast<float>(cameraDepth);
  if (watermarkTemplate) watermarkTemplate->SetActive(true);
}

void ZNScreenshots::AppendWatermarkStep() {
  AppendWatermarkInfo& job = s_watermarkInfo;
  if (!job.NeedAppendWatermark) return;
  // Zero still counts as waiting, so even a wait of 0 lets one step pass. With 0.05 s and frames
  // of 0.02 s, the rest goes 0.03, 0.01, -0.01, and the fourth step takes the picture.
  if (job.WaitTime >= 0.f) {
    job.WaitTime -= engine::Time::deltaTime();
    return;
  }
  job.NeedAppendWatermark = false;
  engine::Camera* camera = engine::Camera::main();
  // If the camera or the capture has gone meanwhile, nothing is rendered, but the overlay is still
  // hidden and the callback gets whatever texture is left, possibly null.
  if (camera && s_lastCSRender && s_lastCSTexture) {
    engine::SceneRenderer::RenderCamera(*camera, *s_lastCSRender);
    camera->depth = job.UICameraDepth;
    ReadInto(*s_lastCSTexture, *s_lastCSRender,
             engine::Rect(0, 0, static_cast<float>(s_lastCSTexture->width()),
                          static_cast<float>(s_lastCSTexture->height())));
  }
  if (job.CurWatermarkTemp) job.CurWatermarkTemp->SetActive(false);
  // The callback is moved out and its slot emptied before the call, so it can arm a new job
  // without that job being wiped here.
  auto done = std::move(job.OnAppendWatermarkOver);
  job.OnAppendWatermarkOver = nullptr;
  if (done) done(s_lastCSTexture);
}
