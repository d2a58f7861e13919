// The static splash: its picture chosen by the screen's shape from the
// packaged data folder (on disk and through a file:// address), the quad
// covering the camera's view, one splash at a time, and the fade on the
// manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/testing/WorldTest.h"
#include "shell/StaticSplash.h"

namespace {

using engine::Vector3;

// Each test writes the pictures it needs into a temporary folder that stands in for the packaged
// data, so a test that writes none runs with an empty Splash folder.
class StaticSplashTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    packaged = temp / "packaged";
    std::filesystem::create_directories(packaged / "Splash");
    engine::Paths::SetStreamingAssetsPath(packaged.string());
  }
  void TearDown() override {
    // The pointer is static and outlives a test. Left set, it would make the next test's Show
    // count as a second splash and be refused.
    StaticSplash::sLastStaticSplash = nullptr;
    WorldTest::TearDown();
  }
  // Writes a PNG of one flat colour, since the tests look only at its size and presence. The cast
  // widens w before the multiplication. A failed assertion here leaves only this helper, not the
  // calling test.
  void WritePicture(const char* name, int w, int h) {
    std::vector<engine::Color32> pixels(static_cast<std::size_t>(w) * h, engine::Color32(200, 40, 40, 255));
    auto png = engine::image::EncodePng(pixels.data(), w, h, true);
    ASSERT_TRUE(engine::WriteFileAtomic(packaged / "Splash" / name, std::string(png.begin(), png.end())));
  }
  std::filesystem::path packaged;
};

TEST_F(StaticSplashTest, TheQuadCoversTheViewWithThePictureForTheScreensShape) {
  WritePicture("Default-Landscape.png", 400, 200);  // wider than the 4:3 view: cropped at the sides
  WritePicture("Default-Portrait.png", 300, 400);
  // The default camera: 60 degrees high, so the view at distance 1 is 2 tan 30 high.
  const float viewH = 2.f * std::tan(engine::Mathf::Deg2Rad * 30.f);
  struct Row {
    const char* what;
    int screenW, screenH;
    bool viaUrl;
    float pictureW, pictureH;  // 0: no picture
  } rows[] = {
      {"landscape from disk", 800, 600, false, 400, 200},
      {"landscape through a file address", 800, 600, true, 400, 200},
      {"portrait", 600, 800, false, 300, 400},
      {"no picture: the view's size", 600, 600, false, 0, 0},
  };
  // The rows share one world and run in order. At 800x600 the view is about 1.540 by 1.155; the
  // 400x200 picture scales by max(1.155/200, 1.540/400) = 0.00577 and so must measure about 2.309
  // by 1.155.
  for (const Row& row : rows) {
    engine::Screen::SetResolution(row.screenW, row.screenH);
    // The folder is gone for good after this, so the row without a picture has to stay last.
    if (row.pictureW == 0) std::filesystem::remove_all(packaged / "Splash");
    engine::Paths::SetStreamingAssetsPath(row.viaUrl ? "file://" + packaged.string() : packaged.string());
    StaticSplash::Show("Splash");
    engine::Ref<StaticSplash> splash = StaticSplash::sLastStaticSplash;
    ASSERT_TRUE(splash) << row.what;
    EXPECT_EQ(splash->gameObject()->name(), "__StaticSplash__");
    auto* cam = splash->gameObject()->GetComponent<engine::Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->clearFlags, engine::CameraClearFlags::Depth);
    EXPECT_EQ(cam->depth, 99.f);
    EXPECT_EQ(splash->transform()->position(), Vector3(1000, 1000, 1000));
    engine::GameObject* quad = splash->mSplashQuad.get();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->name(), "__splashQuad");
    EXPECT_EQ(quad->transform()->localPosition(), Vector3(0, 0, 1));

    const float viewW = viewH * static_cast<float>(row.screenW) / static_cast<float>(row.screenH);
    float wantW = viewW, wantH = viewH;
    if (row.pictureW > 0) {
      // The larger of the two ratios fills the view in both directions; the smaller would leave a
      // strip uncovered on one axis. For the portrait row both ratios are about 0.00289, so
      // nothing is cropped.
      const float scale = std::max(viewH / row.pictureH, viewW / row.pictureW);
      wantW = row.pictureW * scale;
      wantH = row.pictureH * scale;
    }
    const Vector3 s = quad->transform()->localScale();
    EXPECT_NEAR(s.x, wantW, 1e-4) << row.what;
    EXPECT_NEAR(s.y, wantH, 1e-4) << row.what;
    EXPECT_GE(s.x, viewW - 1e-4) << row.what;
    EXPECT_GE(s.y, viewH - 1e-4) << row.what;
    auto* renderer = quad->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    // Without a picture the quad still has a material, only with no texture on it.
    EXPECT_EQ(renderer->sharedMaterial()->mainTexture() != nullptr, row.pictureW > 0) << row.what;

    StaticSplash::Hide();
    // A frame is 1/60 s, so 40 frames are about 0.67 s, longer than the delay and the fade
    // together. The reference then reads as empty because the splash has been destroyed.
    Step(40);
    EXPECT_FALSE(splash) << row.what;
  }
}

TEST_F(StaticSplashTest, OneAtATimeAndTheFadeOut) {
  WritePicture("Default-Landscape.png", 40, 30);
  engine::Screen::SetResolution(800, 600);
  engine::testing::LogCapture log;
  // Hiding with nothing shown only logs the message that Show has to come first.
  StaticSplash::Hide();
  EXPECT_TRUE(log.Contains("需要先调用StaticSplash.Show"));

  StaticSplash::Show("Splash");
  engine::Ref<StaticSplash> first = StaticSplash::sLastStaticSplash;
  StaticSplash::Show("Other");
  EXPECT_TRUE(log.Contains("仅能存在一个静态Splash!"));
  // The refused call changes neither the current splash nor the remembered path.
  EXPECT_EQ(StaticSplash::sLastStaticSplash.get(), first.get());
  EXPECT_EQ(StaticSplash::sLastSplashPath, "Splash");

  auto material = first->mSplashQuad->GetComponent<engine::MeshRenderer>()->sharedMaterial();
  StaticSplash::Hide();
  EXPECT_FALSE(StaticSplash::sLastStaticSplash);
  StaticSplash::Show("Splash");  // allowed while the old one fades
  engine::Ref<StaticSplash> second = StaticSplash::sLastStaticSplash;
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());

  Step(6);  // 0.1 s: still in the delay
  EXPECT_FLOAT_EQ(material->color().a, 1.f);
  // 24 frames after Hide the delay of 0.15 s is over and 0.25 s of the fade has run. A linear fade
  // would stand at 1 - 0.25/0.3, about 0.17, inside the bounds checked here.
  Step(18);  // 0.4 s: fading, 0.25 s of 0.3 in
  EXPECT_GT(material->color().a, 0.05f);
  EXPECT_LT(material->color().a, 0.4f);
  EXPECT_TRUE(first);
  // Frame 30 is 0.5 s, past the end at 0.45 s. Only the first splash goes; the second was never
  // hidden.
  Step(6);
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
}

}  // namespace
