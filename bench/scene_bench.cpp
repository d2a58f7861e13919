// The scene renderer's frame at 1024 x 768: a camera with sprites and a mesh,
// and an overlay canvas of 500 images and 100 texts under an event system
// whose pointer moves every frame (raycasts), with one image changing colour
// per frame (a canvas rebuild). World::Step runs the whole frame: input,
// events, layout, tweens, drawing and the immediate-mode GUI pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;

std::shared_ptr<Texture2D> Checker(int size) {
  auto t = std::make_shared<Texture2D>(size, size);
  std::vector<Color32> px(static_cast<std::size_t>(size * size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      px[static_cast<std::size_t>(y * size + x)] =
          ((x / 8 + y / 8) % 2) ? Color32(240, 200, 80, 255) : Color32(60, 120, 220, 230);
  t->SetPixels32(px);
  t->Apply();
  return t;
}

void Place(ui::RectTransform* rt, float x, float y, float w, float h) {
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_pivot({0, 0});
  rt->set_sizeDelta({w, h});
  rt->set_anchoredPosition({x, y});
}

struct Scene {
  std::vector<ui::Image*> images;
  std::vector<ui::Text*> texts;
};

// sprites: scene sprites under the camera; images and texts on the overlay canvas.
Scene Build(int sprites, int images, int texts) {
  World::Reset();
  Screen::SetResolution(1024, 768);
  Scene scene;
  auto* camGo = GameObject::Create("Main Camera");
  camGo->transform()->set_position(Vector3(0, 0, -10));
  auto* cam = camGo->AddComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 384.f;
  cam->clearFlags = CameraClearFlags::SolidColor;
  auto tex = Checker(64);
  auto sprite = Sprite::Create(tex, Rect(0, 0, 64, 64), Vector2(0.5f, 0.5f), 1.f, 0, SpriteMeshType::FullRect,
                               Vector4(8, 8, 8, 8));
  for (int i = 0; i < sprites; ++i) {
    auto* go = GameObject::Create("Sprite");
    go->transform()->set_position(Vector3(-480.f + (i % 16) * 60.f, -360.f + (i / 16) * 60.f, 0.f));
    go->AddComponent<SpriteRenderer>()->sprite = sprite;
    DOLocalRotate(go->transform(), Vector3(0, 0, 360), 2.f, RotateMode::FastBeyond360).SetLoops(-1);
  }
  auto mesh = std::make_shared<Mesh>();
  mesh->set_vertices({{-200, -150, 0}, {0, 200, 0}, {200, -150, 0}});
  mesh->set_triangles({0, 1, 2});
  auto* meshGo = GameObject::Create("Mesh");
  meshGo->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
  auto mat = std::make_shared<Material>("Sprites/Default");
  mat->set_color(Color(0.3f, 0.8f, 0.4f, 0.6f));
  meshGo->AddComponent<MeshRenderer>()->set_sharedMaterial(mat);

  auto* esGo = GameObject::Create("EventSystem");
  esGo->AddComponent<ui::EventSystem>();
  esGo->AddComponent<ui::StandaloneInputModule>();
  auto* canvasGo = GameObject::Create("Canvas");
  canvasGo->AddComponent<ui::Canvas>();
  canvasGo->AddComponent<ui::GraphicRaycaster>();
  for (int i = 0; i < images; ++i) {
    auto* go = GameObject::Create("Image", canvasGo);
    auto* img = go->AddComponent<ui::Image>();
    img->set_sprite(sprite);
    if (i % 3 == 0) img->set_type(ui::ImageType::Sliced);
    Place(ui::RectOf(go), static_cast<float>((i % 25) * 40), static_cast<float>((i / 25) * 36), 36, 32);
    scene.images.push_back(img);
  }
  auto font = Font::Default();
  for (int i = 0; i < texts; ++i) {
    auto* go = GameObject::Create("Text", canvasGo);
    auto* t = go->AddComponent<ui::Text>();
    t->set_font(font);
    t->set_fontSize(16);
    t->set_text(i % 2 ? "Play 开始游戏" : "Coins: " + std::to_string(i * 10));
    Place(ui::RectOf(go), static_cast<float>((i % 10) * 100), static_cast<float>(720 - (i / 10) * 24), 100, 24);
    scene.texts.push_back(t);
  }
  World::Step(1.f / 60.f);  // first layout and glyphs
  return scene;
}

void RunFrames(benchmark::State& state, Scene& scene, bool changing) {
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    Input::QueueMouseMove(Vector2(static_cast<float>((frame * 37) % 1024), static_cast<float>((frame * 23) % 768)));
    if (changing && !scene.images.empty()) {
      auto* img = scene.images[static_cast<std::size_t>(frame) % scene.images.size()];
      img->set_color(Color(1.f, (frame % 7) / 7.f, 1.f, 1.f));
      scene.texts[static_cast<std::size_t>(frame) % scene.texts.size()]->set_text("Coins: " + std::to_string(frame));
    }
    World::Step(1.f / 60.f);
    benchmark::DoNotOptimize(SceneRenderer::screen()->row(0));
  }
  state.counters["drawn"] = SceneRenderer::lastDrawCount();
  World::Reset();
}

// The frame: 500 images and 100 texts on a canvas, pointer moving, one image and one text changing.
void BM_SceneFrame_Canvas500Images100Texts(benchmark::State& state) {
  Scene scene = Build(0, 500, 100);
  RunFrames(state, scene, true);
}
BENCHMARK(BM_SceneFrame_Canvas500Images100Texts)->Unit(benchmark::kMillisecond);

// The same canvas over a camera with 200 turning sprites and a mesh.
void BM_SceneFrame_SpritesMeshAndCanvas(benchmark::State& state) {
  Scene scene = Build(200, 500, 100);
  RunFrames(state, scene, true);
}
BENCHMARK(BM_SceneFrame_SpritesMeshAndCanvas)->Unit(benchmark::kMillisecond);

// A still canvas: nothing changes but the pointer.
void BM_SceneFrame_StillCanvas(benchmark::State& state) {
  Scene scene = Build(0, 500, 100);
  RunFrames(state, scene, false);
}
BENCHMARK(BM_SceneFrame_StillCanvas)->Unit(benchmark::kMillisecond);

// The floor: one camera clearing the screen.
void BM_SceneFrame_ClearOnly(benchmark::State& state) {
  Scene scene = Build(0, 0, 0);
  RunFrames(state, scene, false);
}
BENCHMARK(BM_SceneFrame_ClearOnly)->Unit(benchmark::kMillisecond);

}  // namespace
