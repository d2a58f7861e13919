// The painters on full-size canvases: one seeded stroke of 200 moves
// replayed with the line, glow, image-line, glitter, scribble and bucket
// brushes on 512 x 512, 1024 x 1024 and 2048 x 1536 canvases, and the line
// brush's very stamps composited with pixman (a solid colour OVER the canvas
// through the brush as a bilinear-scaled a8 mask) as the anchor, and drawn by
// the render layer into one target as pixman does (the painter draws each
// stamp twice: into the canvas and into its particle mask).
//
// Counters: stamps_per_second (pen stamps), megapixels_per_second (pixels
// covered by them), ms_per_move. The line brush against pixman is the ratio
// of their stamps_per_second at the same size (BM_LineStampsOneTarget for
// one draw a stamp, BM_Painter<LinePainter> for the painter's two). (render_bench's BM_StampPixman
// times one unscaled stamp; this one replays the painters' scaled,
// fractionally placed stamps.)
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "painting/BucketPainter.h"
#include "painting/CacheNode.h"
#include "painting/GlitterLinePainter.h"
#include "painting/GlowLinePainter.h"
#include "painting/ImageLinePainter.h"
#include "painting/LinePainter.h"
#include "painting/PaintTypes.h"
#include "painting/PainterShaders.h"
#include "painting/Texture2DIO.h"

namespace {

using engine::Color32;
using engine::Rect;

constexpr int kMoves = 200;
constexpr int kBrush = 32;
const int kSizes[][2] = {{512, 512}, {1024, 1024}, {2048, 1536}};

std::vector<Color32> BrushPixels() {
  std::vector<Color32> px(kBrush * kBrush);
  for (int y = 0; y < kBrush; ++y)
    for (int x = 0; x < kBrush; ++x) {
      const double dx = x + 0.5 - kBrush / 2.0, dy = y + 0.5 - kBrush / 2.0;
      const double d = std::sqrt(dx * dx + dy * dy) / (kBrush / 2.0);
      px[y * kBrush + x] = {255, 255, 255, static_cast<std::uint8_t>(d >= 1.0 ? 0 : std::lround(255.0 * (1.0 - d * d)))};
    }
  return px;
}

std::shared_ptr<engine::Texture2D> Texture(int w, int h, const std::vector<Color32>& px, engine::FilterMode f) {
  auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
  std::copy(px.begin(), px.end(), t->pixelData().begin());
  t->set_filterMode(f);
  t->set_wrapMode(engine::TextureWrapMode::Clamp);
  return t;
}

std::shared_ptr<engine::Texture2D> Checker(int n) {
  std::vector<Color32> px(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      px[static_cast<std::size_t>(y * n + x)] = ((x / 8 + y / 8) % 2) ? Color32{120, 0, 160, 255} : Color32{255, 220, 0, 255};
  return Texture(n, n, px, engine::FilterMode::Bilinear);
}

// The seeded stroke in canvas points: a wandering path of 8 to 24 pixel moves.
std::vector<engine::Vector2> StrokePoints(int w, int h) {
  std::mt19937 rng(1234);
  auto unit = [&] { return static_cast<float>(rng() >> 8) / 16777216.f; };
  std::vector<engine::Vector2> pts;
  float x = w * 0.5f, y = h * 0.5f, angle = 0.f;
  for (int i = 0; i <= kMoves; ++i) {
    pts.push_back({x, y});
    angle += (unit() - 0.5f) * 1.2f;
    const float len = 8.f + 16.f * unit();
    x += std::cos(angle) * len;
    y += std::sin(angle) * len;
    if (x < 20 || x > w - 20) angle = 3.14159265f - angle, x = std::clamp(x, 20.f, w - 20.f);
    if (y < 20 || y > h - 20) angle = -angle, y = std::clamp(y, 20.f, h - 20.f);
  }
  return pts;
}

// Counts each pen stamp and the canvas pixels it covers.
template <typename Base>
class Counting : public Base {
 public:
  void UpdateDrawingSate(engine::Material* mat, const Rect& rect) override {
    ++stamps;
    const float x0 = std::max(rect.xMin(), 0.f), x1 = std::min(rect.xMax(), this->CanvasSize().x);
    const float y0 = std::max(rect.yMin(), 0.f), y1 = std::min(rect.yMax(), this->CanvasSize().y);
    // A glow stamp also covers its halo, 6 x 6 times the core.
    constexpr double kArea = std::is_base_of_v<SkeletonPainter::GlowLinePainter, Base> ? 37.0 : 1.0;
    if (x1 > x0 && y1 > y0) pixels += kArea * static_cast<double>(x1 - x0) * (y1 - y0);
    if (record) placed.push_back(rect);
    Base::UpdateDrawingSate(mat, rect);
  }
  std::int64_t stamps = 0;
  double pixels = 0;
  bool record = false;
  std::vector<Rect> placed;
};

// A world with a camera that maps screen pixels 1:1 onto a w x h canvas.
void SetUpWorld(int w, int h) {
  engine::World::Reset();
  engine::Screen::SetResolution(w, h);
  auto* cam = engine::GameObject::Create("Main Camera");
  cam->tag = "MainCamera";
  cam->transform()->set_position({0, 0, -10});
  auto* c = cam->AddComponent<engine::Camera>();
  c->orthographic = true;
  c->orthographicSize = static_cast<float>(h) / 200.f;
}

template <typename P>
Counting<P>* MakePainter(int w, int h) {
  auto* go = engine::GameObject::Create("Painter");
  auto* p = go->AddComponent<Counting<P>>();
  p->set_CanvasSize({static_cast<float>(w), static_cast<float>(h)});
  auto brush = Texture(kBrush, kBrush, BrushPixels(), engine::FilterMode::Bilinear);
  std::vector<std::shared_ptr<engine::Texture>> brushes{brush, brush};
  if constexpr (std::is_base_of_v<SkeletonPainter::ImageLinePainter, P>) {
    brushes = {brush, Checker(16), Checker(24)};
    p->set_ChangeRate(60);
    p->set_Discrete({2, 6});
  }
  p->set_PenTexs(brushes);
  p->set_PenColors({engine::Color(0.9f, 0.2f, 0.4f, 1.f)});
  if constexpr (std::is_same_v<P, SkeletonPainter::GlowLinePainter>) {
    p->set_BrushScale(0.25f);  // an 8-pixel core inside a 48-pixel halo
    p->set_DrawLerpDamp(0.4f);
  } else {
    p->set_DrawLerpDamp(0.1f);  // a stamp every 3.2 pixels
  }
  if constexpr (std::is_same_v<P, SkeletonPainter::GlitterLinePainter> ||
                std::is_same_v<P, SkeletonPainter::ScribblePainter> ||
                std::is_same_v<P, SkeletonPainter::BucketPainter>)
    p->set_SourceTex(Checker(64));
  p->Init();
  return p;
}

template <typename P>
void BM_Painter(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  SetUpWorld(w, h);
  auto* p = MakePainter<P>(w, h);
  const auto pts = StrokePoints(w, h);
  std::int64_t moves = 0;
  for (auto _ : state) {
    for (const auto& q : pts) p->Drawing({q.x, static_cast<float>(h) - q.y, 10.f}, nullptr, false);
    p->EndDraw();
    moves += kMoves;
  }
  benchmark::DoNotOptimize(p->Rt()->pixelData().data());
  state.counters["stamps_per_second"] = benchmark::Counter(static_cast<double>(p->stamps), benchmark::Counter::kIsRate);
  state.counters["megapixels_per_second"] = benchmark::Counter(p->pixels * 1e-6, benchmark::Counter::kIsRate);
  state.counters["ms_per_move"] =
      benchmark::Counter(static_cast<double>(moves) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["stamps_per_move"] = static_cast<double>(p->stamps) / static_cast<double>(std::max<std::int64_t>(moves, 1));
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
  engine::World::Reset();
}

// The line brush's stamps of the seeded stroke, as the painter placed them.
std::vector<Rect> LineStamps(int w, int h) {
  SetUpWorld(w, h);
  auto* p = MakePainter<SkeletonPainter::LinePainter>(w, h);
  p->record = true;
  for (const auto& q : StrokePoints(w, h)) p->Drawing({q.x, static_cast<float>(h) - q.y, 10.f}, nullptr, false);
  std::vector<Rect> stamps = p->placed;
  engine::World::Reset();
  return stamps;
}

void StampCounters(benchmark::State& state, std::int64_t count, double pixels, int w, int h, const char* what) {
  state.counters["stamps_per_second"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
  state.counters["megapixels_per_second"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsRate);
  state.counters["ms_per_move"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMoves * 1e-3,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " " + what);
}

// The line brush's draw alone, one stamp into one target (the painter also
// stamps each one into its particle mask): the same stamps drawn with the pen
// shader and the painter's pen material into one canvas. The like-for-like
// partner of BM_PixmanLineStamps.
void BM_LineStampsOneTarget(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  const std::vector<Rect> stamps = LineStamps(w, h);
  SkeletonPainter::RegisterPainterShaders();
  auto canvas = std::make_shared<engine::RenderTexture>(w, h, 0, engine::RenderTextureFormat::ARGB32);
  auto brush = Texture(kBrush, kBrush, BrushPixels(), engine::FilterMode::Bilinear);
  auto pen = std::make_shared<engine::Material>(engine::Shader::Find(SkeletonPainter::kDrawLineShader));
  pen->SetFloat("_BlendSrc", 5);
  pen->SetFloat("_BlendDst", 10);
  pen->SetFloat("_Cutoff", 0.01f);
  pen->SetFloat("_Alpha", 1);
  pen->SetFloat("_FactorA", 1);
  pen->set_color(engine::Color(0.9f, 0.2f, 0.4f, 1.f));
  engine::RenderTexture::set_active(canvas.get());
  engine::GL::Clear(false, true, engine::Color::white);
  engine::GL::PushMatrix();
  engine::GL::LoadPixelMatrix(0.f, static_cast<float>(w), static_cast<float>(h), 0.f);
  double pixels = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    for (const Rect& r : stamps) {
      engine::Graphics::DrawTexture(r, brush.get(), pen.get());
      const float x0 = std::max(r.xMin(), 0.f), x1 = std::min(r.xMax(), static_cast<float>(w));
      const float y0 = std::max(r.yMin(), 0.f), y1 = std::min(r.yMax(), static_cast<float>(h));
      if (x1 > x0 && y1 > y0) pixels += static_cast<double>(x1 - x0) * (y1 - y0);
      ++count;
    }
  }
  benchmark::DoNotOptimize(canvas->pixelData().data());
  engine::GL::PopMatrix();
  engine::RenderTexture::set_active(nullptr);
  StampCounters(state, count, pixels, w, h, "line stamps, one target");
}

// pixman replays the line brush's stamps: the pen colour OVER the canvas
// through the brush alpha, scaled bilinearly to each stamp's rectangle at its
// fractional place.
void BM_PixmanLineStamps(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  const std::vector<Rect> stamps = LineStamps(w, h);

  std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu);
  pixman_image_t* canvas = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits.data(), w * 4);
  const auto px = BrushPixels();
  std::vector<std::uint8_t> alpha(px.size());
  for (std::size_t k = 0; k < px.size(); ++k) alpha[k] = px[k].a;
  pixman_image_t* mask =
      pixman_image_create_bits(PIXMAN_a8, kBrush, kBrush, reinterpret_cast<std::uint32_t*>(alpha.data()), kBrush);
  pixman_image_set_filter(mask, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const pixman_color_t colour{static_cast<std::uint16_t>(230 * 257), static_cast<std::uint16_t>(51 * 257),
                              static_cast<std::uint16_t>(102 * 257), 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  double pixels = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    for (const Rect& r : stamps) {
      const int x0 = std::max(0, static_cast<int>(std::floor(r.xMin()))), y0 = std::max(0, static_cast<int>(std::floor(r.yMin())));
      const int x1 = std::min(w, static_cast<int>(std::ceil(r.xMax()))), y1 = std::min(h, static_cast<int>(std::ceil(r.yMax())));
      if (x1 <= x0 || y1 <= y0) continue;
      // Mask coordinate of destination pixel centre X: (X + 0.5 - r.x) * scale.
      const double sx = kBrush / r.width, sy = kBrush / r.height;
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      t.matrix[0][0] = pixman_double_to_fixed(sx);
      t.matrix[1][1] = pixman_double_to_fixed(sy);
      t.matrix[0][2] = pixman_double_to_fixed((x0 - r.x) * sx);
      t.matrix[1][2] = pixman_double_to_fixed((y0 - r.y) * sy);
      pixman_image_set_transform(mask, &t);
      pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, canvas, 0, 0, 0, 0, x0, y0, x1 - x0, y1 - y0);
      pixels += static_cast<double>(x1 - x0) * (y1 - y0);
      ++count;
    }
  }
  benchmark::DoNotOptimize(bits.data());
  pixman_image_unref(solid);
  pixman_image_unref(mask);
  pixman_image_unref(canvas);
  StampCounters(state, count, pixels, w, h, "pixman, line stamps");
}

// Undo snapshots at 1024 x 1024: 100 strokes of the line brush, each followed
// by a push with the recording's default limits (its byte budget); ms_per_push times the pushes
// alone and bytes_held is what the recording keeps after the 100. The anchor
// is BM_SnapshotMemcpy: one memcpy of the same two targets into buffers
// already made.
constexpr int kSnapshotSide = 1024;
constexpr int kSnapshotStrokes = 100;

void BM_SnapshotPush(benchmark::State& state) {
  const int n = kSnapshotSide;
  SetUpWorld(n, n);
  auto* p = MakePainter<SkeletonPainter::LinePainter>(n, n);
  const auto pts = StrokePoints(n, n);
  double seconds = 0, bytes = 0, steadySeconds = 0, copySeconds = 0;
  std::int64_t pushes = 0, steadyPushes = 0;
  const std::size_t pixels = static_cast<std::size_t>(n) * n;
  std::vector<Color32> canvasCopy(pixels), maskCopy(pixels);
  for (auto _ : state) {
    SkeletonPainter::CanvasRecording recording;
    for (int stroke = 0; stroke < kSnapshotStrokes; ++stroke) {
      for (int k = 0; k < 3; ++k) {
        const auto& q = pts[static_cast<std::size_t>((stroke * 2 + k) % kMoves)];
        p->Drawing({q.x, static_cast<float>(n) - q.y, 10.f}, nullptr, false);
      }
      p->EndDraw();
      int undo = 0, redo = 0;
      const auto t0 = std::chrono::steady_clock::now();
      const bool full = recording.bytesHeld() + 2 * sizeof(Color32) * n * n > recording.byteBudget;
      recording.PushRecording(p->Rt().get(), p->PMRt().get(), false, undo, redo);
      const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      seconds += dt;
      ++pushes;
      if (full) {
        steadySeconds += dt;
        ++steadyPushes;
      }
      // The anchor, timed in turn: a memcpy of the same two targets.
      const auto t1 = std::chrono::steady_clock::now();
      std::memcpy(canvasCopy.data(), p->Rt()->pixelData().data(), pixels * sizeof(Color32));
      std::memcpy(maskCopy.data(), p->PMRt()->pixelData().data(), pixels * sizeof(Color32));
      benchmark::DoNotOptimize(canvasCopy.data());
      benchmark::DoNotOptimize(maskCopy.data());
      copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    }
    bytes = static_cast<double>(recording.bytesHeld());
  }
  state.counters["ms_per_push"] = seconds * 1e3 / static_cast<double>(std::max<std::int64_t>(pushes, 1));
  state.counters["bytes_held"] = bytes;
  // Once the budget is reached, a push reuses the pixels of the snapshot it drops.
  state.counters["ms_per_push_at_budget"] =
      steadySeconds * 1e3 / static_cast<double>(std::max<std::int64_t>(steadyPushes, 1));
  state.counters["memcpy_ms"] = copySeconds * 1e3 / static_cast<double>(std::max<std::int64_t>(pushes, 1));
  state.counters["push_vs_memcpy"] = seconds / std::max(copySeconds, 1e-12);
  state.SetLabel("1024x1024, 100 strokes");
  engine::World::Reset();
}

// The push as it was: both targets read back pixel by pixel through
// Texture2DIO and every snapshot kept (no cap, no budget).
void BM_SnapshotReadBackAsBefore(benchmark::State& state) {
  const int n = kSnapshotSide;
  SetUpWorld(n, n);
  auto* p = MakePainter<SkeletonPainter::LinePainter>(n, n);
  const auto pts = StrokePoints(n, n);
  double seconds = 0, bytes = 0;
  std::int64_t pushes = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<engine::Texture2D>> kept;
    for (int stroke = 0; stroke < kSnapshotStrokes; ++stroke) {
      for (int k = 0; k < 3; ++k) {
        const auto& q = pts[static_cast<std::size_t>((stroke * 2 + k) % kMoves)];
        p->Drawing({q.x, static_cast<float>(n) - q.y, 10.f}, nullptr, false);
      }
      p->EndDraw();
      const auto t0 = std::chrono::steady_clock::now();
      kept.push_back(Texture2DIO::RenderTextureToTexture2D(p->Rt().get(), engine::TextureFormat::RGBA32));
      kept.push_back(Texture2DIO::RenderTextureToTexture2D(p->PMRt().get(), engine::TextureFormat::RGBA32));
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      ++pushes;
    }
    bytes = 0;
    for (const auto& t : kept) bytes += static_cast<double>(t->pixelData().size_bytes());
  }
  state.counters["ms_per_push"] = seconds * 1e3 / static_cast<double>(std::max<std::int64_t>(pushes, 1));
  state.counters["bytes_held"] = bytes;
  state.SetLabel("1024x1024, 100 strokes, read back and all kept");
  engine::World::Reset();
}

void BM_SnapshotMemcpy(benchmark::State& state) {
  const std::size_t pixels = static_cast<std::size_t>(kSnapshotSide) * kSnapshotSide;
  std::vector<Color32> canvas(pixels, Color32{255, 255, 255, 255}), mask(pixels, Color32{0, 0, 0, 255});
  std::vector<Color32> canvasCopy(pixels), maskCopy(pixels);
  for (auto _ : state) {
    std::memcpy(canvasCopy.data(), canvas.data(), pixels * sizeof(Color32));
    std::memcpy(maskCopy.data(), mask.data(), pixels * sizeof(Color32));
    benchmark::DoNotOptimize(canvasCopy.data());
    benchmark::DoNotOptimize(maskCopy.data());
  }
  state.counters["ms_per_push"] = benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
  state.SetLabel("memcpy of the two 1024x1024 targets");
}

BENCHMARK(BM_SnapshotReadBackAsBefore)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SnapshotPush)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SnapshotMemcpy)->Unit(benchmark::kMillisecond);

#define PAINTER_BENCH(P) BENCHMARK_TEMPLATE(BM_Painter, P)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)
PAINTER_BENCH(SkeletonPainter::LinePainter);
BENCHMARK(BM_PixmanLineStamps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineStampsOneTarget)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
PAINTER_BENCH(SkeletonPainter::GlowLinePainter);
PAINTER_BENCH(SkeletonPainter::ImageLinePainter);
PAINTER_BENCH(SkeletonPainter::GlitterLinePainter);
PAINTER_BENCH(SkeletonPainter::ScribblePainter);
PAINTER_BENCH(SkeletonPainter::BucketPainter);

}  // namespace
