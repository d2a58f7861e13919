// The windowed frame of a colouring page at 1024 x 768: the scene rendered
// (the camera's clear and the painted canvas quad) and shown in the player's
// window, beside the same frame rendered headless. With a display (DISPLAY,
// Xvfb for example) the window is a real X11 one; without, SDL's offscreen
// driver stands in and presenting is the pixel conversion alone. The label
// names the driver.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/window/PlayerWindow.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "painting/LinePainter.h"
#include "painting/PaintTypes.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr float kStep = 1.f / 60.f;

// The sample page: a camera 100 pixels to the unit and a 256 x 256 canvas in
// the middle of the screen with a red stroke across it.
struct Page {
  Page() {
    engine::World::Reset();
    engine::RegisterRenderTypes();
    SkeletonPainter::RegisterPainterTypes();
    engine::Screen::SetResolution(kWidth, kHeight);
    auto* cam = engine::GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->set_position({0, 0, -10});
    auto* c = cam->AddComponent<engine::Camera>();
    c->orthographic = true;
    c->orthographicSize = kHeight / 200.f;
    auto* painter = engine::GameObject::Create("Canvas")->AddComponent<SkeletonPainter::LinePainter>();
    painter->set_CanvasSize({256, 256});
    constexpr int kBrush = 24;
    auto brush = std::make_shared<engine::Texture2D>(kBrush, kBrush, engine::TextureFormat::RGBA32, false);
    for (int y = 0; y < kBrush; ++y)
      for (int x = 0; x < kBrush; ++x) {
        float d = std::hypot(x + 0.5f - kBrush / 2.f, y + 0.5f - kBrush / 2.f) / (kBrush / 2.f);
        brush->SetPixel(x, y, engine::Color(1, 1, 1, d >= 1 ? 0.f : 1.f - d * d));
      }
    brush->Apply();
    painter->set_PenTexs({brush});
    painter->set_PenColors({engine::Color(0.9f, 0.1f, 0.1f, 1.f)});
    painter->Init();
    for (int i = 0; i <= 40; ++i)
      painter->Drawing({400.f + 6.f * i, 384.f + 60.f * std::sin(i / 6.f), 10.f}, nullptr, false);
    painter->EndDraw();
    engine::World::Step(kStep);
  }
  ~Page() { engine::World::Reset(); }
};

void BM_PageFrameHeadless(benchmark::State& state) {
  Page page;
  for (auto _ : state) engine::World::Step(kStep);
  benchmark::DoNotOptimize(engine::SceneRenderer::screen()->pixelData().data());
  state.counters["draws"] = engine::SceneRenderer::lastDrawCount();
  state.SetLabel("1024x768");
}
BENCHMARK(BM_PageFrameHeadless)->Unit(benchmark::kMillisecond);

void BM_PageFrameWindowed(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!(display && *display) && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Page page;
  player::PlayerWindow window;
  std::string error;
  if (!window.Open("bench", kWidth, kHeight, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (window.width() != kWidth || window.height() != kHeight) {
    state.SkipWithError("the window did not get 1024 x 768");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double events = 0, step = 0, present = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    window.PumpEvents();
    auto t1 = Clock::now();
    engine::World::Step(kStep);
    auto t2 = Clock::now();
    window.Present(*engine::SceneRenderer::screen());
    auto t3 = Clock::now();
    events += std::chrono::duration<double>(t1 - t0).count();
    step += std::chrono::duration<double>(t2 - t1).count();
    present += std::chrono::duration<double>(t3 - t2).count();
  }
  // Where the frame's time goes, in milliseconds per frame.
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["events_ms"] = events * 1e3 / n;
  state.counters["render_ms"] = step * 1e3 / n;
  state.counters["present_ms"] = present * 1e3 / n;
  state.counters["draws"] = engine::SceneRenderer::lastDrawCount();
  state.SetLabel(std::string("1024x768 ") + SDL_GetCurrentVideoDriver());
  window.Close();
}
BENCHMARK(BM_PageFrameWindowed)->Unit(benchmark::kMillisecond);

}  // namespace
