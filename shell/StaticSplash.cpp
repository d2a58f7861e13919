/*
 * Puts a still picture on a quad in front of a camera of its own and later fades it away. Show
 * stores the folder name and adds the component; Awake then builds camera, mesh and material and
 * loads the picture that fits the screen's shape. Hide lets go of the static reference and starts
 * a tween, and the object is destroyed when that tween completes.
 */
#include "shell/StaticSplash.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenExtensions.h"

engine::Ref<StaticSplash> StaticSplash::sLastStaticSplash;
std::string StaticSplash::sLastSplashPath;

namespace {

// A picture read from inside the app package may block start-up this long.
constexpr double kPackageReadSeconds = 3.0;

// Empty or undecodable bytes give null, which Awake treats like a missing picture.
std::shared_ptr<engine::Texture2D> Decode(const std::vector<std::uint8_t>& bytes) {
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  if (bytes.empty() || !texture->LoadImage(std::span<const std::uint8_t>(bytes))) return nullptr;
  return texture;
}

}  // namespace

void StaticSplash::Show(const std::string& splashPath) {
  if (sLastStaticSplash) {
    engine::Log::Error("仅能存在一个静态Splash!");
    return;
  }
  // Must be set before the component is added, because LoadPicture takes the folder from this
  // static and not from an argument.
  sLastSplashPath = splashPath;
  auto* go = engine::GameObject::Create("__StaticSplash__");
  sLastStaticSplash = go->AddComponent<StaticSplash>();
}

void StaticSplash::Hide() {
  if (!sLastStaticSplash) {
    engine::Log::Error("需要先调用StaticSplash.Show");
    return;
  }
  // The pointer is taken before the reference is cleared, since FadeOut still needs it. A second
  // Hide then logs an error instead of starting another fade.
  StaticSplash* splash = sLastStaticSplash.get();
  sLastStaticSplash = nullptr;
  splash->FadeOut();
}

void StaticSplash::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  transform()->set_position({1000.f, 1000.f, 1000.f});
  auto* cam = gameObject()->AddComponent<engine::Camera>();
  cam->clearFlags = engine::CameraClearFlags::Depth;
  cam->depth = 99.f;

  auto mesh = std::make_shared<engine::Mesh>();
  // The quad is one unit wide and high around its own centre, so its local scale is directly its
  // size in view units.
  mesh->set_vertices({{-0.5f, -0.5f, 0.f}, {-0.5f, 0.5f, 0.f}, {0.5f, 0.5f, 0.f}, {0.5f, -0.5f, 0.f}});
  mesh->set_triangles({0, 1, 2, 0, 2, 3});
  mesh->set_uv({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});

  // The view's size at distance 1, in the camera's own space.
  const engine::Vector3 corner = transform()->InverseTransformPoint(cam->ViewportToWorldPoint({1.f, 1.f, 1.f}));
  // The corner is measured from the view's centre, so doubling it gives the full width and height.
  const float viewWidth = corner.x * 2.f, viewHeight = corner.y * 2.f;

  auto* quad = engine::GameObject::Create("__splashQuad", gameObject());
  mSplashQuad = quad;
  quad->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
  material_ = std::make_shared<engine::Material>(std::string("KPShader/Color"));
  material_->set_color(engine::Color(1.f, 1.f, 1.f, 1.f));
  quad->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material_);
  quad->transform()->set_localPosition({0.f, 0.f, 1.f});
  quad->transform()->set_localRotation(engine::Quaternion::identity);

  picture_ = LoadPicture();
  material_->set_mainTexture(picture_);
  // Without a picture the quad still covers the view, stretched to its exact size with no texture.
  if (!picture_) {
    quad->transform()->set_localScale({viewWidth, viewHeight, 1.f});
    return;
  }
  // Cover the whole view, aspect kept, the excess cropped.
  const float w = static_cast<float>(picture_->width()), h = static_cast<float>(picture_->height());
  // The larger ratio wins. A 1000 x 1000 picture in a view 2 wide and 1 high gets 0.002, so the
  // quad is 2 x 2 and half its height is cropped.
  const float scale = std::max(viewHeight / h, viewWidth / w);
  quad->transform()->set_localScale({w * scale, h * scale, 1.f});
}

std::shared_ptr<engine::Texture2D> StaticSplash::LoadPicture() {
  // A square screen counts as portrait.
  const char* name = engine::Screen::width() > engine::Screen::height() ? "Default-Landscape" : "Default-Portrait";
  const std::string path = engine::Paths::streamingAssetsPath() + "/" + sLastSplashPath + "/" + name + ".png";
  if (path.find("://") != std::string::npos) {
    auto request = engine::WebRequest::Get(path);
    request->set_allowLocalFiles(true);
    request->Send();
    if (!request->WaitBlocking(kPackageReadSeconds) || request->isNetworkError()) {
      request->Abort();
      return nullptr;
    }
    return Decode(request->data());
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  const auto bytes = engine::ReadFileText(path);
  if (!bytes) return nullptr;
  return Decode(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

void StaticSplash::FadeOut() {
  engine::DOFade(material_.get(), 0.f, 0.3f)
      .SetDelay(0.15f)
      .SetEase(engine::Ease::Linear)
      .OnComplete([self = engine::Ref<StaticSplash>(this)] {
        // The object may be destroyed before the tween ends, so the callback holds a Ref and tests
        // it first.
        if (!self) return;
        self->picture_.reset();
        if (self->material_) self->material_->set_mainTexture(nullptr);
        engine::Destroy(self->gameObject());
      });
}
