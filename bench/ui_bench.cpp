// A UI frame at 1024 x 768: a canvas of 500 images (sliced sprites in a
// grid layout) and 100 texts; the layout rebuilt, one pointer raycast and
// the canvas drawn. The still variant only draws (meshes cached).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;
using namespace engine::ui;

// Builds the whole UI once, before the timed loop starts. canvas and grid point into the engine's
// world, so they hold only until the next World::Reset. The constructor resets the world too, so
// two Scenes must not be alive at once.
struct Scene {
  Canvas* canvas = nullptr;
  RectTransform* grid = nullptr;
  std::unique_ptr<RenderTexture> target;

  Scene() {
    World::Reset();
    Screen::SetResolution(1024, 768);
    auto* es = GameObject::Create("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<StandaloneInputModule>();
    auto* canvasGo = GameObject::Create("Canvas");
    canvas = canvasGo->AddComponent<Canvas>();
    canvasGo->AddComponent<GraphicRaycaster>();
    Canvas::ForceUpdateCanvases();
    auto texture = std::make_shared<Texture2D>(32, 32);
    // Paints a frame 4 pixels wide on each side (x below 4 or above 27 of 32), the same width as
    // the border given to the sprite below, so slicing keeps the frame whole.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        texture->SetPixel(x, y, (x < 4 || y < 4 || x > 27 || y > 27) ? Color(0.2f, 0.3f, 0.6f) : Color(1, 1, 1, 0.8f));
    auto sprite = Sprite::Create(texture, Rect(0, 0, 32, 32), {0.5f, 0.5f}, 100.f, 0, SpriteMeshType::FullRect,
                                 Vector4(4, 4, 4, 4));
    grid = GameObject::Create("Grid", canvasGo)->AddComponent<RectTransform>();
    grid->set_anchorMin({0, 0});
    grid->set_anchorMax({1, 1});
    grid->set_sizeDelta({0, 0});
    auto* g = grid->gameObject()->AddComponent<GridLayoutGroup>();
    // 25 cells of 40 with 24 gaps of 1 come to 1024, exactly the screen's width, so a grid even
    // one unit narrower has no room for 25 in a row.
    g->cellSize = {40, 28};
    g->spacing = {1, 2};
    for (int i = 0; i < 500; ++i) {
      auto* go = GameObject::Create("Image", grid->gameObject());
      auto* img = go->AddComponent<Image>();
      img->set_sprite(sprite);
      img->set_type(ImageType::Sliced);
      img->set_color(Color::HSVToRGB(static_cast<float>(i % 37) / 37.f, 0.5f, 1.f));
    }
    for (int i = 0; i < 100; ++i) {
      auto* go = GameObject::Create("Text", canvasGo);
      auto* text = go->AddComponent<Text>();
      text->set_font(engine::Font::Default());
      text->set_text("Colour book " + std::to_string(i));
      text->set_fontSize(16);
      text->set_color(Color::black);
      auto* rt = RectOf(go);
      rt->set_sizeDelta({160, 24});
      // Integer division makes rows of six: i = 99 gives column 3 and row 16, so x = 80 and y =
      // 300.
      rt->set_anchoredPosition({static_cast<float>((i % 6) * 170 - 430), static_cast<float>((i / 6) * 40 - 340)});
    }
    target = std::make_unique<RenderTexture>(1024, 768, 0);
    DrawCanvas(*canvas, *target, nullptr);  // first build of every mesh
  }
  // The body runs before the members are destroyed, so the scene objects go while target still
  // exists.
  ~Scene() { World::Reset(); }
};

void BM_UiFrameLayoutRaycastDraw(benchmark::State& state) {
  Scene scene;
  EventSystem* es = EventSystem::current();
  PointerEventData data;
  std::vector<RaycastResult> hits;
  int i = 0;
  for (auto _ : state) {
    // The grid changes size a little each frame, so every cell is laid out and rebuilt.
    scene.grid->set_sizeDelta({static_cast<float>(-(i++ % 2)), 0.f});
    // i was already advanced above, so the first frame points at x = 101; the pointer then moves a
    // pixel a frame and wraps from 899 to 100.
    data.position = {static_cast<float>(100 + i % 800), 400.f};
    es->RaycastAll(data, hits);  // runs the pending layout first
    DrawCanvas(*scene.canvas, *scene.target, nullptr);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_UiFrameLayoutRaycastDraw)->Unit(benchmark::kMillisecond);

// Nothing changes between draws, so the gap to the benchmark above is the cost of layout, raycast
// and mesh rebuilding.
void BM_UiFrameStillDraw(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) DrawCanvas(*scene.canvas, *scene.target, nullptr);
}
BENCHMARK(BM_UiFrameStillDraw)->Unit(benchmark::kMillisecond);

}  // namespace
