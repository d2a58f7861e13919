// The CPU renderer's hot path: stamping a 32 x 32 brush with alpha blending
// into a 1024 x 1024 render texture, as the painters do for every step of a
// stroke. Measured with the reference and the fast blend kernel, the blend
// stage alone, and pixman compositing the same stamp as the anchor.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/Blend.h"
#include "engine/render/GL.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace {

constexpr int kCanvas = 1024;
constexpr int kBrush = 32;
constexpr int kStamps = 256;  // places visited in turn, so the canvas keeps changing

// A soft round white brush: alpha falls off from the centre.
std::vector<engine::Color32> BrushPixels() {
  std::vector<engine::Color32> px(kBrush * kBrush);
  for (int y = 0; y < kBrush; ++y)
    for (int x = 0; x < kBrush; ++x) {
      const double dx = x + 0.5 - kBrush / 2.0, dy = y + 0.5 - kBrush / 2.0;
      const double d = std::sqrt(dx * dx + dy * dy) / (kBrush / 2.0);
      const auto a = static_cast<std::uint8_t>(d >= 1.0 ? 0 : std::lround(255.0 * (1.0 - d * d)));
      px[y * kBrush + x] = {255, 255, 255, a};
    }
  return px;
}

// Whole-pixel stamp corners along a diagonal sweep of the canvas.
struct Place {
  int x, y;
};
std::vector<Place> Places() {
  std::vector<Place> p;
  for (int i = 0; i < kStamps; ++i) p.push_back({(i * 37) % (kCanvas - kBrush), (i * 53) % (kCanvas - kBrush)});
  return p;
}

// Graphics::DrawTexture of the brush, tinted, SrcAlpha / OneMinusSrcAlpha.
// Argument 0: reference kernel, 1: fast kernel; argument 1: 1 for
// fractional places and a scaled brush (the painters' usual case).
void BM_StampDrawTexture(benchmark::State& state) {
  engine::SetBlendKernel(state.range(0) == 0 ? engine::BlendKernel::Reference : engine::BlendKernel::Fast);
  const bool fractional = state.range(1) != 0;
  auto canvas = std::make_shared<engine::RenderTexture>(kCanvas, kCanvas, 0, engine::RenderTextureFormat::ARGB32);
  auto brush = std::make_shared<engine::Texture2D>(kBrush, kBrush, engine::TextureFormat::RGBA32, false);
  auto px = BrushPixels();
  std::copy(px.begin(), px.end(), brush->pixelData().begin());
  brush->set_filterMode(engine::FilterMode::Bilinear);
  brush->set_wrapMode(engine::TextureWrapMode::Clamp);
  auto pen = std::make_shared<engine::Material>(engine::Shader::Find("Sprites/Default"));
  pen->set_color(engine::Color(0.9f, 0.2f, 0.4f, 1.0f));
  pen->SetFloat("_BlendSrc", 5);
  pen->SetFloat("_BlendDst", 10);
  pen->SetFloat("_Cutoff", 0.01f);
  engine::RenderTexture::set_active(canvas.get());
  engine::GL::Clear(false, true, engine::Color::white);
  engine::GL::PushMatrix();
  engine::GL::LoadPixelMatrix(0, kCanvas, kCanvas, 0);
  const auto places = Places();
  const float size = fractional ? kBrush * 0.93f : static_cast<float>(kBrush);
  const float offset = fractional ? 0.37f : 0.0f;
  std::size_t i = 0;
  for (auto _ : state) {
    const Place& p = places[i++ % places.size()];
    engine::Graphics::DrawTexture(engine::Rect(p.x + offset, p.y + offset, size, size), brush.get(), pen.get());
  }
  benchmark::DoNotOptimize(canvas->pixelData().data());
  engine::GL::PopMatrix();
  engine::RenderTexture::set_active(nullptr);
  engine::SetBlendKernel(engine::BlendKernel::Fast);
  state.SetItemsProcessed(state.iterations() * kBrush * kBrush);
  state.SetLabel(std::string(state.range(0) == 0 ? "reference" : "fast") + (fractional ? ", fractional" : ""));
}
BENCHMARK(BM_StampDrawTexture)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// The blend stage alone: 32 spans of 32 source pixels into the canvas rows.
void BM_StampBlendOnly(benchmark::State& state) {
  const bool reference = state.range(0) == 0;
  std::vector<engine::Color32> canvas(static_cast<std::size_t>(kCanvas) * kCanvas, {255, 255, 255, 255});
  auto src = BrushPixels();
  for (auto& c : src) c = {230, 51, 102, c.a};
  const auto st = engine::BlendState::Pair(engine::BlendFactor::SrcAlpha, engine::BlendFactor::OneMinusSrcAlpha, 3);
  const auto places = Places();
  std::size_t i = 0;
  for (auto _ : state) {
    const Place& p = places[i++ % places.size()];
    for (int y = 0; y < kBrush; ++y) {
      engine::Color32* row = canvas.data() + static_cast<std::size_t>(p.y + y) * kCanvas + p.x;
      if (reference)
        engine::blend::ReferenceSpan(st, src.data() + y * kBrush, row, kBrush);
      else
        engine::blend::FastSpan(st, src.data() + y * kBrush, row, kBrush);
    }
  }
  benchmark::DoNotOptimize(canvas.data());
  state.SetItemsProcessed(state.iterations() * kBrush * kBrush);
  state.SetLabel(reference ? "reference" : "fast");
}
BENCHMARK(BM_StampBlendOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// pixman: the colour through the brush's alpha as a mask, OVER a premultiplied
// a8r8g8b8 canvas (argument 0), or a premultiplied a8r8g8b8 brush OVER it (1).
void BM_StampPixman(benchmark::State& state) {
  const bool maskForm = state.range(0) == 0;
  std::vector<std::uint32_t> canvasBits(static_cast<std::size_t>(kCanvas) * kCanvas, 0xFFFFFFFFu);
  pixman_image_t* canvas =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kCanvas, kCanvas, canvasBits.data(), kCanvas * 4);
  const auto px = BrushPixels();
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(kBrush) * kBrush);
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(kBrush) * kBrush);
  for (std::size_t k = 0; k < px.size(); ++k) {
    alpha[k] = px[k].a;
    const std::uint32_t a = px[k].a;
    auto pm = [&](std::uint32_t c) { return (c * a + 127) / 255; };
    argb[k] = (a << 24) | (pm(230) << 16) | (pm(51) << 8) | pm(102);
  }
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, kBrush, kBrush, reinterpret_cast<uint32_t*>(alpha.data()),
                                                  kBrush);
  pixman_image_t* brush = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBrush, kBrush, argb.data(), kBrush * 4);
  const pixman_color_t colour{static_cast<std::uint16_t>(230 * 257), static_cast<std::uint16_t>(51 * 257),
                              static_cast<std::uint16_t>(102 * 257), 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  const auto places = Places();
  std::size_t i = 0;
  for (auto _ : state) {
    const Place& p = places[i++ % places.size()];
    if (maskForm)
      pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, canvas, 0, 0, 0, 0, p.x, p.y, kBrush, kBrush);
    else
      pixman_image_composite32(PIXMAN_OP_OVER, brush, nullptr, canvas, 0, 0, 0, 0, p.x, p.y, kBrush, kBrush);
  }
  benchmark::DoNotOptimize(canvasBits.data());
  pixman_image_unref(solid);
  pixman_image_unref(brush);
  pixman_image_unref(mask);
  pixman_image_unref(canvas);
  state.SetItemsProcessed(state.iterations() * kBrush * kBrush);
  state.SetLabel(maskForm ? "solid colour through an a8 mask" : "premultiplied brush");
}
BENCHMARK(BM_StampPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
