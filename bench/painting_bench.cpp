// The painters on full-size canvases: one seeded stroke of 200 moves
// replayed with the line, glow, image-line, glitter, scribble and bucket
// brushes on 512 x 512, 1024 x 1024 and 2048 x 1536 canvases.
//
// The anchor is pixman used as a careful user would: BM_LineStampsVsPixman
// draws the line brush's very stamps once each into one canvas, ours against
// pixman's tinted, premultiplied a8r8g8b8 brush scaled bilinearly OVER the
// canvas with repeat NONE and PAD, timed in turn on the thread CPU clock
// (vs_pixman_pad, vs_pixman_none: how many times faster ours is;
// mean_diff_vs_pad: how far the pictures differ, in 1/255 steps);
// BM_ColouredStampsVsPixman does it with a brush that has colour of its own
// (the line brush is a white mask, whose alpha alone is sampled).
// BM_BucketVsPixman does the same for the bucket fill against pixman's tiled
// copy of a tinted tile plus a solid fill of the mask.
//
// Counters of BM_Painter: stamps_per_second (pen stamps), megapixels_per_second
// (pixels covered by them), ms_per_move; the painter draws each stamp twice
// (the canvas and its particle mask). The undo benchmarks time snapshot
// pushes against a memcpy of the same two targets (and, while the recording is
// under its budget, against a memcpy into freshly allocated storage), with the
// next snapshot's storage made ready on a worker thread and without.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/ThreadClock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "painting/BucketPainter.h"
#include "painting/CacheNode.h"
#include "painting/CanvasSurface.h"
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

// ---- pixman as the anchor, as a careful user would call it: the brush
// tinted and premultiplied once (a8r8g8b8), a bilinear scale transform per
// stamp and PIXMAN_OP_OVER onto the canvas, with repeat NONE and PAD. Each
// round times our stamps and both pixman forms in turn on this thread's CPU
// clock, so the ratios hold on a loaded machine.

using bench::ThreadSeconds;

constexpr Color32 kPen{230, 51, 102, 255};

// An a8r8g8b8 canvas of w x h opaque white, owning its bits.
struct PixmanCanvas {
  PixmanCanvas(int w, int h) : bits(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu) {
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits.data(), w * 4);
  }
  ~PixmanCanvas() { pixman_image_unref(image); }
  std::vector<std::uint32_t> bits;
  pixman_image_t* image;
};

// Premultiplied a8r8g8b8 of the pixels tinted by c (as the pen shader tints).
std::vector<std::uint32_t> TintedPremultiplied(const std::vector<Color32>& px, Color32 c) {
  std::vector<std::uint32_t> out(px.size());
  auto mul = [](unsigned a, unsigned b) { return (a * b + 127u) / 255u; };
  for (std::size_t k = 0; k < px.size(); ++k) {
    const unsigned a = mul(px[k].a, c.a);
    const unsigned r = mul(mul(px[k].r, c.r), a), g = mul(mul(px[k].g, c.g), a), b = mul(mul(px[k].b, c.b), a);
    out[k] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return out;
}

// The stamps composited with pixman: the brush OVER the canvas, scaled to each
// stamp's rectangle at its fractional place.
void PixmanStamps(const std::vector<Rect>& stamps, pixman_image_t* brush, pixman_image_t* canvas, int w, int h) {
  for (const Rect& r : stamps) {
    const int x0 = std::max(0, static_cast<int>(std::floor(r.xMin())));
    const int y0 = std::max(0, static_cast<int>(std::floor(r.yMin())));
    const int x1 = std::min(w, static_cast<int>(std::ceil(r.xMax())));
    const int y1 = std::min(h, static_cast<int>(std::ceil(r.yMax())));
    if (x1 <= x0 || y1 <= y0) continue;
    // Brush coordinate of destination pixel centre X: (X + 0.5 - r.x) * scale.
    const double sx = kBrush / r.width, sy = kBrush / r.height;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(sx);
    t.matrix[1][1] = pixman_double_to_fixed(sy);
    t.matrix[0][2] = pixman_double_to_fixed((x0 - r.x) * sx);
    t.matrix[1][2] = pixman_double_to_fixed((y0 - r.y) * sy);
    pixman_image_set_transform(brush, &t);
    pixman_image_composite32(PIXMAN_OP_OVER, brush, nullptr, canvas, 0, 0, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }
}

// Mean difference, in 1/255 steps per channel, of our canvas from pixman's.
double MeanDifference(const engine::Texture& ours, const std::vector<std::uint32_t>& theirs) {
  const auto px = ours.pixelData();
  double sum = 0;
  for (std::size_t k = 0; k < px.size(); ++k) {
    const std::uint32_t v = theirs[k];
    sum += std::abs(static_cast<int>(px[k].r) - static_cast<int>((v >> 16) & 255u)) +
           std::abs(static_cast<int>(px[k].g) - static_cast<int>((v >> 8) & 255u)) +
           std::abs(static_cast<int>(px[k].b) - static_cast<int>(v & 255u));
  }
  return sum / (3.0 * static_cast<double>(std::max<std::size_t>(px.size(), 1)));
}

// The brush with colour as well: a gradient under the same alpha (the pen
// then samples all four channels, not the alpha of a white mask alone).
std::vector<Color32> ColouredBrushPixels() {
  std::vector<Color32> px = BrushPixels();
  for (int y = 0; y < kBrush; ++y)
    for (int x = 0; x < kBrush; ++x) {
      Color32& c = px[static_cast<std::size_t>(y * kBrush + x)];
      c.g = static_cast<std::uint8_t>(255 - 4 * x);
      c.b = static_cast<std::uint8_t>(255 - 3 * y);
    }
  return px;
}

// The line brush's stamps, one draw each into one canvas: ours (the pen
// shader and material the painter uses, drawn as the painter draws) against
// pixman's NONE and PAD forms. vs_pixman_pad above 1 means ours is faster.
void StampsVsPixman(benchmark::State& state, const std::vector<Color32>& brushPixels, const char* what) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  const std::vector<Rect> stamps = LineStamps(w, h);
  SkeletonPainter::RegisterPainterShaders();
  auto canvas = std::make_shared<engine::RenderTexture>(w, h, 0, engine::RenderTextureFormat::ARGB32);
  std::fill(canvas->pixelData().begin(), canvas->pixelData().end(), Color32{255, 255, 255, 255});
  auto brush = Texture(kBrush, kBrush, brushPixels, engine::FilterMode::Bilinear);
  auto pen = std::make_shared<engine::Material>(engine::Shader::Find(SkeletonPainter::kDrawLineShader));
  pen->SetFloat("_BlendSrc", 5);
  pen->SetFloat("_BlendDst", 10);
  pen->SetFloat("_Cutoff", 0.01f);
  pen->SetFloat("_Alpha", 1);
  pen->SetFloat("_FactorA", 1);
  pen->set_color(engine::Color(0.9f, 0.2f, 0.4f, 1.f));
  const engine::Shader& shader = *pen->shaderObject();
  const SkeletonPainter::CanvasSurface surface(canvas.get(), {static_cast<float>(w), static_cast<float>(h)});

  PixmanCanvas none(w, h), pad(w, h);
  auto tinted = TintedPremultiplied(brushPixels, kPen);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBrush, kBrush, tinted.data(), kBrush * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);

  double ours = 0, timeNone = 0, timePad = 0;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    for (const Rect& r : stamps) surface.Stamp(r, brush.get(), *pen, shader);
    double t1 = ThreadSeconds();
    ours += t1 - t0;
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    t0 = ThreadSeconds();
    PixmanStamps(stamps, src, none.image, w, h);
    t1 = ThreadSeconds();
    timeNone += t1 - t0;
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    t0 = ThreadSeconds();
    PixmanStamps(stamps, src, pad.image, w, h);
    t1 = ThreadSeconds();
    timePad += t1 - t0;
    ++rounds;
  }
  pixman_image_unref(src);
  const double n = static_cast<double>(stamps.size()) * static_cast<double>(rounds);
  state.counters["stamps_per_cpu_second"] = n / std::max(ours, 1e-12);
  state.counters["pixman_none_stamps_per_cpu_second"] = n / std::max(timeNone, 1e-12);
  state.counters["pixman_pad_stamps_per_cpu_second"] = n / std::max(timePad, 1e-12);
  state.counters["vs_pixman_none"] = timeNone / std::max(ours, 1e-12);
  state.counters["vs_pixman_pad"] = timePad / std::max(ours, 1e-12);
  state.counters["mean_diff_vs_pad"] = MeanDifference(*canvas, pad.bits);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " " + what + ", one target");
}

// The white brush mask the line brush draws with.
void BM_LineStampsVsPixman(benchmark::State& state) { StampsVsPixman(state, BrushPixels(), "line stamps"); }
// The same stamps of a brush that has colour of its own.
void BM_ColouredStampsVsPixman(benchmark::State& state) {
  StampsVsPixman(state, ColouredBrushPixels(), "coloured brush stamps");
}

// The bucket fill with a tiled source, as the bucket painter does it (the
// colour canvas through the glitter pen, the particle mask through the mask
// pen), against pixman's tiled copy of the tinted tile plus a solid fill of
// the mask. vs_pixman above 1 means ours is faster.
void BM_BucketVsPixman(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  SetUpWorld(w, h);
  auto* p = MakePainter<SkeletonPainter::BucketPainter>(w, h);
  p->set_DrawParticle(true);
  auto tile = Checker(64);
  PixmanCanvas canvas(w, h), mask(w, h);
  auto tinted = TintedPremultiplied(std::vector<Color32>(tile->pixelData().begin(), tile->pixelData().end()), kPen);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, tinted.data(), 64 * 4);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
  const pixman_color_t red{0xFFFF, 0, 0, 0xFFFF};
  const pixman_rectangle16_t whole{0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
  double ours = 0, theirs = 0;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    p->ClickDraw({0.f, 0.f, 10.f}, nullptr);
    double t1 = ThreadSeconds();
    ours += t1 - t0;
    t0 = ThreadSeconds();
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, canvas.image, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, mask.image, &red, 1, &whole);
    t1 = ThreadSeconds();
    theirs += t1 - t0;
    ++rounds;
  }
  pixman_image_unref(src);
  state.counters["ms_per_fill"] = ours * 1e3 / static_cast<double>(std::max<std::int64_t>(rounds, 1));
  state.counters["pixman_ms_per_fill"] = theirs * 1e3 / static_cast<double>(std::max<std::int64_t>(rounds, 1));
  state.counters["vs_pixman"] = theirs / std::max(ours, 1e-12);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " bucket, tiled source");
  engine::World::Reset();
}

// Undo snapshots at 1024 x 1024: 100 strokes of the line brush from an empty
// recording, as a user's first 100 strokes, each followed by a push with the
// recording's default limits (its byte budget). The anchor is a memcpy of the
// same two targets into buffers already made, timed in turn with each push.
// Arguments: ready_ahead, the recording's readyAhead (0: every push while
// under the budget fills fresh storage, as before; 1: the storage is made
// ready on a worker thread), and gap_ms, the time between the end of one push
// and the next stroke: 16 is one frame at 60 frames a second, less than any
// finger's stroke takes; 0 pushes back to back, the worker's worst case.
// Counters: ms_per_push, the wall-clock average over the 100 (any wait for the
// worker included) and push_vs_memcpy, its ratio to the anchor's;
// cpu_ms_per_push and cpu_push_vs_memcpy, the same on the thread CPU clock;
// ms_per_push_under_budget and ms_per_push_at_budget split the average;
// fresh_memcpy_ms (without ready_ahead), a memcpy into freshly mapped memory;
// bytes_held, what the recording keeps after the 100, and ready_bytes, what it
// has made ready beside.
constexpr int kSnapshotSide = 1024;
constexpr int kSnapshotStrokes = 100;

void BM_SnapshotPush(benchmark::State& state) {
  const int n = kSnapshotSide;
  SetUpWorld(n, n);
  auto* p = MakePainter<SkeletonPainter::LinePainter>(n, n);
  const auto pts = StrokePoints(n, n);
  double seconds = 0, cpuSeconds = 0, bytes = 0, ready = 0, steadySeconds = 0, copySeconds = 0, cpuCopySeconds = 0,
         freshCopySeconds = 0;
  std::int64_t pushes = 0, steadyPushes = 0;
  const std::size_t pixels = static_cast<std::size_t>(n) * n;
  std::vector<Color32> canvasCopy(pixels), maskCopy(pixels);
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    SkeletonPainter::CanvasRecording recording;
    recording.readyAhead = state.range(0) != 0;
    const auto gap = std::chrono::milliseconds(state.range(1));
    for (int stroke = 0; stroke < kSnapshotStrokes; ++stroke) {
      for (int k = 0; k < 3; ++k) {
        const auto& q = pts[static_cast<std::size_t>((stroke * 2 + k) % kMoves)];
        p->Drawing({q.x, static_cast<float>(n) - q.y, 10.f}, nullptr, false);
      }
      p->EndDraw();
      const bool full = recording.bytesHeld() + 2 * sizeof(Color32) * n * n > recording.byteBudget;
      if (!full && !recording.readyAhead) {
        // Under the budget a push fills storage the process has never
        // touched: a copy into fresh memory shows what that costs (not beside
        // a worker, which it would give time to).
        const auto t2 = Clock::now();
        // (mmap, so that malloc's own thresholds are left as the pushes set them).
        const std::size_t freshBytes = 2 * pixels * sizeof(Color32);
        void* map = ::mmap(nullptr, freshBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED) {
          auto* fresh = static_cast<Color32*>(map);
          std::memcpy(fresh, p->Rt()->pixelData().data(), pixels * sizeof(Color32));
          std::memcpy(fresh + pixels, p->PMRt()->pixelData().data(), pixels * sizeof(Color32));
          benchmark::DoNotOptimize(fresh);
          freshCopySeconds += std::chrono::duration<double>(Clock::now() - t2).count();
          ::munmap(map, freshBytes);
        }
      }
      // The anchor, timed in turn with the push: a memcpy of the same two
      // targets. Whichever runs second finds the pixels in the cache, so the
      // two take turns at going first.
      const auto anchor = [&] {
        const auto t1 = Clock::now();
        const double c1 = bench::ThreadSeconds();
        std::memcpy(canvasCopy.data(), p->Rt()->pixelData().data(), pixels * sizeof(Color32));
        std::memcpy(maskCopy.data(), p->PMRt()->pixelData().data(), pixels * sizeof(Color32));
        benchmark::DoNotOptimize(canvasCopy.data());
        benchmark::DoNotOptimize(maskCopy.data());
        cpuCopySeconds += bench::ThreadSeconds() - c1;
        copySeconds += std::chrono::duration<double>(Clock::now() - t1).count();
      };
      if (stroke % 2 == 0) anchor();
      int undo = 0, redo = 0;
      const auto t0 = Clock::now();
      const double c0 = bench::ThreadSeconds();
      recording.PushRecording(p->Rt().get(), p->PMRt().get(), false, undo, redo);
      cpuSeconds += bench::ThreadSeconds() - c0;
      const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
      seconds += dt;
      ++pushes;
      if (full) {
        steadySeconds += dt;
        ++steadyPushes;
      }
      if (stroke % 2 != 0) anchor();
      if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
    bytes = static_cast<double>(recording.bytesHeld());
    ready = static_cast<double>(recording.readyBytes());
  }
  const auto per = [](double s, std::int64_t count) {
    return s * 1e3 / static_cast<double>(std::max<std::int64_t>(count, 1));
  };
  state.counters["ms_per_push"] = per(seconds, pushes);
  state.counters["push_vs_memcpy"] = seconds / std::max(copySeconds, 1e-12);
  state.counters["cpu_ms_per_push"] = per(cpuSeconds, pushes);
  state.counters["cpu_push_vs_memcpy"] = cpuSeconds / std::max(cpuCopySeconds, 1e-12);
  state.counters["memcpy_ms"] = per(copySeconds, pushes);
  state.counters["bytes_held"] = bytes;
  state.counters["ready_bytes"] = ready;
  // Once the budget is reached, a push reuses the pixels of the snapshot it drops.
  state.counters["ms_per_push_at_budget"] = per(steadySeconds, steadyPushes);
  state.counters["ms_per_push_under_budget"] = per(seconds - steadySeconds, pushes - steadyPushes);
  if (state.range(0) == 0) state.counters["fresh_memcpy_ms"] = per(freshCopySeconds, pushes - steadyPushes);
  state.SetLabel(std::string("1024x1024, 100 strokes from empty, ") +
                 (state.range(0) ? "storage made ready ahead" : "nothing made ready ahead") +
                 (state.range(1) ? ", a frame apart" : ", back to back"));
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
BENCHMARK(BM_SnapshotPush)
    ->ArgNames({"ready_ahead", "gap_ms"})
    ->ArgsProduct({{0, 1}, {16, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_SnapshotMemcpy)->Unit(benchmark::kMillisecond);

#define PAINTER_BENCH(P) BENCHMARK_TEMPLATE(BM_Painter, P)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)
PAINTER_BENCH(SkeletonPainter::LinePainter);
BENCHMARK(BM_LineStampsVsPixman)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColouredStampsVsPixman)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
PAINTER_BENCH(SkeletonPainter::GlowLinePainter);
PAINTER_BENCH(SkeletonPainter::ImageLinePainter);
PAINTER_BENCH(SkeletonPainter::GlitterLinePainter);
PAINTER_BENCH(SkeletonPainter::ScribblePainter);
PAINTER_BENCH(SkeletonPainter::BucketPainter);
BENCHMARK(BM_BucketVsPixman)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
