// The CPU render layer: textures and their bottom-left pixel APIs, image files,
// render textures, clears and blits, the blend stage and its two kernels, and
// immediate-mode drawing under the pixel matrix. Pictures are compared pixel
// for pixel; a failed comparison writes actual.png and expected.png into a
// folder under the system temporary folder and prints where.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/World.h"
#include "engine/render/Blend.h"
#include "engine/render/GL.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TintedSpan.h"
#include "engine/testing/WorldTest.h"

namespace render_test {

namespace fs = std::filesystem;
using namespace engine;
using engine::testing::LogCapture;

// ---------------------------------------------------------------- helpers

const std::map<char, Color32>& Palette() {
  // Built on first use and kept. Lookups go through at(), which throws on a letter that is not
  // listed, so a mistyped picture fails instead of comparing with a made-up colour.
  static const std::map<char, Color32> p{
      {'.', {0, 0, 0, 0}},       {'R', {255, 0, 0, 255}},   {'G', {0, 255, 0, 255}}, {'B', {0, 0, 255, 255}},
      {'W', {255, 255, 255, 255}}, {'K', {0, 0, 0, 255}}, {'Y', {255, 255, 0, 255}}};
  return p;
}

// Pixels from rows of palette letters, top row first.
std::vector<Color32> Picture(const std::vector<std::string>& rows) {
  std::vector<Color32> px;
  for (const std::string& r : rows)
    for (char c : r) px.push_back(Palette().at(c));
  return px;
}

// The size comes from the number of rows and the length of the first one, so there must be at
// least one row and they must be equally long. The letters go straight into the top-down storage,
// which makes the first string the top row. Point filtering and clamping keep neighbours and far
// edges out of the drawn pixels unless a test changes them.
std::shared_ptr<Texture2D> TextureOf(const std::vector<std::string>& rows, FilterMode filter = FilterMode::Point) {
  auto t = std::make_shared<Texture2D>(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  auto px = Picture(rows);
  std::copy(px.begin(), px.end(), t->pixelData().begin());
  t->set_filterMode(filter);
  t->set_wrapMode(TextureWrapMode::Clamp);
  return t;
}

std::shared_ptr<Texture2D> Solid(int w, int h, Color32 c, FilterMode filter = FilterMode::Point) {
  auto t = std::make_shared<Texture2D>(w, h);
  std::fill(t->pixelData().begin(), t->pixelData().end(), c);
  t->set_filterMode(filter);
  t->set_wrapMode(TextureWrapMode::Clamp);
  return t;
}

// Returns a copy, so a picture taken before drawing can be compared with the target afterwards.
std::vector<Color32> Pixels(const Texture& t) { return {t.pixelData().begin(), t.pixelData().end()}; }

std::string Show(Color32 c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

// Compares a texture with the expected top-down pixels; on a mismatch both
// pictures are written as PNG files for a look.
::testing::AssertionResult SamePixels(const Texture& actual, const std::vector<Color32>& expected) {
  const int w = actual.width(), h = actual.height();
  // The sizes are compared first, because the loop below indexes both pictures with the texture's
  // width and height.
  if (expected.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    return ::testing::AssertionFailure() << "expected " << expected.size() << " pixels, the texture has " << w << " x "
                                         << h;
  auto px = actual.pixelData();
  for (int i = 0; i < w * h; ++i) {
    if (px[i] == expected[i]) continue;
    // The folder is named after the running test, so a test overwrites its own pictures and not
    // those of another. The helper has to be called from within a test, where this pointer is not
    // null.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() / "tamsel-render-failures" /
                   (std::string(info->test_suite_name()) + "." + info->name());
    fs::create_directories(dir);
    auto write = [&](const fs::path& p, const Color32* data) {
      auto bytes = image::EncodePng(data, w, h, true);
      std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    };
    write(dir / "actual.png", px.data());
    write(dir / "expected.png", expected.data());
    return ::testing::AssertionFailure() << "first difference at column " << i % w << ", row " << i / w
                                         << " (from the top): " << Show(px[i]) << " instead of " << Show(expected[i])
                                         << "; pictures written to " << dir.string();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameImage(const Texture& actual, const std::vector<std::string>& rows) {
  return SamePixels(actual, Picture(rows));
}

// Each byte is 0 or 255 with a chance of one tenth apiece and otherwise uniform. Rounding and
// saturation mistakes tend to show at those ends, which plain uniform bytes would reach about once
// in 256.
std::vector<Color32> RandomPixels(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
  std::vector<Color32> px(n);
  for (auto& c : px) {
    // Mostly any byte, with the extremes (0 and 255) over-represented.
    auto b = [&] {
      int k = pick(rng);
      return static_cast<std::uint8_t>(k == 0 ? 0 : k == 1 ? 255 : byte(rng));
    };
    // Braced initialisers are evaluated from left to right, so a given generator state leads to
    // the same pixel.
    c = {b(), b(), b(), b()};
  }
  return px;
}

// The factors are passed as the numbers of the BlendFactor values: 5 and 10 are SrcAlpha and
// OneMinusSrcAlpha, 1 and 0 are One and Zero.
std::shared_ptr<Material> MaterialFor(const std::string& shader, float src, float dst, float cutoff = 0.0f,
                                      Color color = Color::white) {
  auto m = std::make_shared<Material>(Shader::Find(shader));
  m->SetFloat("_BlendSrc", src);
  m->SetFloat("_BlendDst", dst);
  m->SetFloat("_Cutoff", cutoff);
  m->set_color(color);
  return m;
}

// A PNG whose header declares the size, with a correct header checksum and no real data.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  auto be = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // In a PNG chunk the length counts the body alone, while the checksum covers the type and the
  // body. Both numbers are big-endian.
  auto chunk = [&](const std::string& type, const std::string& body) {
    std::string tb = type + body;
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(tb.data()), static_cast<uInt>(tb.size())));
    return be(static_cast<std::uint32_t>(body.size())) + tb + be(crc);
  };
  // The explicit length is needed because the literal contains zero bytes, at which a plain string
  // constructor would stop.
  std::string ihdr = be(width) + be(height) + std::string("\x08\x06\x00\x00\x00", 5);
  // The image data is filler, so a decoder that looked at it before the size would report
  // something other than the size.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string(16, 'x')) +
         chunk("IEND", "");
}

std::string AsText(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

class RenderTest : public engine::testing::WorldTest {
 protected:
  void TearDown() override {
    // The kernel choice is a global setting, and a failed ASSERT leaves a test before it can put
    // the choice back. Doing it here keeps one test from changing the kernel of the next.
    SetBlendKernel(BlendKernel::Fast);
    WorldTest::TearDown();
  }
  // A target of the size, made active, under the painters' pixel matrix.
  std::shared_ptr<RenderTexture> Canvas(int w, int h, Color clear = Color::clear) {
    // set_active takes a plain pointer, so the caller has to hold the returned target for as long
    // as it draws into it.
    auto rt = std::make_shared<RenderTexture>(w, h, 0, RenderTextureFormat::ARGB32);
    RenderTexture::set_active(rt.get());
    GL::Clear(false, true, clear);
    // The bottom is given as the height and the top as 0, so y counts downwards from the upper
    // edge, the same way as the stored rows.
    GL::LoadPixelMatrix(0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
    return rt;
  }
};

// ================================================================ Texture

namespace texture_suite {
using Texture = RenderTest;  // the suite's name; engine::Texture is spelt out below

TEST_F(Texture, NewTexturesAreEmptyInTheirFormat) {
  struct Case {
    TextureFormat format;
    Color32 pixel;
  };
  // Pixels are read as four channels in each of these formats. A channel the format lacks has a
  // fixed value: alpha 255 for RGB24 and white for Alpha8.
  for (const Case& c : {Case{TextureFormat::RGBA32, {0, 0, 0, 0}}, Case{TextureFormat::ARGB32, {0, 0, 0, 0}},
                        Case{TextureFormat::RGB24, {0, 0, 0, 255}}, Case{TextureFormat::Alpha8, {255, 255, 255, 0}}}) {
    Texture2D t(3, 2, c.format, false);
    EXPECT_EQ(t.width(), 3);
    EXPECT_EQ(t.height(), 2);
    EXPECT_EQ(t.format(), c.format);
    for (Color32 p : t.pixelData()) EXPECT_EQ(p, c.pixel) << static_cast<int>(c.format);
  }
  Texture2D defaults(64, 16);
  EXPECT_EQ(defaults.format(), TextureFormat::RGBA32);
  EXPECT_TRUE(defaults.mipChain());
  // The longer side decides the number of levels: 64, 32, 16, 8, 4, 2 and 1 make seven.
  EXPECT_EQ(defaults.mipmapCount(), 7);
  EXPECT_EQ(Texture2D(64, 16, TextureFormat::RGBA32, false).mipmapCount(), 1);
  EXPECT_EQ(defaults.filterMode(), FilterMode::Bilinear);
  EXPECT_EQ(defaults.wrapMode(), TextureWrapMode::Repeat);
}

TEST_F(Texture, SizesOutsideTheCapAreClampedAndLogged) {
  LogCapture log;
  // A negative side becomes 0, which leaves a texture without pixels. Reading from it gives an
  // empty list or a clear colour.
  Texture2D negative(-5, 4);
  EXPECT_EQ(negative.width(), 0);
  EXPECT_EQ(negative.height(), 4);
  EXPECT_TRUE(negative.GetPixels32().empty());
  EXPECT_EQ(negative.GetPixel(0, 0), Color::clear);
  Texture2D huge(9000, 1);
  EXPECT_EQ(huge.width(), kMaxTextureSize);
  EXPECT_EQ(log.Count(LogType::Error), 2);
  // Unlike the constructor, Reinitialize does not clamp: it returns false and keeps the old size.
  // The error count is read before this call and covers the two constructors.
  EXPECT_FALSE(huge.Reinitialize(1, 8193));
  EXPECT_EQ(huge.width(), kMaxTextureSize);
}

TEST_F(Texture, PixelApisCountFromTheBottomLeft) {
  // Storage is top-down: the last stored row is y = 0.
  auto t = TextureOf({"RG", "BW", "KY"});
  EXPECT_EQ(Color32(t->GetPixel(0, 0)), Palette().at('K'));
  EXPECT_EQ(Color32(t->GetPixel(1, 0)), Palette().at('Y'));
  EXPECT_EQ(Color32(t->GetPixel(0, 2)), Palette().at('R'));
  // The array starts with the row y = 0, so its rows are in the opposite order to the picture's
  // strings.
  EXPECT_EQ(t->GetPixels32(), Picture({"KY", "BW", "RG"}));

  t->SetPixel(1, 2, Color::blue);
  // With three rows, y 2 is stored row 3 - 1 - 2 = 0, so the pixel at x 1 is stored at index 1.
  EXPECT_EQ(t->pixelData()[1], Palette().at('B'));
  t->SetPixels32(Picture({"RR", "GG", "BB"}));  // bottom row first
  EXPECT_TRUE(SameImage(*t, {"BB", "GG", "RR"}));
  std::vector<Color> floats = t->GetPixels();
  ASSERT_EQ(floats.size(), 6u);
  EXPECT_EQ(floats[0], Color::red);
  t->SetPixels(std::vector<Color>(6, Color::green));
  EXPECT_TRUE(SameImage(*t, {"GG", "GG", "GG"}));
}

TEST_F(Texture, BadPixelWritesAreIgnored) {
  auto t = TextureOf({"RG", "BW"});
  LogCapture log;
  t->SetPixel(-1, 0, Color::black);
  t->SetPixel(2, 0, Color::black);
  t->SetPixel(0, 2, Color::black);
  // The texture needs four pixels. An array of three or five is refused as a whole, so no part of
  // it is written, and it logs an error; a single pixel outside is dropped without one.
  t->SetPixels32(std::vector<Color32>(3));
  t->SetPixels(std::vector<Color>(5));
  EXPECT_TRUE(SameImage(*t, {"RG", "BW"}));
  EXPECT_EQ(log.Count(LogType::Error), 2);  // the two arrays of the wrong size
}

TEST_F(Texture, GetPixelOutsideWrapsOrClamps) {
  auto t = TextureOf({"RG", "BW"});  // (0,0) B, (1,0) W, (0,1) R, (1,1) G
  t->set_wrapMode(TextureWrapMode::Clamp);
  EXPECT_EQ(Color32(t->GetPixel(-3, 0)), Palette().at('B'));
  EXPECT_EQ(Color32(t->GetPixel(5, 9)), Palette().at('G'));
  t->set_wrapMode(TextureWrapMode::Repeat);
  // With two texels a side, -1 wraps to 1, and (2, 3) wraps to (0, 1).
  EXPECT_EQ(Color32(t->GetPixel(-1, 0)), Palette().at('W'));
  EXPECT_EQ(Color32(t->GetPixel(2, 3)), Palette().at('R'));
}

TEST_F(Texture, FormatsKeepOnlyTheirChannels) {
  Texture2D rgb(1, 1, TextureFormat::RGB24, false);
  rgb.SetPixel(0, 0, Color(0.2f, 0.4f, 0.6f, 0.1f));
  // The components times 255 give 51, 102 and 153, and the alpha of 0.1 is dropped for an opaque
  // one.
  EXPECT_EQ(rgb.GetPixels32()[0], Color32(51, 102, 153, 255));
  Texture2D alpha(1, 1, TextureFormat::Alpha8, false);
  alpha.SetPixels32(std::vector<Color32>{{10, 20, 30, 40}});
  EXPECT_EQ(alpha.GetPixels32()[0], Color32(255, 255, 255, 40));
}

TEST_F(Texture, GetPixelBilinearWeighsTheNearestTexels) {
  auto t = TextureOf({"KW"});  // x 0 black, x 1 white
  t->set_wrapMode(TextureWrapMode::Clamp);
  EXPECT_EQ(t->GetPixelBilinear(0.25f, 0.5f), Color::black);  // a texel centre
  EXPECT_EQ(t->GetPixelBilinear(0.75f, 0.5f), Color::white);
  // The coordinate is u * 2 - 0.5 in texels, so u 0.5 lies halfway between texel 0 and texel 1.
  EXPECT_EQ(t->GetPixelBilinear(0.5f, 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(t->GetPixelBilinear(0.0f, 0.5f), Color::black);  // clamped edge
  t->set_wrapMode(TextureWrapMode::Repeat);
  // u 0 is texel coordinate -0.5, halfway between texels -1 and 0. Clamping reads black for both,
  // while repeating takes texel -1 from the white right end.
  EXPECT_EQ(t->GetPixelBilinear(0.0f, 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f));  // blends with the far edge
  // A coordinate that is not a number must still read a texel of the texture, and both texels are
  // opaque.
  EXPECT_EQ(t->GetPixelBilinear(std::numeric_limits<float>::quiet_NaN(), 0.5f).a, 1.0f);
}

// The documented sampling rule, written out plainly: 16.16 coordinates, texel
// centres at .5, four weights of 8-bit fractions, rounded half up once.
Color32 FourWeightSample(const Texture2D& t, TextureWrapMode wrap, std::int64_t x, std::int64_t y) {
  // The remainder of a negative number is negative in C++, so n is added before the second
  // remainder: -1 with n 4 becomes 3.
  auto at = [&](std::int64_t i, int n) {
    if (wrap == TextureWrapMode::Clamp) return static_cast<int>(std::clamp<std::int64_t>(i, 0, n - 1));
    return static_cast<int>(((i % n) + n) % n);
  };
  // Shifting right rounds down for negative coordinates too, so whole part and fraction stay
  // consistent. A quarter texel left of texel 0 is -16384: the whole part is -1 and the fraction
  // 192, which gives texel -1 a weight of 64 / 256 and texel 0 a weight of 192 / 256.
  const unsigned fx = static_cast<unsigned>((x >> 8) & 0xFF), fy = static_cast<unsigned>((y >> 8) & 0xFF);
  const int x0 = at(x >> 16, t.width()), x1 = at((x >> 16) + 1, t.width());
  const int y0 = at(y >> 16, t.height()), y1 = at((y >> 16) + 1, t.height());
  Color32 out;
  for (int c = 0; c < 4; ++c) {
    // The four weights add up to 65536, so the sum is at most 255 * 65536 and fits in 32 bits.
    // Dividing once at the end avoids a second rounding between the horizontal and the vertical
    // step.
    const unsigned sum = t.row(y0)[x0][c] * (256 - fx) * (256 - fy) + t.row(y0)[x1][c] * fx * (256 - fy) +
                         t.row(y1)[x0][c] * (256 - fx) * fy + t.row(y1)[x1][c] * fx * fy;
    out[c] = static_cast<std::uint8_t>((sum + 32768) >> 16);
  }
  return out;
}

TEST_F(Texture, BilinearSpansFollowTheFourWeightRule) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> size(1, 40), length(1, 90);
  // Starts and steps are in texture widths, so spans begin on either side of the texture, run
  // backwards as well as forwards, and may cross it many times.
  std::uniform_real_distribution<double> start(-1.5, 2.5), stepSize(-0.2, 0.3);
  for (int round = 0; round < 400; ++round) {
    Texture2D t(size(rng), size(rng));
    t.SetPixels32(RandomPixels(rng, static_cast<std::size_t>(t.width()) * t.height()));
    const TextureWrapMode wrap = round % 2 ? TextureWrapMode::Repeat : TextureWrapMode::Clamp;
    const SpanCoords at{start(rng), stepSize(rng), start(rng)};
    const int n = length(rng);
    std::vector<Color32> got(static_cast<std::size_t>(n));
    SampleSpan(t, FilterMode::Bilinear, wrap, at, n, got.data());
    // Taking off half a texel puts texel centres on whole numbers. Start and step are each rounded
    // once, and pixel i is then exactly x0 + i * dx, so a sampler that rounds again along the span
    // will disagree on long spans.
    const std::int64_t x0 = std::llround((at.s0 * t.width() - 0.5) * 65536.0);
    const std::int64_t dx = std::llround(at.ds * t.width() * 65536.0);
    const std::int64_t y = std::llround((at.t * t.height() - 0.5) * 65536.0);
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(got[i], FourWeightSample(t, wrap, x0 + i * dx, y))
          << "round " << round << " pixel " << i << " of " << n << " on " << t.width() << " x " << t.height();
  }
}

// Spans of exactly one texel a pixel (every unscaled stamp) take their own
// paths: the texels themselves when pixel centres sit on texel centres, one
// shared pair of horizontal weights otherwise. Both filters, both wraps,
// spans that start outside the texture or reach over all of it, and
// coordinates exactly half a fixed-point unit from a step (rounded away from
// zero) all follow the plain rules.
TEST_F(Texture, WholeTexelSpansFollowThePlainRules) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> size(1, 40), length(1, 120), texel(-50, 90), fraction(0, 255);
  // Point sampling takes the texel that holds the coordinate, so no half texel is taken off here,
  // in contrast to the bilinear rule.
  auto pointSample = [](const Texture2D& t, TextureWrapMode wrap, std::int64_t x, std::int64_t y) {
    auto at = [&](std::int64_t i, int n) {
      if (wrap == TextureWrapMode::Clamp) return static_cast<int>(std::clamp<std::int64_t>(i, 0, n - 1));
      return static_cast<int>(((i % n) + n) % n);
    };
    return t.row(at(y >> 16, t.height()))[at(x >> 16, t.width())];
  };
  struct Kind {
    const char* what;
    bool onCentres;  // no fraction across or down
  };
  for (const Kind kind : {Kind{"on texel centres", true}, Kind{"between texel centres", false}})
    for (int round = 0; round < 300; ++round) {
      Texture2D t(size(rng), size(rng));
      t.SetPixels32(RandomPixels(rng, static_cast<std::size_t>(t.width()) * t.height()));
      const TextureWrapMode wrap = round % 2 ? TextureWrapMode::Repeat : TextureWrapMode::Clamp;
      const int fx = kind.onCentres ? 0 : fraction(rng), fy = kind.onCentres ? 0 : fraction(rng);
      // Bilinear reads texel centres at .5: pixel 0 at texel (column, row) plus the fractions.
      const double column = texel(rng) + fx / 256.0, row = texel(rng) % 50 + fy / 256.0;
      // Times the width, the step is one texel, or 65536 units after rounding. The added half
      // texel cancels the half taken off by the bilinear rule, which leaves column and row plus
      // their fractions.
      const SpanCoords at{(column + 0.5) / t.width(), 1.0 / t.width(), (row + 0.5) / t.height()};
      const int n = length(rng);
      std::vector<Color32> got(static_cast<std::size_t>(n));
      SampleSpan(t, FilterMode::Bilinear, wrap, at, n, got.data());
      const std::int64_t x0 = std::llround((at.s0 * t.width() - 0.5) * 65536.0);
      const std::int64_t dx = std::llround(at.ds * t.width() * 65536.0);
      const std::int64_t y = std::llround((at.t * t.height() - 0.5) * 65536.0);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(got[i], FourWeightSample(t, wrap, x0 + i * dx, y))
            << kind.what << ", round " << round << " pixel " << i << " of " << n << " on " << t.width() << " x "
            << t.height();
      SampleSpan(t, FilterMode::Point, wrap, at, n, got.data());
      // On centres the coordinate is column + 0.5, in the middle of the texel, so tiny rounding
      // differences cannot move the point sample to a neighbour.
      const std::int64_t px = std::llround(at.s0 * t.width() * 65536.0);
      const std::int64_t py = std::llround(at.t * t.height() * 65536.0);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(got[i], pointSample(t, wrap, px + i * dx, py))
            << "point, " << kind.what << ", round " << round << " pixel " << i << " of " << n;
    }

  // Half a unit below the next 1/256 step, above and below zero: rounding
  // away from zero crosses the step, truncation would not.
  Texture2D t(16, 4);
  t.SetPixels32(RandomPixels(rng, 16 * 4));
  // 255.5 rounds to 256 and gives the fraction 1 / 256, while truncation would leave 255 and a
  // fraction of 0. Below zero, -256.5 becomes -257, which lies one step lower than the truncated
  // -256.
  for (const double units : {255.5, -256.5, 32767.5, -0.5, 0.5}) {
    // The sides 16 and 4 are powers of two, so these divisions are exact in double and the halves
    // survive until the sampler rounds. The row is one texel further down than the column is
    // across, hence the 65536 added to y below.
    const SpanCoords at{(units / 65536.0 + 0.5) / 16.0, 1.0 / 16.0, (units / 65536.0 + 1.5) / 4.0};
    std::vector<Color32> got(20);
    SampleSpan(t, FilterMode::Bilinear, TextureWrapMode::Repeat, at, 20, got.data());
    const std::int64_t x0 = std::llround(units), y = std::llround(units + 65536.0);
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(got[i], FourWeightSample(t, TextureWrapMode::Repeat, x0 + i * 65536, y)) << units << " pixel " << i;
  }
}

TEST_F(Texture, NonReadableTexturesRefusePixelAccess) {
  auto t = TextureOf({"RG"});
  // The second argument gives up reading and writing from code. The three reads below then return
  // an empty or clear result and log one error each.
  t->Apply(true, true);
  EXPECT_FALSE(t->isReadable());
  LogCapture log;
  EXPECT_EQ(t->GetPixel(0, 0), Color::clear);
  EXPECT_TRUE(t->GetPixels32().empty());
  EXPECT_TRUE(t->EncodeToPNG().empty());
  EXPECT_EQ(log.Count(LogType::Error), 3);
}

TEST_F(Texture, PngRoundTripKeepsEveryPixel) {
  std::mt19937 rng(7);
  for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::RGB24}) {
    Texture2D t(37, 23, format, false);
    // For RGB24 the alphas are dropped on the way in, so the comparison below is with what the
    // texture holds and not with the random input.
    t.SetPixels32(RandomPixels(rng, 37 * 23));  // includes transparent pixels with colour
    auto png = t.EncodeToPNG();
    ASSERT_FALSE(png.empty());
    // Encoding the same pixels twice gives the same bytes, so files can be compared directly.
    EXPECT_EQ(png, t.EncodeToPNG()) << "encoding is deterministic";
    Texture2D back(1, 1);
    ASSERT_TRUE(back.LoadImage(std::span<const std::uint8_t>(png)));
    EXPECT_EQ(back.width(), 37);
    EXPECT_EQ(back.height(), 23);
    EXPECT_EQ(back.GetPixels32(), t.GetPixels32());
    // The format comes from the receiving texture, which was RGBA32, and not from the one that was
    // encoded.
    EXPECT_EQ(back.format(), TextureFormat::RGBA32);
  }
}

TEST_F(Texture, LoadImageChoosesTheFormat) {
  auto pic = TextureOf({"RG", "BW"});
  auto png = AsText(pic->EncodeToPNG());
  auto jpg = AsText(pic->EncodeToJPG(95));
  struct Case {
    TextureFormat before;
    bool jpeg;
    TextureFormat after;
  };
  // A JPEG turns the texture into RGB24. A PNG keeps RGBA32, ARGB32 and Alpha8, and changes RGB24
  // to ARGB32 so that the file's alpha has a place.
  for (const Case& c : {Case{TextureFormat::RGBA32, false, TextureFormat::RGBA32},
                        Case{TextureFormat::ARGB32, false, TextureFormat::ARGB32},
                        Case{TextureFormat::RGB24, false, TextureFormat::ARGB32},
                        Case{TextureFormat::RGBA32, true, TextureFormat::RGB24},
                        Case{TextureFormat::Alpha8, false, TextureFormat::Alpha8}}) {
    Texture2D t(1, 1, c.before, false);
    ASSERT_TRUE(t.LoadImage(c.jpeg ? jpg : png));
    EXPECT_EQ(t.format(), c.after) << static_cast<int>(c.before) << (c.jpeg ? " jpeg" : " png");
    EXPECT_EQ(t.width(), 2);
  }
  // A JPEG is lossy: colours come back close.
  Texture2D t(1, 1);
  ASSERT_TRUE(t.LoadImage(jpg));
  // The array starts with the bottom row of two, so index 2 is the left pixel of the top row.
  Color32 red = t.GetPixels32()[2];  // top-left
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g, 60);
  EXPECT_EQ(red.a, 255);
}

TEST_F(Texture, TheSizeCapRefusesHugeImagesCleanly) {
  struct Case {
    std::string bytes;
    std::string reason;
  };
  const unsigned char jpegHead[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x27, 0x10, 0x27, 0x10,
                                    0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  // None of these inputs has usable image data, so the expected reason can come from the header
  // alone. 8193 x 1 is small in area and shows that the limit holds for a side, not for the number
  // of pixels.
  for (const Case& c : {Case{PngHeaderOnly(10000, 10000), "the image is 10000 x 10000, larger than 8192 x 8192"},
                        Case{PngHeaderOnly(8193, 1), "the image is 8193 x 1, larger than 8192 x 8192"},
                        Case{std::string(reinterpret_cast<const char*>(jpegHead), sizeof jpegHead),
                             "the image is 10000 x 10000, larger than 8192 x 8192"}}) {
    std::string error;
    // The span points into the case's own string and is valid while c is.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_FALSE(image::Decode(bytes, &error));
    EXPECT_EQ(error, c.reason);
    auto t = TextureOf({"RG"});
    EXPECT_FALSE(t->LoadImage(c.bytes));
    EXPECT_TRUE(SameImage(*t, {"RG"})) << "a failed load leaves the texture as it was";
  }
  // The cap itself is allowed.
  Texture2D wide(kMaxTextureSize, 1, TextureFormat::RGBA32, false);
  Texture2D back(1, 1);
  // Exactly 8192 passes, so the limit is inclusive.
  EXPECT_TRUE(back.LoadImage(std::span<const std::uint8_t>(wide.EncodeToPNG())));
  EXPECT_EQ(back.width(), kMaxTextureSize);
}

TEST_F(Texture, DamagedFilesFailCleanly) {
  std::mt19937 rng(3);
  auto good = TextureOf({"RGBW", "KYRG", "BWKY"})->EncodeToPNG();
  std::string png = AsText(good);
  std::string flipped = png;
  // Starts after the type name of the image data chunk and stops before the 12 bytes of the
  // closing chunk. The chunks are still found where they should be, and their contents and
  // checksum are wrong.
  for (std::size_t i = 41; i < flipped.size() - 12; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  std::string noise(200, '\0');
  for (char& ch : noise) ch = static_cast<char>(rng());
  // The inputs are nothing at all, a file cut in half, one cut inside its header, damaged data, a
  // signature followed by noise, noise alone, and the start of another format. Each must give a
  // reason and leave the texture at its old size.
  for (const std::string& bytes : {std::string(), png.substr(0, png.size() / 2), png.substr(0, 30), flipped,
                                   std::string("\x89PNG\r\n\x1a\n", 8) + noise, noise, std::string("GIF89a")}) {
    std::string error;
    EXPECT_FALSE(image::Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &error))
        << bytes.size();
    EXPECT_FALSE(error.empty());
    Texture2D t(1, 1);
    EXPECT_FALSE(t.LoadImage(bytes));
    EXPECT_EQ(t.width(), 1);
  }
}

TEST_F(Texture, PngChecksumsAndTruncationAreRefused) {
  auto source = TextureOf({"RGBW", "KYRG", "BWKY"});
  const std::string png = AsText(source->EncodeToPNG());
  auto decode = [](const std::string& bytes, std::string* error) {
    return image::Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
  };
  // A valid file comes back with the same pixels.
  std::string error;
  // Decoding the intact file first shows that the refusals below come from the damage and not from
  // the picture.
  auto back = decode(png, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_FALSE(back->isJpeg);
  ASSERT_EQ(back->width, 4);
  ASSERT_EQ(back->height, 3);
  Texture2D loaded(1, 1);
  ASSERT_TRUE(loaded.LoadImage(png));
  EXPECT_TRUE(SameImage(loaded, {"RGBW", "KYRG", "BWKY"}));
  // Chunks: signature (8), IHDR (8 + 13 + 4, its CRC at 29), then IDAT, then IEND (the last 12 bytes).
  ASSERT_EQ(png.substr(12, 4), "IHDR");
  ASSERT_EQ(png.substr(37, 4), "IDAT");
  // Changes a single bit, the smallest damage a checksum has to catch.
  auto flipped = [&](std::size_t at) {
    std::string bytes = png;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The closing chunk takes the last 12 bytes, so size - 13 is the last checksum byte of the image
  // data. Cutting 20 bytes removes the closing chunk, that checksum and the last 4 bytes of data.
  for (const Case& c : {Case{"IHDR CRC", flipped(29)}, Case{"IDAT CRC", flipped(png.size() - 13)},
                        Case{"truncated in IDAT", png.substr(0, png.size() - 20)},
                        Case{"no IEND", png.substr(0, png.size() - 12)}}) {
    error.clear();
    EXPECT_FALSE(decode(c.bytes, &error)) << c.what;
    // rfind with position 0 can match at the start only, so this tests for a prefix. The text
    // after it depends on the kind of damage.
    EXPECT_EQ(error.rfind("cannot decode (", 0), 0u) << c.what << ": " << error;
    Texture2D t(1, 1);
    EXPECT_FALSE(t.LoadImage(c.bytes)) << c.what;
    EXPECT_EQ(t.width(), 1) << c.what;
  }
  // A header claiming 9000 px is refused from the header, before any decoding.
  error.clear();
  EXPECT_FALSE(decode(PngHeaderOnly(9000, 16), &error));
  EXPECT_EQ(error, "the image is 9000 x 16, larger than 8192 x 8192");
}

TEST_F(Texture, ResourcesAndBundlesDecodeTextureFiles) {
  RegisterRenderTypes();
  auto pic = TextureOf({"RG", "BW"});
  WriteResource("ParticleTexture/Auto.png", AsText(pic->EncodeToPNG()));
  WriteResource("Pictures/photo.jpg", AsText(pic->EncodeToJPG()));
  WriteResource("Pictures/broken.png", PngHeaderOnly(10000, 10000));

  // The path has no extension, and the name of the loaded texture is its last part. Resource
  // textures are clamped, while a texture made in code repeats.
  auto tex = Resources::Load<Texture2D>("ParticleTexture/Auto");
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->name(), "Auto");
  EXPECT_EQ(tex->wrapMode(), TextureWrapMode::Clamp);
  EXPECT_EQ(tex->GetPixels32(), pic->GetPixels32());
  // A request for the base type finds the same file.
  EXPECT_TRUE(Resources::Load<engine::Texture>("ParticleTexture/Auto"));
  auto photo = Resources::Load<Texture2D>("Pictures/photo");
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->format(), TextureFormat::RGB24);

  LogCapture log;
  EXPECT_FALSE(Resources::Load<Texture2D>("Pictures/broken"));
  // The message carries the path with its extension as well as the decoder's reason.
  EXPECT_TRUE(log.Contains("Texture resources:Pictures/broken.png is damaged: the image is 10000 x 10000"));
  // Decode is called directly with bytes and a label; the name is the last part of that label
  // without the extension.
  auto decoded = std::dynamic_pointer_cast<Texture2D>(
      Resources::Decode(typeid(Texture2D), ".png", AsText(pic->EncodeToPNG()), "bundle:pics:a/b/brush.png"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->name(), "brush");
}

TEST_F(Texture, ReadPixelsConvertsFromTheBottomLeft) {
  auto rt = Canvas(4, 4);
  auto pic = TextureOf({"RRGG", "RRGG", "BBWW", "BBWW"});
  // The blit leaves rt active, and ReadPixels reads from the active target, so no set_active is
  // needed in between.
  Graphics::Blit(pic.get(), rt.get());
  // The bottom-left 2 x 2 of the render texture is blue; put it at (1, 0).
  Texture2D t(3, 2);
  t.ReadPixels(Rect(0, 0, 2, 2), 1, 0);
  // The read covers two columns starting at x 1, so column 0 keeps the transparent pixels of a new
  // texture.
  EXPECT_TRUE(SameImage(t, {".BB", ".BB"}));
  Texture2D top(2, 1);
  top.ReadPixels(Rect(2.9f, 3.2f, 2.7f, 1.0f), 0, 0);  // truncated: (2, 3, 2, 1), the top-right
  EXPECT_TRUE(SameImage(top, {"GG"}));
  Texture2D opaque(1, 1, TextureFormat::RGB24, false);
  GL::Clear(false, true, Color(1, 0, 0, 0.5f));
  // The target's alpha is 128 after the clear, but an RGB24 texture stays opaque.
  opaque.ReadPixels(Rect(0, 0, 1, 1), 0, 0);
  EXPECT_EQ(opaque.GetPixels32()[0], Color32(255, 0, 0, 255));
}

TEST_F(Texture, ReadPixelsOutsideIsClippedAndWithoutTargetRefused) {
  auto rt = Canvas(2, 2, Color::red);
  Texture2D t(3, 3);
  LogCapture log;
  // The part of the rectangle that is cut off on the left still takes up its column in the
  // texture: source x 0 is one right of the rectangle's edge and lands in column 1. Pixels with no
  // source are left as they were.
  t.ReadPixels(Rect(-1, 1, 3, 3), 0, 0);  // only (0..1, 1) of the target exists
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  // Only the target's (0..1, 1) exists: it lands at (1..2, 0) of the texture.
  EXPECT_TRUE(SameImage(t, {"...", "...", ".RR"}));
  RenderTexture::set_active(nullptr);
  t.ReadPixels(Rect(0, 0, 1, 1), 0, 0);
  EXPECT_TRUE(log.Contains("Texture2D.ReadPixels: no render texture is active"));
}

}  // namespace texture_suite

// ================================================================ RenderTexture

namespace render_texture_suite {
using RenderTexture = RenderTest;  // the suite's name; engine::RenderTexture is spelt out below

TEST_F(RenderTexture, StartsTransparentAndTracksTheActiveTarget) {
  auto rt = std::make_shared<engine::RenderTexture>(5, 3, 0);
  EXPECT_EQ(rt->width(), 5);
  EXPECT_EQ(rt->format(), RenderTextureFormat::Default);
  EXPECT_EQ(rt->wrapMode(), TextureWrapMode::Clamp);
  for (Color32 p : rt->pixelData()) EXPECT_EQ(p, Color32());
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);
  engine::RenderTexture::set_active(rt.get());
  EXPECT_EQ(engine::RenderTexture::active(), rt.get());
  // The shared pointer still holds the object, so calling get() stays valid, but the engine no
  // longer treats it as a target.
  DestroyImmediate(rt.get());
  EXPECT_EQ(engine::RenderTexture::active(), nullptr) << "a destroyed target is not active";

  auto other = std::make_shared<engine::RenderTexture>(1, 1, 0);
  engine::RenderTexture::set_active(other.get());
  World::Reset();
  EXPECT_EQ(engine::RenderTexture::active(), nullptr) << "a new world starts with no target";
}

TEST_F(RenderTexture, ClearFillsTheWholeTargetWithRoundedBytes) {
  auto rt = Canvas(3, 2);
  // 0.5 * 255 is 127.5 and rounds up to 128, values outside 0 to 1 are clamped, and 0.2 gives 51.
  GL::Clear(true, true, Color(0.5f, 1.5f, -1.0f, 0.2f));
  for (Color32 p : rt->pixelData()) EXPECT_EQ(p, Color32(128, 255, 0, 51));
  GL::Clear(true, false, Color::red);
  EXPECT_EQ(rt->pixelData()[0], Color32(128, 255, 0, 51)) << "colour not asked: untouched";
  // Releasing drops the contents: the pixel reads as transparent afterwards, not as the last clear
  // colour.
  rt->Release();
  EXPECT_FALSE(rt->IsCreated());
  EXPECT_EQ(rt->pixelData()[0], Color32());
  engine::RenderTexture::set_active(nullptr);
  LogCapture log;
  GL::Clear(false, true, Color::red);
  EXPECT_EQ(log.Count(LogType::Warning), 1);
}

TEST_F(RenderTexture, EqualSizeBlitIsAnExactCopySoUndoRestoresBitForBit) {
  std::mt19937 rng(11);
  auto canvas = Canvas(64, 48);
  Texture2D start(64, 48);
  start.SetPixels32(RandomPixels(rng, 64 * 48));
  // With bilinear filtering the copy is exact because the sizes match, not because of the filter.
  // The random pixels include translucent ones, which blending would change.
  start.set_filterMode(FilterMode::Bilinear);
  Graphics::Blit(&start, canvas.get());
  EXPECT_EQ(Pixels(*canvas), Pixels(start));
  EXPECT_EQ(engine::RenderTexture::active(), canvas.get()) << "a blit leaves its destination active";

  // Snapshot, paint over it, restore.
  auto snapshot = std::make_shared<engine::RenderTexture>(64, 48, 0);
  Graphics::Blit(canvas.get(), snapshot.get());
  // The blit into the snapshot made the snapshot active. Without this line the strokes would go
  // there and the restore would bring them back.
  engine::RenderTexture::set_active(canvas.get());
  GL::LoadPixelMatrix(0, 64, 48, 0);
  auto brush = Solid(8, 8, {10, 200, 30, 140}, FilterMode::Bilinear);
  auto pen = MaterialFor("Sprites/Default", 5, 10);
  for (int i = 0; i < 20; ++i) Graphics::DrawTexture(Rect(i * 2.7f, i * 1.9f, 9.5f, 9.5f), brush.get(), pen.get());
  // Makes sure that the strokes changed something; otherwise the restore below would prove
  // nothing.
  EXPECT_NE(Pixels(*canvas), Pixels(start));
  Graphics::Blit(snapshot.get(), canvas.get());
  EXPECT_EQ(Pixels(*canvas), Pixels(start));
}

TEST_F(RenderTexture, BlitBetweenSizesScalesBilinearly) {
  auto small = TextureOf({"KW"});
  auto wide = std::make_shared<engine::RenderTexture>(4, 1, 0);
  Graphics::Blit(small.get(), wide.get());
  // Texel coordinates -0.25, 0.25, 0.75, 1.25 with clamped edges.
  const std::vector<Color32> expected{{0, 0, 0, 255}, {64, 64, 64, 255}, {191, 191, 191, 255}, {255, 255, 255, 255}};
  // A quarter of 255 is 63.75 and rounds to 64, three quarters are 191.25 and round to 191. The
  // outer two pixels lie beyond a texel centre and keep the edge colour.
  EXPECT_TRUE(SamePixels(*wide, expected));
  auto big = TextureOf({"RRBB", "RRBB"});
  auto half = std::make_shared<engine::RenderTexture>(2, 1, 0);
  // The two pixels sample texel coordinates 0.5 and 2.5, between two red and between two blue
  // texels, so halving the picture does not mix the colours.
  Graphics::Blit(big.get(), half.get());
  EXPECT_TRUE(SameImage(*half, {"RB"}));
}

TEST_F(RenderTexture, BlitWithAMaterialDrawsThroughItsShader) {
  auto rt = Canvas(2, 2, Color::white);
  auto pic = TextureOf({"RG", "BK"});
  auto copy = std::make_shared<Material>(Shader::Find("Unlit/Texture"));  // One / Zero by default
  Graphics::Blit(pic.get(), rt.get(), copy.get());
  EXPECT_TRUE(SameImage(*rt, {"RG", "BK"}));
  auto half = Solid(1, 1, {0, 0, 255, 255});
  auto tint = MaterialFor("Sprites/Default", 5, 10, 0, Color(1, 1, 1, 0.5f));
  GL::Clear(false, true, Color::white);
  Graphics::Blit(half.get(), rt.get(), tint.get());
  // The tint's alpha of 0.5 becomes 128. Red is (0 * 128 + 255 * 127 + 127) / 255 = 127, and alpha
  // is (128 * 128 + 255 * 127 + 127) / 255 = 191, since the same factors apply to alpha.
  for (Color32 p : rt->pixelData()) EXPECT_EQ(p, Color32(127, 127, 255, 191));
  Graphics::Blit(half.get(), rt.get(), nullptr);  // no material: a plain blit
  for (Color32 p : rt->pixelData()) EXPECT_EQ(p, Color32(0, 0, 255, 255));
  LogCapture log;
  // A missing source and a missing destination are refused with one error each.
  Graphics::Blit(nullptr, rt.get());
  Graphics::Blit(half.get(), nullptr);
  EXPECT_EQ(log.Count(LogType::Error), 2);
}

}  // namespace render_texture_suite

// ================================================================ Blend

using Blend = RenderTest;

void BothKernels(const BlendState& st, const Color32* src, Color32* dst, int n, std::vector<Color32>* reference) {
  // The reference works on a copy taken first, because the fast kernel then overwrites dst in
  // place. Both so start from the same destination pixels.
  std::vector<Color32> r(dst, dst + n);
  blend::ReferenceSpan(st, src, r.data(), n);
  blend::FastSpan(st, src, dst, n);
  *reference = std::move(r);
}

TEST_F(Blend, EachFactorPairFollowsTheRoundedFormula) {
  // Expected values worked out by hand from out = min(255, (S*Fs + D*Fd + 127) / 255).
  const Color32 S{200, 100, 50, 128};
  struct Case {
    int src, dst;
    Color32 dst0, expected;
    const char* what;
  };
  const Color32 D{40, 80, 160, 255}, D2{40, 80, 160, 64};
  // Red of the first row is (200 * 128 + 40 * 127 + 127) / 255 = 120, with division rounding down.
  // Alpha saturate uses the smaller of source alpha and 255 minus destination alpha for colour:
  // 128 over D2, but 0 over the opaque D, which leaves D's colour. For the alpha channel that
  // factor is 255, so D2 gets 128 + 64 = 192.
  const Case cases[] = {
      {5, 10, D, {120, 90, 105, 191}, "alpha blend (pens)"},
      {5, 10, D2, {120, 90, 105, 96}, "alpha blend over a translucent canvas"},
      {1, 0, D, S, "copy"},
      {0, 1, D, D, "keep"},
      {0, 3, D, {31, 31, 31, 128}, "multiply by the source (mask pen)"},
      {2, 0, D, {31, 31, 31, 128}, "multiply by the destination"},
      {3, 0, D, {157, 39, 10, 64}, "source squared"},
      {5, 1, D, {140, 130, 185, 255}, "additive"},
      {1, 1, D, {240, 180, 210, 255}, "saturating add"},
      {1, 10, D, {220, 140, 130, 255}, "premultiplied over"},
      {9, 1, D, D, "alpha saturate over an opaque canvas"},
      {9, 1, D2, {140, 130, 185, 192}, "alpha saturate over a translucent canvas"},
      {4, 0, D, {169, 69, 19, 0}, "one minus destination colour"},
      {6, 1, D, {83, 141, 200, 255}, "one minus source colour"},
      {7, 8, D, S, "destination alpha"},
      {8, 7, D, D, "one minus destination alpha"},
      {8, 1, D2, {190, 155, 197, 160}, "one minus destination alpha, added"},
      {7, 10, D2, {70, 65, 92, 64}, "destination alpha over"},
      {0, 0, D, {0, 0, 0, 0}, "zero"},
  };
  for (const Case& c : cases) {
    BlendFactor fs, fd;
    ASSERT_TRUE(BlendFactorFromNumber(static_cast<float>(c.src), fs));
    ASSERT_TRUE(BlendFactorFromNumber(static_cast<float>(c.dst), fd));
    // A fresh copy for each case, since the kernels write their result into the destination.
    Color32 d = c.dst0;
    std::vector<Color32> ref;
    BothKernels(BlendState::Pair(fs, fd), &S, &d, 1, &ref);
    EXPECT_EQ(ref[0], c.expected) << c.what << " (reference)";
    EXPECT_EQ(d, c.expected) << c.what << " (fast)";
  }
}

TEST_F(Blend, SeparateAlphaFactorsErase) {
  // Colour kept (Zero / One), alpha lowered (Zero / OneMinusSrcAlpha): an eraser.
  BlendState eraser{BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha, 0};
  const Color32 src[2] = {{0, 0, 0, 255}, {0, 0, 0, 128}};
  Color32 dst[2] = {{10, 20, 30, 255}, {10, 20, 30, 255}};
  std::vector<Color32> ref;
  BothKernels(eraser, src, dst, 2, &ref);
  EXPECT_EQ(dst[0], Color32(10, 20, 30, 0));
  // Half erased: 255 * (255 - 128) + 127, divided by 255, is 127. The destination's colour has the
  // factor One and comes through unchanged.
  EXPECT_EQ(dst[1], Color32(10, 20, 30, 127));
  EXPECT_EQ(ref, std::vector<Color32>(dst, dst + 2));
}

TEST_F(Blend, CutoffThresholdsAndDiscards) {
  struct Case {
    float cutoff;
    int threshold;
  };
  // The threshold is cutoff * 255 rounded up: 2.55 becomes 3, 5.1 becomes 6, and 3 / 255 stays 3.
  // Above 1 it is 256, which no alpha can reach, and negative values or NaN turn the test off with
  // 0.
  for (const Case& c : {Case{0.0f, 0}, Case{0.01f, 3}, Case{0.02f, 6}, Case{3.0f / 255.0f, 3}, Case{0.5f, 128},
                        Case{1.0f, 255}, Case{1.5f, 256}, Case{-1.0f, 0},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}})
    EXPECT_EQ(BlendState::CutoffThreshold(c.cutoff), c.threshold) << c.cutoff;

  const Color32 src[4] = {{9, 9, 9, 0}, {9, 9, 9, 2}, {9, 9, 9, 3}, {9, 9, 9, 200}};
  // A pixel is dropped when its alpha is below the threshold, so with 3 the alpha 2 goes and 3
  // stays. With 256 even alpha 200 is dropped, and the destination keeps its values.
  for (int threshold : {3, 256}) {
    Color32 dst[4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    std::vector<Color32> ref;
    BothKernels(BlendState::Pair(BlendFactor::One, BlendFactor::Zero, threshold), src, dst, 4, &ref);
    EXPECT_EQ(ref, std::vector<Color32>(dst, dst + 4));
    EXPECT_EQ(dst[1], Color32(1, 2, 3, 4));
    EXPECT_EQ(dst[2], threshold == 3 ? src[2] : Color32(1, 2, 3, 4));
  }
}

TEST_F(Blend, FactorNumbers) {
  BlendFactor f;
  // Materials store the factors as floats, and 0 to 10 have to map to the enum values of the same
  // number. The enum's order is therefore part of what materials rely on.
  for (int n = 0; n <= 10; ++n) {
    ASSERT_TRUE(BlendFactorFromNumber(static_cast<float>(n), f));
    EXPECT_EQ(static_cast<int>(f), n);
  }
  // Fractions are refused instead of rounded, and NaN and infinity must be caught before any
  // conversion to an integer.
  for (float bad : {-1.0f, 11.0f, 2.5f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()})
    EXPECT_FALSE(BlendFactorFromNumber(bad, f)) << bad;
}

TEST_F(Blend, MaterialValuesThatAreNotFactorsFallBackOnce) {
  auto brush = Solid(1, 1, {255, 0, 0, 255});
  auto rt = Canvas(2, 1, Color::blue);
  // 12 is past the last factor and 0.5 is not a whole number, so both values are bad, for
  // different reasons.
  auto m = MaterialFor("Sprites/Default", 12, 0.5f);
  LogCapture log;
  Graphics::DrawTexture(Rect(0, 0, 1, 1), brush.get(), m.get());
  Graphics::DrawTexture(Rect(1, 0, 1, 1), brush.get(), m.get());
  EXPECT_EQ(log.Count(LogType::Warning), 2) << "one warning per bad value, not per draw";
  EXPECT_TRUE(log.Contains("_BlendSrc 12 is not a blend factor number"));
  // The brush is opaque, so the alpha blend fully replaces the blue under it.
  EXPECT_TRUE(SameImage(*rt, {"RR"})) << "the default alpha blend is used";
}

TEST_F(Blend, ReferenceAndFastKernelsAgreeOnRandomSpans) {
  std::mt19937 rng(20240501);
  // Lengths start at 0, so empty spans are covered, and 300 pixels leave room for blocks of any
  // usual width plus a remainder.
  std::uniform_int_distribution<int> factor(0, 10), length(0, 300), cut(0, 9), anyCut(0, 256);
  int spans = 0, pixels = 0;
  for (int round = 0; round < 6000; ++round) {
    BlendState st;
    st.srcColor = static_cast<BlendFactor>(factor(rng));
    st.dstColor = static_cast<BlendFactor>(factor(rng));
    // Mostly the single-pair form, sometimes a separate alpha pair.
    const bool separate = round % 3 == 0;
    st.srcAlpha = separate ? static_cast<BlendFactor>(factor(rng)) : st.srcColor;
    st.dstAlpha = separate ? static_cast<BlendFactor>(factor(rng)) : st.dstColor;
    const int k = cut(rng);
    // Half of the rounds have no cut-off, one in ten discards every pixel, and the others take a
    // threshold from 0 to 256.
    st.cutoff = k < 5 ? 0 : k == 9 ? 256 : anyCut(rng);
    const int n = length(rng);
    auto src = RandomPixels(rng, static_cast<std::size_t>(n));
    auto dst = RandomPixels(rng, static_cast<std::size_t>(n));
    auto ref = dst;
    blend::ReferenceSpan(st, src.data(), ref.data(), n);
    blend::FastSpan(st, src.data(), dst.data(), n);
    ASSERT_EQ(ref, dst) << "factors " << int(st.srcColor) << "/" << int(st.dstColor) << " alpha "
                        << int(st.srcAlpha) << "/" << int(st.dstAlpha) << " cutoff " << st.cutoff << " length " << n;
    ++spans;
    pixels += n;
  }
  // These totals show that the loop really compared a large number of pixels: 6000 spans averaging
  // about 150 pixels.
  EXPECT_EQ(spans, 6000);
  EXPECT_GT(pixels, 6000 * 100);
}

TEST_F(Blend, KernelsAgreeOnEveryByteSumForEveryPair) {
  // Every (source byte, destination byte) pair once per factor pair: covers
  // the whole range of sums the division sees, saturation included.
  std::vector<Color32> src, dst0;
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) {
      // Red pairs s with d and green has them swapped, so both roles are covered. Blue uses 255 -
      // s, so it does not always equal the alpha, and alpha itself meets each pair too.
      src.push_back({static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(255 - s),
                     static_cast<std::uint8_t>(s)});
      dst0.push_back({static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(d),
                      static_cast<std::uint8_t>(d)});
    }
  const int n = static_cast<int>(src.size());
  // There are 121 factor pairs over 65536 pixels each. The largest sum before the division is 2 *
  // 255 * 255 + 127 = 130177.
  for (int a = 0; a <= 10; ++a)
    for (int b = 0; b <= 10; ++b) {
      auto st = BlendState::Pair(static_cast<BlendFactor>(a), static_cast<BlendFactor>(b));
      auto ref = dst0, fast = dst0;
      blend::ReferenceSpan(st, src.data(), ref.data(), n);
      blend::FastSpan(st, src.data(), fast.data(), n);
      ASSERT_EQ(ref, fast) << a << "/" << b;
    }
}

TEST_F(Blend, SpecialisedKernelsAgreeWithTheReference) {
  // The states with kernels of their own, under every kind of cut-off, on
  // spans whose alphas come in runs of clear, opaque and anything (the runs
  // clear and opaque four-pixel groups take shortcuts on), at odd lengths and
  // unaligned starts.
  using F = BlendFactor;
  // The last three states differ from a specialised one in a single respect, such as the alpha
  // factors. They catch a fast kernel that is chosen by colour factors alone.
  struct Case {
    const char* what;
    BlendState state;
  };
  const Case cases[] = {
      {"pen", {F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha, 0}},
      {"sprite", BlendState::Pair(F::SrcAlpha, F::OneMinusSrcAlpha)},
      {"copy", BlendState::Pair(F::One, F::Zero)},
      {"eraser", {F::Zero, F::One, F::Zero, F::OneMinusSrcAlpha, 0}},
      {"premultiplied over", BlendState::Pair(F::One, F::OneMinusSrcAlpha)},
      // Neighbours that must not take the shortcuts.
      {"additive", BlendState::Pair(F::SrcAlpha, F::One)},
      {"pen with a saturating alpha", {F::SrcAlpha, F::OneMinusSrcAlpha, F::SrcAlphaSaturate, F::OneMinusSrcAlpha, 0}},
      {"copy keeping alpha", {F::One, F::Zero, F::Zero, F::One, 0}},
  };
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> length(0, 130), offset(0, 3), run(1, 12), kind(0, 2), byte(0, 255);
  for (const Case& c : cases)
    for (const int cutoff : {0, 1, 3, 128, 255, 256})
      for (int round = 0; round < 60; ++round) {
        BlendState st = c.state;
        st.cutoff = cutoff;
        // A pixel is four bytes, so a start moved by up to three pixels covers the positions
        // within a group of four.
        const int n = length(rng), skip = offset(rng);
        auto src = RandomPixels(rng, static_cast<std::size_t>(n + skip));
        // Overwrites the alphas in runs of 1 to 12 pixels. Groups of four are then often wholly
        // clear or wholly opaque, and sometimes mixed at the border between two runs.
        for (int i = 0; i < n + skip;) {
          const int k = kind(rng), end = std::min(n + skip, i + run(rng));
          for (; i < end; ++i)
            src[static_cast<std::size_t>(i)].a = static_cast<std::uint8_t>(k == 0 ? 0 : k == 1 ? 255 : byte(rng));
        }
        auto dst = RandomPixels(rng, static_cast<std::size_t>(n + skip));
        auto ref = dst;
        blend::ReferenceSpan(st, src.data() + skip, ref.data() + skip, n);
        blend::FastSpan(st, src.data() + skip, dst.data() + skip, n);
        // The whole vectors are compared, including the skipped pixels, so a write before the
        // start of the span shows up as well.
        ASSERT_EQ(ref, dst) << c.what << ", cutoff " << cutoff << ", length " << n << " from " << skip;
      }
}

// Filled areas reach the over kernels as spans that start with a long run of
// opaque pixels (copied in blocks); runs of every length up to past two
// blocks, then anything, at unaligned starts.
TEST_F(Blend, OverKernelsCopyLeadingOpaqueRuns) {
  using F = BlendFactor;
  // The two states blend colour alike and differ in the source factor for alpha, One against
  // SrcAlpha. For opaque pixels both come down to a copy.
  const BlendState states[] = {{F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha, 0},
                               BlendState::Pair(F::SrcAlpha, F::OneMinusSrcAlpha)};
  std::mt19937 rng(4242);
  for (const BlendState& base : states)
    for (const int cutoff : {0, 3, 255})
      for (int opaque = 0; opaque <= 40; ++opaque)
        for (const int rest : {0, 1, 5, 16}) {
          BlendState st = base;
          st.cutoff = cutoff;
          // The start moves with the run length, so the end of the opaque run and the start of the
          // span meet a block at different places.
          const int n = opaque + rest, skip = opaque % 4;
          auto src = RandomPixels(rng, static_cast<std::size_t>(n + skip));
          // Only the run is forced to be opaque. What follows keeps its random alphas, so the copy
          // has to stop in the right place.
          for (int i = 0; i < opaque; ++i) src[static_cast<std::size_t>(skip + i)].a = 255;
          auto dst = RandomPixels(rng, static_cast<std::size_t>(n + skip));
          auto ref = dst;
          blend::ReferenceSpan(st, src.data() + skip, ref.data() + skip, n);
          // With a cut-off of 255 the opaque run still passes, while nearly everything after it is
          // dropped.
          blend::FastSpan(st, src.data() + skip, dst.data() + skip, n);
          ASSERT_EQ(ref, dst) << "alpha " << int(st.srcAlpha) << ", cutoff " << cutoff << ", " << opaque
                              << " opaque then " << rest;
        }
}

// A tinted brush mask span drawn in one pass (what line stamps are made of)
// against sampling, tinting and the reference blend in turn: masks white in
// colour with clear borders and without, both wraps, fractional places at
// one texel a pixel, spans of one pixel to the texture's width starting left
// of it, inside it or reaching past its right edge, both over states, every
// kind of cut-off, white and coloured tints. Texels with colour anywhere in
// the rows read are left to the two stages (nothing drawn).
TEST_F(Blend, TintedMaskSpansInOnePassMatchSampleTintAndBlend) {
  using F = BlendFactor;
  const BlendState states[] = {{F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha, 0},
                               BlendState::Pair(F::SrcAlpha, F::OneMinusSrcAlpha)};
  const int cutoffs[] = {0, 1, 3, 128, 255};
  std::mt19937 rng(31337);
  std::uniform_int_distribution<int> size(1, 40), fraction(0, 255), byte(0, 255), border(0, 6);
  int drawn = 0, left = 0;
  for (int round = 0; round < 4000; ++round) {
    Texture2D t(size(rng), size(rng));
    const int w = t.width(), h = t.height();
    auto px = RandomPixels(rng, static_cast<std::size_t>(w) * h);
    // Two of three rounds get a border of 0 to 6 clear texels on all sides. On a small texture
    // this can clear the whole mask, which is still a valid one.
    if (round % 3 != 0) {
      const int b = border(rng);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (x < b || x >= w - b || y < b || y >= h - b) px[static_cast<std::size_t>(y * w + x)].a = 0;
    }
    // Mostly masks (white, any alpha); some with one texel of colour, some all colour.
    const bool mask = round % 5 != 0;
    if (mask)
      for (auto& c : px) c.r = c.g = c.b = 255;
    // One texel of colour is enough to rule out the fast path, but it matters only if it lies in
    // the rows read. These rounds may therefore end either way and are held to the pixel
    // comparison alone.
    if (round % 5 == 1) px[std::uniform_int_distribution<std::size_t>(0, px.size() - 1)(rng)].g = 254;
    t.SetPixels32(px);
    // Trilinear has to behave like bilinear here.
    t.set_filterMode(round % 7 == 0 ? FilterMode::Trilinear : FilterMode::Bilinear);
    t.set_wrapMode(round % 2 ? TextureWrapMode::Repeat : TextureWrapMode::Clamp);
    const int count = std::uniform_int_distribution<int>(1, w)(rng);
    const int column = std::uniform_int_distribution<int>(-3, w)(rng);
    const int row = std::uniform_int_distribution<int>(-2, h + 1)(rng);
    // One texel a pixel, with a separate fraction in steps of 1 / 256 across and down. The column
    // may start left of the texture or at its right edge, and the row may lie outside as well.
    const SpanCoords at{(column + fraction(rng) / 256.0 + 0.5) / w, 1.0 / w, (row + fraction(rng) / 256.0 + 0.5) / h};
    const Color32 tint = round % 4 == 0 ? Color32{255, 255, 255, 255}
                                        : Color32{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                                                  static_cast<std::uint8_t>(byte(rng)),
                                                  static_cast<std::uint8_t>(round % 3 ? 255 : byte(rng))};
    BlendState st = states[round % 2];
    st.cutoff = cutoffs[(round / 2) % 5];
    auto dst = RandomPixels(rng, static_cast<std::size_t>(count));
    const auto before = dst;
    auto ref = dst;
    std::vector<Color32> src(static_cast<std::size_t>(count));
    // The three stages in the order a draw takes them: sampling with the texture's own filter and
    // wrap, tinting, blending. Tinting has to come before blending because the cut-off and the
    // factors use the tinted alpha.
    SampleSpan(t, at, count, src.data());
    Tint(src.data(), count, tint);
    blend::ReferenceSpan(st, src.data(), ref.data(), count);
    const bool done = DrawTintedSpan(t, at, count, tint, st, dst.data());
    // A plain mask has to be drawn in one pass. Without this check a function that refused
    // everything would pass the test.
    if (mask && round % 5 != 1) {
      ASSERT_TRUE(done) << "round " << round;
    }
    if (!mask) {
      ASSERT_FALSE(done) << "round " << round;
    }
    // If the function refuses, the destination has to be untouched, since the ordinary stages will
    // then draw the same span onto it.
    ASSERT_EQ(dst, done ? ref : before) << "round " << round << ": " << count << " pixels from texel " << column
                                        << " of " << w << " x " << h << ", row " << row << ", cutoff " << st.cutoff
                                        << (done ? "" : ", left to the stages");
    ++(done ? drawn : left);
  }
  // Of 4000 rounds, three in five are plain masks that must be drawn, 2400, and one in five is all
  // colour and must be left, 800. The remaining 800 may fall on either side.
  EXPECT_GE(drawn, 2400);
  EXPECT_GE(left, 800);

  // What else it leaves to the two stages, drawing nothing.
  Texture2D t(8, 8);
  auto white = RandomPixels(rng, 64);
  for (auto& c : white) c.r = c.g = c.b = 255;
  t.SetPixels32(white);
  // Starts on the centre of texel 0 and covers the eight texels of a row.
  const SpanCoords whole{0.5 / 8, 1.0 / 8, 0.5};
  const BlendState pen = states[0];
  const BlendState eraser{F::Zero, F::One, F::Zero, F::OneMinusSrcAlpha, 0};
  // Nine pixels, because one of the calls below asks for a span of nine.
  auto dst = RandomPixels(rng, 9);
  const auto before = dst;
  EXPECT_FALSE(DrawTintedSpan(t, whole, 8, {255, 255, 255, 255}, eraser, dst.data()));
  EXPECT_FALSE(DrawTintedSpan(t, SpanCoords{0.5 / 8, 1.1 / 8, 0.5}, 8, {255, 255, 255, 255}, pen, dst.data()))
      << "scaled";
  EXPECT_FALSE(DrawTintedSpan(t, whole, 9, {255, 255, 255, 255}, pen, dst.data())) << "wider than the texture";
  SetBlendKernel(BlendKernel::Reference);
  EXPECT_FALSE(DrawTintedSpan(t, whole, 8, {255, 255, 255, 255}, pen, dst.data())) << "reference kernel";
  // Set back before the last case, so that the refusal there can come only from the filter.
  SetBlendKernel(BlendKernel::Fast);
  t.set_filterMode(FilterMode::Point);
  EXPECT_FALSE(DrawTintedSpan(t, whole, 8, {255, 255, 255, 255}, pen, dst.data())) << "point filter";
  EXPECT_EQ(dst, before);
}

// ================================================================ Immediate

using Immediate = RenderTest;

TEST_F(Immediate, PixelMatrixPlacesTheTextureUprightFromTheTop) {
  auto rt = Canvas(16, 16);
  auto pic = TextureOf({"RG", "BW"});
  auto copy = MaterialFor("Unlit/Texture", 1, 0);
  // Four pixels for two texels: each texel covers a 2 x 2 block in columns 2 to 5 and rows 3 to 6.
  Graphics::DrawTexture(Rect(2, 3, 4, 4), pic.get(), copy.get());
  std::vector<std::string> expected(16, std::string(16, '.'));
  expected[3] = expected[4] = "..RRGG..........";
  expected[5] = expected[6] = "..BBWW..........";
  EXPECT_TRUE(SameImage(*rt, expected));
  // The same place seen through the bottom-left read-back: row 6 from the top is y 9.
  Texture2D back(4, 4);
  back.ReadPixels(Rect(2, 9, 4, 4), 0, 0);
  EXPECT_EQ(Color32(back.GetPixel(0, 0)), Palette().at('B'));
  EXPECT_EQ(Color32(back.GetPixel(3, 3)), Palette().at('G'));
}

TEST_F(Immediate, YUpMatrixMirrorsTheTexture) {
  auto rt = Canvas(8, 8);
  // Swapping bottom and top makes y count upwards. The rectangle's y 1 to 3 is now rows 6 and 5,
  // and the picture's top row still goes to the smaller y, which is the lower one on the target.
  GL::LoadPixelMatrix(0, 8, 0, 8);
  auto pic = TextureOf({"RG", "BW"});
  Graphics::DrawTexture(Rect(1, 1, 2, 2), pic.get(), MaterialFor("Unlit/Texture", 1, 0).get());
  std::vector<std::string> expected(8, std::string(8, '.'));
  expected[5] = ".BW.....";
  expected[6] = ".RG.....";
  EXPECT_TRUE(SameImage(*rt, expected));
}

TEST_F(Immediate, DrawingIsClippedToTheTarget) {
  auto rt = Canvas(16, 16);
  auto pic = TextureOf({"RG", "BW"});
  auto copy = MaterialFor("Unlit/Texture", 1, 0);
  // Two pixels a texel: the part left inside the target is the bottom-right texel, W. In the
  // opposite corner it is the top-left one, R.
  Graphics::DrawTexture(Rect(-2, -2, 4, 4), pic.get(), copy.get());  // only its bottom-right quarter shows
  Graphics::DrawTexture(Rect(14, 14, 4, 4), pic.get(), copy.get());  // only its top-left quarter
  Graphics::DrawTexture(Rect(30, 2, 4, 4), pic.get(), copy.get());   // wholly outside
  // A width that is not a number and a width of 0 both draw nothing, without disturbing the draws
  // around them.
  Graphics::DrawTexture(Rect(2, 2, std::numeric_limits<float>::quiet_NaN(), 4), pic.get(), copy.get());
  Graphics::DrawTexture(Rect(5, 5, 0, 4), pic.get(), copy.get());
  std::vector<std::string> expected(16, std::string(16, '.'));
  expected[0] = expected[1] = "WW..............";
  expected[14] = expected[15] = "..............RR";
  EXPECT_TRUE(SameImage(*rt, expected));

  // A rectangle far larger than the target covers all of it.
  auto all = Canvas(16, 16);
  // These edges are far beyond the range of an int, so they have to be limited to the target
  // before they are converted.
  Graphics::DrawTexture(Rect(-1e30f, -1e30f, 2e30f, 2e30f), pic.get(), copy.get());
  for (Color32 p : all->pixelData()) EXPECT_EQ(p.a, 255);
}

TEST_F(Immediate, FractionalRectanglesCoverThePixelsWhoseCentresTheyHold) {
  auto rt = Canvas(8, 8);
  auto red = Solid(1, 1, {255, 0, 0, 255});
  // The upper edge is exclusive, so two rectangles that share an edge neither overlap nor leave a
  // gap.
  Graphics::DrawTexture(Rect(2.4f, 2.6f, 3.0f, 3.0f), red.get(), MaterialFor("Unlit/Texture", 1, 0).get());
  // Columns with centres in [2.4, 5.4): 2, 3, 4; rows in [2.6, 5.6): 3, 4, 5.
  EXPECT_TRUE(SameImage(*rt, {"........", "........", "........", "..RRR...", "..RRR...", "..RRR...", "........",
                              "........"}));
}

TEST_F(Immediate, PointAndBilinearSampling) {
  auto pic = TextureOf({"KW"});
  auto copy = MaterialFor("Unlit/Texture", 1, 0);
  struct Case {
    FilterMode filter;
    std::vector<std::uint8_t> grey;
  };
  // Pixel i samples texel coordinate (i + 0.5) / 4 - 0.5, edges clamped.
  for (const Case& c : {Case{FilterMode::Point, {0, 0, 0, 0, 255, 255, 255, 255}},
                        Case{FilterMode::Bilinear, {0, 0, 32, 96, 159, 223, 255, 255}}}) {
    auto rt = Canvas(8, 1);
    pic->set_filterMode(c.filter);
    // Pixel 2 lies at texel coordinate 2.5 / 4 - 0.5 = 0.125, so it is 32, and pixel 3 at 0.375 is
    // 96. The first two pixels lie left of the first texel centre and stay black. Point sampling
    // switches where the texel changes, at pixel 4.
    Graphics::DrawTexture(Rect(0, 0, 8, 1), pic.get(), copy.get());
    std::vector<Color32> expected;
    for (auto g : c.grey) expected.push_back({g, g, g, 255});
    EXPECT_TRUE(SamePixels(*rt, expected)) << static_cast<int>(c.filter);
  }
}

TEST_F(Immediate, WholePixelPlacementCopiesTexelsExactlyOnAnySize) {
  // 2 / 50 and 2 / 30 are not exact in float; snapping keeps the copy exact.
  std::mt19937 rng(5);
  auto rt = Canvas(50, 30);
  Texture2D pic(7, 5);
  pic.SetPixels32(RandomPixels(rng, 35));
  // Bilinear on purpose: an error of as little as 1 / 256 texel would mix neighbouring random
  // texels and change some bytes.
  pic.set_filterMode(FilterMode::Bilinear);
  Graphics::DrawTexture(Rect(13, 11, 7, 5), &pic, MaterialFor("Unlit/Texture", 1, 0).get());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(rt->row(11 + y)[13 + x], pic.row(y)[x]) << x << ", " << y;
}

TEST_F(Immediate, PenStampsBlendWithTheMaterialsFactors) {
  auto rt = Canvas(4, 1, Color::white);
  auto brush = Solid(1, 1, {255, 255, 255, 128});
  // The pen's colour tints the brush; its factors come from the material.
  Graphics::DrawTexture(Rect(0, 0, 1, 1), brush.get(), MaterialFor("Sprites/Default", 5, 10, 0.01f, Color::red).get());
  Graphics::DrawTexture(Rect(1, 0, 1, 1), brush.get(), MaterialFor("Sprites/Default", 1, 0, 0.01f, Color::red).get());
  Graphics::DrawTexture(Rect(2, 0, 1, 1), brush.get(), MaterialFor("Sprites/Default", 0, 3, 0.01f, Color::red).get());
  Graphics::DrawTexture(Rect(3, 0, 1, 1), brush.get(), nullptr);  // default: white alpha blend
  // The tinted brush is (255, 0, 0, 128). Blended over white, green is (0 * 128 + 255 * 127 + 127)
  // / 255 = 127. Copying stores the brush itself, and multiplying white by it gives the same
  // value. Without a material the brush stays white, and just alpha drops to 191.
  EXPECT_TRUE(SamePixels(*rt, std::vector<Color32>{{255, 127, 127, 191}, {255, 0, 0, 128}, {255, 0, 0, 128},
                                                 {255, 255, 255, 191}}));
}

TEST_F(Immediate, CutoffLeavesFaintPixelsUntouched) {
  auto rt = Canvas(4, 1, Color::blue);
  Texture2D brush(4, 1);
  brush.SetPixels32(std::vector<Color32>{{255, 0, 0, 0}, {255, 0, 0, 2}, {255, 0, 0, 3}, {255, 0, 0, 200}});
  brush.set_filterMode(FilterMode::Point);
  // The cut-off of 0.01 is a threshold of 3, so alphas 0 and 2 leave the blue as it was. The
  // factors copy, so without the cut-off those two pixels would be replaced by nearly clear ones.
  Graphics::DrawTexture(Rect(0, 0, 4, 1), &brush, MaterialFor("Unlit/Texture", 1, 0, 0.01f).get());
  EXPECT_TRUE(SamePixels(*rt, std::vector<Color32>{{0, 0, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 3}, {255, 0, 0, 200}}));
}

TEST_F(Immediate, CustomShadersRegisterByName) {
  // The header's example: "_FactorA" 0 turns the pen into an eraser.
  ShaderDesc pen;
  // The span function has to fill span.count pixels of span.out. It samples the brush into that
  // buffer and tints it there; blending follows outside of it.
  pen.span = [](const ShaderSpan& span) {
    span.SampleMain(span.out);
    Tint(span.out, span.count, ColorProperty(span.material, "_Color", Color::white));
  };
  // Works out the blend state from the material's current values, so setting "_FactorA" between
  // two draws is enough to switch from pen to eraser.
  pen.blend = [](const Material& m) {
    // The two factors given here are defaults for a material that has none of its own.
    BlendState state = MaterialBlendState(m, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
    if (FloatProperty(m, "_FactorA", 1.0f) == 0.0f) {
      state.srcColor = BlendFactor::Zero;
      state.dstColor = BlendFactor::One;
      state.srcAlpha = BlendFactor::Zero;
      state.dstAlpha = BlendFactor::OneMinusSrcAlpha;
    }
    return state;
  };
  ShaderRegistry::Register("Test/Pen", pen);
  auto rt = Canvas(3, 1, Color(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f));
  auto mat = MaterialFor("Test/Pen", 5, 10);
  EXPECT_EQ(mat->shader(), "Test/Pen");
  EXPECT_EQ(mat->shaderObject(), Shader::Find("Test/Pen"));
  auto brush = Solid(1, 1, {255, 255, 255, 255});
  auto soft = Solid(1, 1, {255, 255, 255, 128});
  Graphics::DrawTexture(Rect(0, 0, 1, 1), brush.get(), mat.get());
  mat->SetFloat("_FactorA", 0);
  Graphics::DrawTexture(Rect(1, 0, 1, 1), brush.get(), mat.get());
  Graphics::DrawTexture(Rect(2, 0, 1, 1), soft.get(), mat.get());
  // The opaque brush erases fully, to alpha 0, and the half-clear one to 127. The colour below
  // stays in both cases, so just the first pixel shows the brush.
  EXPECT_TRUE(SamePixels(*rt, std::vector<Color32>{{255, 255, 255, 255}, {10, 20, 30, 0}, {10, 20, 30, 127}}));

  // A shader can read its span's position and the target as it is.
  ShaderRegistry::Register("Test/Columns", [](const ShaderSpan& span) {
    for (int i = 0; i < span.count; ++i)
      span.out[i] = {static_cast<std::uint8_t>(span.x + i), static_cast<std::uint8_t>(span.y),
                     span.destination[i].b, 255};
  }, BlendFactor::One, BlendFactor::Zero);
  auto grid = Canvas(3, 2, Color::blue);
  Graphics::DrawTexture(Rect(0, 0, 3, 2), brush.get(), std::make_shared<Material>("Test/Columns").get());
  // Red counts the columns and green the rows from the top of the target. Blue is the 255 read
  // from the target before drawing.
  EXPECT_TRUE(SamePixels(*grid, std::vector<Color32>{{0, 0, 255, 255}, {1, 0, 255, 255}, {2, 0, 255, 255},
                                                   {0, 1, 255, 255}, {1, 1, 255, 255}, {2, 1, 255, 255}}));
  // The registry outlives the test's objects, so a shader left in it could be found by later
  // tests.
  EXPECT_TRUE(ShaderRegistry::Unregister("Test/Columns"));
  EXPECT_FALSE(Shader::Find("Test/Columns"));
  // A registration under a built-in name hides the built-in, here with a shader that does nothing.
  // Unregistering takes the replacement away.
  ShaderRegistry::Register("Sprites/Default", [](const ShaderSpan&) {});
  EXPECT_TRUE(ShaderRegistry::Unregister("Sprites/Default"));
  EXPECT_TRUE(Shader::Find("Sprites/Default")) << "a built-in comes back";
  EXPECT_TRUE(ShaderRegistry::Unregister("Test/Pen"));
}

TEST_F(Immediate, MissingPiecesDrawNothing) {
  auto rt = Canvas(2, 2, Color::green);
  auto brush = Solid(1, 1, {255, 0, 0, 255});
  LogCapture log;
  auto unknown = std::make_shared<Material>("Painter/No Such Shader");
  Graphics::DrawTexture(Rect(0, 0, 2, 2), brush.get(), unknown.get());
  Graphics::DrawTexture(Rect(0, 0, 2, 2), brush.get(), unknown.get());
  // The second draw with the same material is silent, so a missing shader does not fill the log
  // frame after frame.
  EXPECT_EQ(log.Count("shader \"Painter/No Such Shader\" is not registered"), 1);
  Graphics::DrawTexture(Rect(0, 0, 2, 2), nullptr, nullptr);
  EXPECT_TRUE(log.Contains("Graphics.DrawTexture: the texture is null or destroyed"));
  RenderTexture::set_active(nullptr);
  Graphics::DrawTexture(Rect(0, 0, 2, 2), brush.get(), nullptr);
  EXPECT_TRUE(log.Contains("no render texture is active"));
  // An exception from a span function stops at the draw call and ends up in the log with its text,
  // so the caller carries on.
  ShaderRegistry::Register("Test/Throws", [](const ShaderSpan&) { throw std::runtime_error("boom"); });
  RenderTexture::set_active(rt.get());
  Graphics::DrawTexture(Rect(0, 0, 2, 2), brush.get(), std::make_shared<Material>("Test/Throws").get());
  EXPECT_TRUE(log.Contains("shader \"Test/Throws\" failed: boom"));
  ShaderRegistry::Unregister("Test/Throws");
  // None of the failed draws left a mark: the target is still the green it was cleared to.
  for (Color32 p : rt->pixelData()) EXPECT_EQ(p, Color32(0, 255, 0, 255));
}

TEST_F(Immediate, MatrixStackSavesAndRestores) {
  auto rt = Canvas(4, 4);
  // Kept by value, so later changes to the current projection do not reach it.
  const Matrix4x4 pixel = GL::projection();
  GL::PushMatrix();
  GL::LoadOrtho();
  EXPECT_NE(GL::projection().m00(), pixel.m00());
  GL::PopMatrix();
  EXPECT_EQ(GL::projection().m00(), pixel.m00());
  EXPECT_EQ(GL::projection().m11(), pixel.m11());
  LogCapture log;
  // One push was matched by one pop, so the stack is empty here and a further pop is reported.
  GL::PopMatrix();
  EXPECT_TRUE(log.Contains("GL.PopMatrix: no matrix was pushed"));
  // LoadOrtho maps [0, 1] over the target, y up.
  GL::LoadOrtho();
  Graphics::DrawTexture(Rect(0.5f, 0.5f, 0.5f, 0.5f), Solid(1, 1, {0, 0, 255, 255}).get(),
                        MaterialFor("Unlit/Texture", 1, 0).get());
  // The rectangle spans 0.5 to 1 in both directions with y up, which is the top-right quarter.
  EXPECT_TRUE(SameImage(*rt, {"..BB", "..BB", "....", "...."}));
}

TEST_F(Immediate, DrawingATargetIntoItselfReadsAStillCopy) {
  std::mt19937 rng(9);
  auto rt = Canvas(8, 8);
  auto start = RandomPixels(rng, 64);
  std::copy(start.begin(), start.end(), rt->pixelData().begin());
  rt->set_filterMode(FilterMode::Point);
  // Source and target are the same texture, so pixels already drawn must not be read back as
  // source. The whole 8 x 8 picture is squeezed into the upper-left quarter.
  Graphics::DrawTexture(Rect(0, 0, 4, 4), rt.get(), MaterialFor("Unlit/Texture", 1, 0).get());
  auto expected = start;
  // Pixel x samples at (x + 0.5) / 4 * 8 = 2x + 1, so (1, 0) takes its colour from (3, 1) of the
  // starting picture. Pixels outside the quarter keep theirs.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) expected[y * 8 + x] = start[(2 * y + 1) * 8 + (2 * x + 1)];
  EXPECT_TRUE(SamePixels(*rt, expected));
}

TEST_F(Immediate, BothKernelsPaintTheSameStrokes) {
  // A stroke of scaled, tinted, bilinear stamps at fractional places, with the
  // factor pairs the painters use, painted once per kernel.
  std::mt19937 rng(42);
  Texture2D brush(32, 32);
  brush.SetPixels32(RandomPixels(rng, 32 * 32));
  brush.set_filterMode(FilterMode::Bilinear);
  brush.set_wrapMode(TextureWrapMode::Clamp);
  auto background = RandomPixels(rng, 64 * 64);
  std::vector<std::vector<Color32>> results;
  for (BlendKernel kernel : {BlendKernel::Reference, BlendKernel::Fast}) {
    SetBlendKernel(kernel);
    auto rt = Canvas(64, 64);
    std::copy(background.begin(), background.end(), rt->pixelData().begin());
    // Seeded anew for each kernel, so both paint the stamps in the same places and sizes.
    std::mt19937 strokes(1);
    std::uniform_real_distribution<float> pos(-20.0f, 70.0f), scale(0.3f, 1.7f);
    const float pairs[][2] = {{5, 10}, {1, 0}, {0, 3}, {5, 1}, {3, 0}};
    // Five factor pairs with 40 stamps each, layered on one another: a difference in an early
    // stamp can carry through to the final picture. Positions from -20 to 70 on a 64 pixel target
    // also bring in clipped stamps and some wholly outside.
    for (const auto& p : pairs) {
      auto pen = MaterialFor("Sprites/Default", p[0], p[1], 0.01f, Color(0.9f, 0.3f, 0.6f, 0.8f));
      for (int i = 0; i < 40; ++i) {
        const float s = scale(strokes);
        Graphics::DrawTexture(Rect(pos(strokes), pos(strokes), 32 * s, 32 * s), &brush, pen.get());
      }
    }
    results.push_back(Pixels(*rt));
  }
  EXPECT_EQ(results[0], results[1]);
  // Makes sure that the strokes changed the background; two kernels that drew nothing would agree
  // as well.
  EXPECT_NE(results[1], background);
}

}  // namespace render_test
