#pragma once
// Texture utilities for drawings: save a texture as a PNG file, load a PNG or
// JPEG file into a texture, read a render texture back, copy a texture into a
// render texture, scale a texture, cut a rectangle out of a render texture,
// list the PNG files of a folder, delete a file, and bleed colour into
// transparent pixels. Main thread only; files are read and written at once.
//
// "Absent" results are null. Textures given as arguments may be null or
// destroyed; that counts as absent.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

// The folder of a save could not be made.
class DirectoryNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Texture2DIO {
 public:
  Texture2DIO() = delete;

  // A pixel whose alpha is above this counts as opaque in FixTransparency.
  static constexpr int LOW_ALPHA = 0;

  // Writes the texture's PNG bytes to url (whole: a temporary file, then a
  // rename), creating the folder (the part before the last "/") with its
  // parents, and logs "Save Texture2D: " + url. A folder that cannot be made
  // throws DirectoryNotFoundError("Create " + folder + " fail!!"); a write
  // that fails throws std::runtime_error. A url without "/" is written in
  // the working folder. A null texture is logged and nothing is written.
  static void SaveTexture(const engine::Texture2D* texture, const std::string& url);

  // The PNG or JPEG file as a texture named after the file (without its
  // extension), logging "Load Texture2D: " + url; RGBA32 or RGB24 (JPEG),
  // no mip chain, wrap Clamp. A missing file logs "Load " + url + " fail!"
  // and gives null; a file that does not decode, or holds a single pixel,
  // gives null without a log. A file that exists but cannot be read throws
  // std::runtime_error.
  static std::shared_ptr<engine::Texture2D> LoadTexture2DByIO(const std::string& url);

  // A new texture (no mip chain) holding the render texture's pixels; the
  // active render texture is restored after. Null (no log) without rt.
  static std::shared_ptr<engine::Texture2D> RenderTextureToTexture2D(
      engine::RenderTexture* rt, engine::TextureFormat format = engine::TextureFormat::RGBA32);

  // Copies t over the whole of rt (Graphics::Blit).
  static void RenderingTexture2D(engine::Texture* t, engine::RenderTexture* rt);

  // A scaled copy: (width * scale) x (height * scale), each truncated, every
  // pixel sampled bilinearly at (x / (width * scale), y / (height * scale));
  // when |scale - 1| <= 0.00001 an exact same-size copy. The source's format,
  // no mip chain. Null without src; a scale that is not above 0, or a result
  // of no pixels or above 8192 pixels a side, is logged and gives null.
  static std::shared_ptr<engine::Texture2D> ZoomTexture2D(const engine::Texture2D* src, float scale);

  // A copy in which transparent pixels up to four steps (along the pixel
  // array, row after row) from an opaque one take the truncated average
  // colour of their filled neighbours, staying fully transparent; farther
  // ones become transparent black. RGBA32 with mip maps, named as tex. Null
  // (logged) without tex.
  static std::shared_ptr<engine::Texture2D> FixTransparency(const engine::Texture2D* tex);

  // The rectangle (bottom-left origin; size truncated) of the render texture
  // as a new texture: ARGB32 when isTransparent, else RGB24 (opaque), no mip
  // chain. The active render texture becomes none. Without renderTexture:
  // the error "Clip RenderTexture: Texture is Null!" and null; a rectangle
  // under one pixel wide or high is logged and gives null.
  static std::shared_ptr<engine::Texture2D> ClipRenderTextureToTexture2D(engine::RenderTexture* renderTexture,
                                                                         const engine::Rect& rect,
                                                                         bool isTransparent = false);

  // Paths (url joined with the name) of the regular files directly in the
  // folder whose names end in ".png", in the order the file system lists
  // them; empty when url is not a folder.
  static std::vector<std::string> ReadAllTexture2DPath(const std::string& url);

  // Deletes the file; nothing when there is none. A folder is not deleted
  // and a failure throws std::filesystem::filesystem_error.
  static void DeleteFile(const std::string& path);
};
