#pragma once
// Test support for the painters: a main camera that maps screen pixels 1:1
// onto a canvas centred at the origin, brush textures made in code, taps and
// strokes by canvas point, and golden PNG comparison.
//
// Goldens live in tests/painting/golden/ under TAMSEL_SOURCE_DIR (set by
// ctest). A mismatch writes <name>.actual.png into
// $TAMSEL_BUILD_DIR/painting-golden/ (else the system temp folder) and names
// it in the failure. TAMSEL_UPDATE_GOLDEN=1 rewrites the goldens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "painting/PaintTypes.h"
#include "painting/TexturePainter.h"
#include "painting/Texture2DIO.h"

namespace painter_test {

using engine::Color;
using engine::Color32;
using engine::Vector3;

inline std::shared_ptr<engine::Texture2D> MakeTexture(int w, int h, const std::vector<Color32>& topDown,
                                                      engine::FilterMode filter = engine::FilterMode::Point) {
  auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
  std::copy(topDown.begin(), topDown.end(), t->pixelData().begin());
  t->set_filterMode(filter);
  t->set_wrapMode(engine::TextureWrapMode::Clamp);
  return t;
}

// An n x n square of one colour.
inline std::shared_ptr<engine::Texture2D> Square(int n, Color32 c = {255, 255, 255, 255}) {
  return MakeTexture(n, n, std::vector<Color32>(static_cast<std::size_t>(n * n), c));
}

// A soft round white brush: alpha falls off from the centre.
inline std::shared_ptr<engine::Texture2D> SoftBrush(int n) {
  std::vector<Color32> px(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
      const double d = std::sqrt(dx * dx + dy * dy) / (n / 2.0);
      px[static_cast<std::size_t>(y * n + x)] = {
          255, 255, 255, static_cast<std::uint8_t>(d >= 1.0 ? 0 : std::lround(255.0 * (1.0 - d * d)))};
    }
  return MakeTexture(n, n, px, engine::FilterMode::Bilinear);
}

// A two-colour checker of cells x cells pixels, n x n in all.
inline std::shared_ptr<engine::Texture2D> Checker(int n, int cell, Color32 a, Color32 b) {
  std::vector<Color32> px(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) px[static_cast<std::size_t>(y * n + x)] = ((x / cell + y / cell) % 2) ? b : a;
  return MakeTexture(n, n, px);
}

inline std::vector<Color32> Pixels(const engine::Texture& t) { return {t.pixelData().begin(), t.pixelData().end()}; }

inline Color32 At(const engine::Texture& t, int x, int y) { return t.row(y)[x]; }

// Pixels that differ between two equally sized textures.
inline int Differences(const std::vector<Color32>& a, const std::vector<Color32>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] == b[i] ? 0 : 1;
  return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

class PainterTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SkeletonPainter::RegisterPainterTypes();
    engine::Random::InitState(20240611);
  }

  // A main camera showing W x H screen pixels as the W/100 x H/100 units
  // around the origin, and a painter of type P there.
  template <typename P>
  P* Make(int w, int h) {
    engine::Screen::SetResolution(w, h);
    auto* cam = engine::GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->set_position({0, 0, -10});
    auto* c = cam->AddComponent<engine::Camera>();
    c->orthographic = true;
    c->orthographicSize = static_cast<float>(h) / 200.f;
    canvasW = w;
    canvasH = h;
    auto* go = engine::GameObject::Create("Painter");
    P* p = go->template AddComponent<P>();
    p->set_CanvasSize({static_cast<float>(w), static_cast<float>(h)});
    return p;
  }

  // The screen position of a canvas point (x right, y down from the top).
  Vector3 Screen(float x, float y) const { return {x, static_cast<float>(canvasH) - y, 10.f}; }

  void Tap(SkeletonPainter::ITexturePainter& p, float x, float y) { p.ClickDraw(Screen(x, y), nullptr); }
  void Stroke(SkeletonPainter::ITexturePainter& p, const std::vector<engine::Vector2>& points,
              bool drawOutside = false) {
    for (const auto& q : points) p.Drawing(Screen(q.x, q.y), nullptr, drawOutside);
    p.EndDraw();
  }

  // Compares the texture with golden/<name>.png exactly.
  void ExpectGolden(const std::string& name, const engine::Texture& texture) {
    const char* src = std::getenv("TAMSEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr) << "TAMSEL_SOURCE_DIR is not set (ctest sets it)";
    const std::filesystem::path golden = std::filesystem::path(src) / "tests/painting/golden" / (name + ".png");
    auto actual = std::make_shared<engine::Texture2D>(texture.width(), texture.height(),
                                                      engine::TextureFormat::RGBA32, false);
    std::copy(texture.pixelData().begin(), texture.pixelData().end(), actual->pixelData().begin());
    const char* update = std::getenv("TAMSEL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
      Texture2DIO::SaveTexture(actual.get(), golden.string());
      return;
    }
    auto expected = Texture2DIO::LoadTexture2DByIO(golden.string());
    const bool same = expected && expected->width() == texture.width() && expected->height() == texture.height() &&
                      Differences(Pixels(*expected), Pixels(texture)) == 0;
    if (same) return;
    const char* build = std::getenv("TAMSEL_BUILD_DIR");
    const std::filesystem::path dir =
        build ? std::filesystem::path(build) / "painting-golden" : std::filesystem::temp_directory_path();
    const std::filesystem::path out = dir / (name + ".actual.png");
    Texture2DIO::SaveTexture(actual.get(), out.string());
    ADD_FAILURE() << "golden " << golden << " differs"
                  << (expected ? " in " + std::to_string(Differences(Pixels(*expected), Pixels(texture))) + " pixels"
                               : std::string(" (missing)"))
                  << "; the actual picture is " << out << " (TAMSEL_UPDATE_GOLDEN=1 rewrites goldens)";
  }

  int canvasW = 0;
  int canvasH = 0;
};

}  // namespace painter_test
