/*
 * Moves pictures between image files, textures and render textures, and reworks their pixels. The
 * functions are independent and keep no state of their own; what they share is the global active
 * render texture, which the read-back functions switch because ReadPixels takes its pixels from
 * there. Unusable arguments mostly end in null, while file system failures are thrown.
 */
#include "painting/Texture2DIO.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/render/Graphics.h"

namespace fs = std::filesystem;

using engine::Color32;
using engine::Log;
using engine::Rect;
using engine::RenderTexture;
using engine::Texture2D;
using engine::TextureFormat;

namespace {

bool Present(const engine::Object* o) { return o && o->IsAlive(); }

// Whole pixels of a size given in floats: truncated, NaN and negatives as 0,
// and anything above the texture cap as one past it (so callers refuse it).
int WholePixels(double v) {
  // Written as a negated test so that NaN, for which the comparison is false, also gives 0.
  if (!(v > 0.0)) return 0;
  // The limit is tested before the cast, since converting a double outside the range of int is
  // undefined. With a cap of 8192, 8192.5 still truncates to 8192, while 8193 and above become
  // 8193.
  return v >= engine::kMaxTextureSize + 1.0 ? engine::kMaxTextureSize + 1 : static_cast<int>(v);
}

}  // namespace

void Texture2DIO::SaveTexture(const Texture2D* texture, const std::string& url) {
  if (!Present(texture)) {
    Log::Error("Save Texture2D: Texture is Null! " + url);
    return;
  }
  const std::size_t slash = url.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = url.substr(0, slash);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      fs::create_directories(folder, ec);
      // The folder is looked up again instead of judging by ec, so one that another process made
      // in the meantime counts as success.
      if (!fs::is_directory(folder, ec)) throw DirectoryNotFoundError("Create " + folder + " fail!!");
    }
  }
  // Encoding comes before the write, so a texture that cannot be encoded leaves a file already at
  // url as it was.
  const std::vector<std::uint8_t> bytes = texture->EncodeToPNG();
  if (bytes.empty()) {
    Log::Error("Save Texture2D: texture '" + texture->name() + "' cannot be encoded; " + url + " is not written");
    return;
  }
  std::string error;
  if (!engine::WriteFileAtomic(url, std::span<const std::uint8_t>(bytes), &error))
    throw std::runtime_error("Save Texture2D: " + url + ": " + error);
  Log::Info("Save Texture2D: " + url);
}

std::shared_ptr<Texture2D> Texture2DIO::LoadTexture2DByIO(const std::string& url) {
  std::error_code ec;
  if (!fs::is_regular_file(url, ec)) {
    Log::Info("Load " + url + " fail!");
    return nullptr;
  }
  auto bytes = engine::ReadFileBytes(url);
  if (!bytes) throw std::runtime_error("Load Texture2D: cannot read " + url);
  auto tex = std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA32, false, true);
  tex->set_wrapMode(engine::TextureWrapMode::Clamp);
  // The texture starts out as 1 x 1, so a result that is still a single pixel is treated like a
  // failed decode.
  if (!tex->LoadImage(std::span<const std::uint8_t>(*bytes)) ||
      static_cast<long long>(tex->width()) * tex->height() <= 1) {
    engine::DestroyImmediate(tex.get());
    return nullptr;
  }
  tex->set_name(fs::path(url).stem().string());
  Log::Info("Load Texture2D: " + url);
  return tex;
}

std::shared_ptr<Texture2D> Texture2DIO::RenderTextureToTexture2D(RenderTexture* rt, TextureFormat format) {
  if (!Present(rt)) return nullptr;
  RenderTexture* previous = RenderTexture::active();
  // ReadPixels reads from the active target, so rt has to be active for the read and the former
  // target is put back afterwards.
  RenderTexture::set_active(rt);
  auto tex = std::make_shared<Texture2D>(rt->width(), rt->height(), format, false);
  tex->ReadPixels(Rect(0.0f, 0.0f, static_cast<float>(rt->width()), static_cast<float>(rt->height())), 0, 0);
  tex->Apply();
  RenderTexture::set_active(previous);
  return tex;
}

void Texture2DIO::RenderingTexture2D(engine::Texture* t, RenderTexture* rt) { engine::Graphics::Blit(t, rt); }

std::shared_ptr<Texture2D> Texture2DIO::ZoomTexture2D(const Texture2D* src, float scale) {
  if (!Present(src)) return nullptr;
  if (!(scale > 0.0f)) {
    Log::Warningf("Zoom Texture2D: scale {} is not above 0", scale);
    return nullptr;
  }
  if (!src->isReadable()) {
    Log::Error("Zoom Texture2D: texture '" + src->name() + "' is not readable");
    return nullptr;
  }
  const int w = src->width(), h = src->height();
  std::shared_ptr<Texture2D> out;
  if (std::fabs(scale - 1.0f) > 0.00001f) {
    const float sw = static_cast<float>(w) * scale, sh = static_cast<float>(h) * scale;
    const int nw = WholePixels(sw), nh = WholePixels(sh);
    if (nw < 1 || nh < 1 || nw > engine::kMaxTextureSize || nh > engine::kMaxTextureSize) {
      Log::Warningf("Zoom Texture2D: {} x {} scaled by {} gives {} x {} pixels; nothing made", w, h, scale, sw, sh);
      return nullptr;
    }
    out = std::make_shared<Texture2D>(nw, nh, src->format(), false);
    // Dividing by the untruncated size keeps the sampling step at 1 / scale source pixels. A 101
    // pixel wide source at scale 0.5 has sw 50.5 and nw 50, so the last column, 49, samples at 49
    // / 50.5 = 0.970.
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x)
        out->SetPixel(x, y, src->GetPixelBilinear(static_cast<float>(x) / sw, static_cast<float>(y) / sh));
  } else {
    out = std::make_shared<Texture2D>(w, h, src->format(), false);
    out->SetPixels32(src->GetPixels32());
  }
  out->Apply();
  return out;
}

// Spreads colour outward from the opaque pixels, one step per pass, so that filtering along a
// picture's edge mixes in a matching colour instead of black.
std::shared_ptr<Texture2D> Texture2DIO::FixTransparency(const Texture2D* tex) {
  if (!Present(tex)) {
    Log::Error("Fix Transparency: Texture is Null!");
    return nullptr;
  }
  if (!tex->isReadable()) {
    Log::Error("Fix Transparency: texture '" + tex->name() + "' is not readable");
    return nullptr;
  }
  const int width = tex->width(), height = tex->height();
  std::vector<Color32> pixels = tex->GetPixels32();
  // Signed, because a neighbour's index may fall below 0 and is tested for that.
  const long long n = static_cast<long long>(pixels.size());
  std::vector<Color32> out(pixels.size(), Color32{});
  std::vector<char> filled(pixels.size(), 0);
  for (long long i = 0; i < n; ++i) {
    if (pixels[i].a > LOW_ALPHA) {
      filled[i] = 1;
      out[i] = pixels[i];
    }
  }
  // Steps through the flat pixel array to the pixel before, the pixel after and the same column
  // one row down and up; only the two ends of the array bound them.
  const long long neighbours[4] = {-1, 1, -static_cast<long long>(width), width};
  for (int pass = 0; pass < 4; ++pass) {
    // Pixels filled during this pass must not count as neighbours until the next one; without the
    // snapshot, colour would run along the scan direction in a single pass.
    std::vector<char> filledBefore = filled;
    for (long long i = 0; i < n; ++i) {
      if (filledBefore[i]) continue;
      unsigned r = 0, g = 0, b = 0, count = 0;
      for (long long step : neighbours) {
        const long long j = i + step;
        if (j < 0 || j >= n || !filledBefore[j]) continue;
        r += pixels[j].r;
        g += pixels[j].g;
        b += pixels[j].b;
        ++count;
      }
      if (count == 0) continue;
      // Red values 200, 100 and 101 from three neighbours give 401 / 3 = 133. Alpha stays 0, so
      // the picture looks the same.
      out[i] = Color32(static_cast<std::uint8_t>(r / count), static_cast<std::uint8_t>(g / count),
                       static_cast<std::uint8_t>(b / count), 0);
      filled[i] = 1;
    }
    // The next pass averages the colours just filled in, so they have to be in pixels by then.
    pixels = out;
  }
  auto result = std::make_shared<Texture2D>(width, height);
  result->set_name(tex->name());
  result->SetPixels32(pixels);
  result->Apply();
  return result;
}

std::shared_ptr<Texture2D> Texture2DIO::ClipRenderTextureToTexture2D(RenderTexture* renderTexture, const Rect& rect,
                                                                     bool isTransparent) {
  if (!Present(renderTexture)) {
    Log::Error("Clip RenderTexture: Texture is Null!");
    return nullptr;
  }
  const int w = WholePixels(rect.width), h = WholePixels(rect.height);
  if (w < 1 || h < 1 || w > engine::kMaxTextureSize || h > engine::kMaxTextureSize) {
    Log::Warningf("Clip RenderTexture: rectangle ({}, {}, {}, {}) gives no texture", rect.x, rect.y, rect.width,
                  rect.height);
    return nullptr;
  }
  auto tex = std::make_shared<Texture2D>(w, h, isTransparent ? TextureFormat::ARGB32 : TextureFormat::RGB24, false);
  RenderTexture::set_active(renderTexture);
  tex->ReadPixels(rect, 0, 0);
  tex->Apply();
  // Unlike in RenderTextureToTexture2D the former target is not put back; a caller that is still
  // drawing has to set its own again.
  RenderTexture::set_active(nullptr);
  return tex;
}

std::vector<std::string> Texture2DIO::ReadAllTexture2DPath(const std::string& url) {
  std::vector<std::string> paths;
  std::error_code ec;
  if (!fs::is_directory(url, ec)) return paths;
  for (fs::directory_iterator it(url, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that one unreadable entry is skipped without ending the loop,
    // which stops on ec.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::string name = it->path().filename().string();
    // The length test keeps size() - 4 from wrapping around on short names. The comparison is
    // case-sensitive, so "a.PNG" is not listed.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0)
      paths.push_back((fs::path(url) / name).string());
  }
  return paths;
}

void Texture2DIO::DeleteFile(const std::string& path) {
  std::error_code ec;
  // The status is that of a link itself, not of its target, so a link to a folder passes the
  // folder test and only the link is removed.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return;
  if (fs::is_directory(status))
    throw fs::filesystem_error("Delete file: a folder is not deleted", path,
                               std::make_error_code(std::errc::is_a_directory));
  // remove also returns false, with ec clear, when the file vanished since the check; that is no
  // failure.
  if (!fs::remove(path, ec) && ec) throw fs::filesystem_error("Delete file", path, ec);
}
