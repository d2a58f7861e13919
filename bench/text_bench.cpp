// Text layout: a 2,000-character Chinese paragraph wrapped into a panel-sized
// rectangle, with glyphs already in the atlas (the steady state of a UI that
// lays a changed text out again) and from a cold atlas.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/text/Font.h"
#include "engine/text/TextLayout.h"
#include "engine/text/Utf8.h"

namespace {

std::string ChineseParagraph(int characters) {
  // Common characters with punctuation every dozen, as a notice text has.
  const std::u32string pool = U"每天都来领取奖励吧选一种颜色给图画涂上小朋友们可以在这里画画保存作品分享给爸爸妈妈";
  std::u32string text;
  for (int i = 0; i < characters; ++i) text.push_back(i % 13 == 12 ? U'，' : pool[(i * 7) % pool.size()]);
  return engine::text::EncodeUtf8(text);
}

engine::TextSettings PanelSettings(engine::Font* font) {
  engine::TextSettings s;
  s.font = font;
  s.fontSize = 24;
  s.extents = engine::Vector2(600, 4000);
  s.alignment = engine::TextAnchor::UpperLeft;
  return s;
}

void BM_TextLayoutChineseParagraph(benchmark::State& state) {
  auto font = engine::Font::Default();
  if (!font) {
    state.SkipWithError("Noto Sans CJK is not installed");
    return;
  }
  const std::string text = ChineseParagraph(2000);
  const auto s = PanelSettings(font.get());
  engine::LayoutText(text, s);  // glyphs into the atlas
  std::size_t quads = 0;
  for (auto _ : state) {
    auto layout = engine::LayoutText(text, s);
    quads = layout.quads.size();
    benchmark::DoNotOptimize(layout);
  }
  state.counters["glyphs"] = static_cast<double>(quads);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TextLayoutChineseParagraph)->Unit(benchmark::kMillisecond);

void BM_TextLayoutChineseParagraphColdAtlas(benchmark::State& state) {
  const std::string text = ChineseParagraph(2000);
  for (auto _ : state) {
    state.PauseTiming();
    auto font = engine::Font::FromFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    state.ResumeTiming();
    if (!font) {
      state.SkipWithError("Noto Sans CJK is not installed");
      return;
    }
    benchmark::DoNotOptimize(engine::LayoutText(text, PanelSettings(font.get())));
  }
}
BENCHMARK(BM_TextLayoutChineseParagraphColdAtlas)->Unit(benchmark::kMillisecond);

}  // namespace
