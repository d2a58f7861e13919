/*
 * Gathers static helpers that scripts call for curve points, scene parenting, text files and
 * screenshots. Little state lives here: the A/B group in sABType and an install marker kept in the
 * engine's preferences. The longest path is the screenshot one. SavePartScreenByGo turns a UI
 * rectangle into screen pixels through GetPixelSizeAdjustment and PartScreenRect,
 * SavePartScreenshot has GetTexture2DByPartScreen render and read back that area,
 * RemoveTextureBlackEdged adjusts the colours, and the PNG is written in one atomic step. Failures
 * are mostly logged and reported as false, null or an empty value rather than thrown.
 */
#include "toolkit/utils/KestoCSUtils.h"

#include <cmath>

#include "content/ResourcesManager.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "shell/ZNSceneUtils.h"

using engine::Vector3;

KestoCSUtils& KestoCSUtils::SharedInstance() {
  static KestoCSUtils instance;
  return instance;
}

// Replaces just the NoneType value, so a group chosen earlier survives repeated calls. Setting
// sABType back to NoneType makes the next GetCurrentABType settle on AType again.
void KestoCSUtils::InitABConfVersion() {
  if (sABType == ABConfVersionType::NoneType) sABType = ABConfVersionType::AType;
}

ABConfVersionType KestoCSUtils::GetCurrentABType() {
  InitABConfVersion();
  return sABType;
}

void KestoCSUtils::SetInstallABConfVersion() {
  // The version string itself is the key, so a marker written under one version is not found under
  // the next, and GetInstallABConfVersion then falls back to 0.
  engine::Prefs::SetInt(engine::Application::version(), 1);
  engine::Prefs::Save();
}

int KestoCSUtils::GetInstallABConfVersion() { return engine::Prefs::GetInt(engine::Application::version(), 0); }

Vector3 KestoCSUtils::CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
  // The three weights add up to 1 for any t. At t = 0.5 they are 0.25, 0.5 and 0.25, so the
  // control point pulls the curve without lying on it.
  const float u = 1.f - t;
  return p0 * (u * u) + p1 * (2.f * u * t) + p2 * (t * t);
}

std::vector<Vector3> KestoCSUtils::GetBeizerList(int pointCount, Vector3 start, Vector3 control, Vector3 end) {
  std::vector<Vector3> out;
  if (pointCount <= 0) return out;
  out.reserve(static_cast<size_t>(pointCount));
  // With pointCount 4 the steps are t = 0.25, 0.5, 0.75 and 1. Both operands are cast to float
  // because an integer division would give 0 for each step but the last.
  for (int i = 1; i <= pointCount; ++i)
    out.push_back(CalculateCubicBezierPoint(static_cast<float>(i) / static_cast<float>(pointCount), start, control, end));
  return out;
}

engine::GameObject* KestoCSUtils::AddChild(engine::GameObject* parent, engine::GameObject* child,
                                           bool layerFollowParent) {
  return ZNSceneUtils::AddChild(parent, child, layerFollowParent);
}

std::shared_ptr<engine::Sprite> KestoCSUtils::GetSpriteByTexture(const std::shared_ptr<engine::Texture2D>& texture) {
  if (!texture) {
    engine::Log::Error("KestoCSUtils.GetSpriteByTexture texture is null");
    return nullptr;
  }
  // The rectangle is in texture pixels, taken from the texture's own size, so the sprite has to be
  // made again if a texture of another size replaces this one.
  return engine::Sprite::Create(
      texture, {0.f, 0.f, static_cast<float>(texture->width()), static_cast<float>(texture->height())}, {0.f, 0.f});
}

Vector3 KestoCSUtils::GetLocalPosByWorldPos(engine::GameObject* parentGo, Vector3 worldPos) {
  return parentGo ? parentGo->transform()->InverseTransformPoint(worldPos) : worldPos;
}

float KestoCSUtils::GetPixelSizeAdjustment() {
  engine::GameObject* ui = engine::GameObject::Find("GameUI");
  // A missing object and an object without a scaler both end as null here, so one test below
  // covers them together with a screen that has no size yet, which would otherwise be a divisor of
  // 0.
  auto* scaler = ui ? ui->GetComponent<engine::ui::CanvasScaler>() : nullptr;
  const int w = engine::Screen::width(), h = engine::Screen::height();
  if (!scaler || w <= 0 || h <= 0) {
    engine::Log::Warning("KestoCSUtils.GetPixelSizeAdjustment No find GameUI, return default value");
    return 1.f;
  }
  const engine::Vector2 ref = scaler->referenceResolution;
  // The shorter screen side decides, and a square screen counts as landscape. A 1280 x 720
  // reference on a 2560 x 1440 screen gives 720 / 1440 = 0.5 reference pixels per screen pixel.
  return w >= h ? ref.y / static_cast<float>(h) : ref.x / static_cast<float>(w);
}

bool KestoCSUtils::CreateTxtFile(const std::string& path, const std::string& name, const std::string& info) {
  // The name comes from a script: it names one file in the folder, nothing above or beside it.
  if (name.find('/') != std::string::npos || !engine::Resources::IsSafeRelativePath(name)) {
    engine::Log::Error("KestoCSUtils.CreateTxtFile: \"" + name + "\" is not a plain file name; nothing written");
    return false;
  }
  // The doubled slash acts as a single separator on POSIX systems. The extension is added here, so
  // the name is passed without it.
  const std::string file = path + "//" + name + ".txt";
  std::string error;
  if (!engine::WriteFileAtomic(file, info, &error)) {
    engine::Log::Error("KestoCSUtils.CreateTxtFile: " + file + ": " + error);
    return false;
  }
  engine::Log::Info("保存完毕，请检查是否保存成功！");
  engine::Log::Info("保存路径 ： " + file);
  return true;
}

std::string KestoCSUtils::GetStringByTxtPath(const std::string& path, const std::string& name) {
  engine::Log::Info("读取文件的路径：" + path + "//" + name + ".txt");
  // The asset is looked up by path alone. A failed load and an asset of another type both become
  // null in the cast, so the caller gets an empty string for them, just as for an empty text.
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(
      ResourcesManager::Load(typeid(engine::TextAsset), path, false));
  return text ? text->text() : std::string();
}

std::shared_ptr<engine::Texture2D> KestoCSUtils::RemoveTextureBlackEdged(
    const std::shared_ptr<engine::Texture2D>& texture) {
  if (!texture) return texture;
  // This is a working copy of the pixels, so the changes reach the texture only through SetPixels
  // below.
  std::vector<engine::Color> pixels = texture->GetPixels();
  for (engine::Color& c : pixels) {
    if (c.a <= 0.f) continue;  // nothing to divide by: the pixel stays as it is
    // A red of 0.25 at alpha 0.5 becomes 0.5, while 0.6 at alpha 0.5 would be 1.2 and is clamped
    // to 1. Alpha keeps its value, so a second pass over the same texture would divide again and
    // brighten it further.
    c.r = engine::Mathf::Clamp01(c.r / c.a);
    c.g = engine::Mathf::Clamp01(c.g / c.a);
    c.b = engine::Mathf::Clamp01(c.b / c.a);
  }
  // The caller's own texture is changed and handed back; no new one is made.
  texture->SetPixels(pixels);
  return texture;
}

std::shared_ptr<engine::Texture2D> KestoCSUtils::GetTexture2DByPartScreen(int x, int y, int w, int h) {
  engine::Camera* cam = engine::Camera::main();
  if (!cam || w <= 0 || h <= 0) {
    engine::Log::Error("KestoCSUtils.GetTexture2DByPartScreen: no main camera or an empty rectangle");
    return nullptr;
  }
  auto target = std::make_shared<engine::RenderTexture>(engine::Screen::width(), engine::Screen::height(), 24,
                                                        engine::RenderTextureFormat::ARGB32);
  // The camera's own target is put back right after the single render, otherwise it would go on
  // drawing into the temporary texture instead of its usual output.
  const auto previousTarget = cam->targetTexture;
  cam->targetTexture = target;
  cam->Render();
  cam->targetTexture = previousTarget;
  engine::RenderTexture* previousActive = engine::RenderTexture::active();
  // ReadPixels takes its data from the active render texture, so the target must be active until
  // the read is done. The former one is restored afterwards for whatever else relies on it.
  engine::RenderTexture::set_active(target.get());
  auto texture = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
  texture->ReadPixels({static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)}, 0,
                      0);
  texture->Apply();
  engine::RenderTexture::set_active(previousActive);
  return RemoveTextureBlackEdged(texture);
}

bool KestoCSUtils::SavePartScreenshot(int x, int y, int w, int h, const std::string& savePath) {
  auto texture = GetTexture2DByPartScreen(x, y, w, h);
  // Stays false when no texture could be captured, so the caller sees one result for a failed
  // capture and a failed write.
  bool ok = false;
  if (texture) {
    std::string error;
    ok = engine::WriteFileAtomic(savePath, texture->EncodeToPNG(), &error);
    if (!ok) engine::Log::Error("KestoCSUtils.SavePartScreenshot: " + savePath + ": " + error);
  }
  engine::Resources::UnloadUnusedAssets();
  return ok;
}

engine::Rect KestoCSUtils::PartScreenRect(engine::Vector2 centre, engine::Vector2 size, float a, int screenWidth,
                                          int screenHeight) {
  const float W = static_cast<float>(screenWidth), H = static_cast<float>(screenHeight);
  // Dividing by a turns reference pixels into screen pixels, so a must not be 0. With centre (100,
  // 50), size (200, 100), a = 0.5 and a 1920 x 1080 screen, x is 200 + 960 - 200 = 960, y is 100 +
  // 540 - 100 = 540, and the size is 400 x 200.
  const float x = centre.x / a + (W / 2.f - size.x * 0.5f / a);
  const float y = centre.y / a + (H / 2.f - size.y * 0.5f / a);
  return {std::trunc(x), std::trunc(y), std::trunc(size.x / a), std::trunc(size.y / a)};
}

bool KestoCSUtils::SavePartScreenByGo(engine::GameObject* go, const std::string& savePath) {
  engine::ui::RectTransform* rt = go ? engine::ui::RectOf(go) : nullptr;
  if (!rt) {
    engine::Log::Error("KestoCSUtils.SavePartScreenByGo Error!");
    return false;
  }
  // Where the rectangle's centre sits from its parent's centre, in reference pixels.
  const engine::Rect r = rt->rect();
  const engine::Vector3 at = rt->localPosition();
  // The rectangle is measured from the pivot, so half its size is added to reach the centre. For a
  // width of 200, a pivot on the left edge has r.x = 0 and shifts by 100, while a central pivot
  // has r.x = -100 and shifts by 0.
  const engine::Vector2 centre(at.x + r.x + r.width * 0.5f, at.y + r.y + r.height * 0.5f);
  const engine::Rect p = PartScreenRect(centre, {r.width, r.height}, GetPixelSizeAdjustment(), engine::Screen::width(),
                                        engine::Screen::height());
  return SavePartScreenshot(static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.width),
                            static_cast<int>(p.height), savePath);
}
