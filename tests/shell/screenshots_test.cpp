// Screenshots of a known scene (a camera, sprites, a mesh and a camera
// canvas with text) against a golden picture; cuts, files, the album and the
// watermark step on the manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../engine/ui_support.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/native/Bridge.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"
#include "shell/ShellTypes.h"
#include "shell/ZNApplication.h"
#include "shell/ZNUtils.h"

namespace {

using namespace engine;
using engine::native::Bridge;

class ScreenshotTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterShellTypes();
    RegisterRenderTypes();
    ui::RegisterUiTypes();
    Screen::SetResolution(160, 120);
  }
  void TearDown() override {
    ZNUtils::ReleaseLastScreenshot();
    ZNUtils::s_lastCSFromFileName.clear();
    ZNUtils::s_watermarkInfo = {};
    WorldTest::TearDown();
  }
  // The known scene: an orthographic main camera (a world unit is a pixel),
  // a framed sprite, a half-transparent triangle and a camera canvas with a
  // bar and a line of text.
  Camera* Scene() {
    auto* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->set_position(Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 60.f;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0.1f, 0.12f, 0.25f, 1.f);

    auto tex = std::make_shared<Texture2D>(16, 16);
    std::vector<Color32> px(256);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        px[static_cast<std::size_t>(y * 16 + x)] =
            (x < 2 || y < 2 || x >= 14 || y >= 14) ? Color32(230, 60, 40, 255) : Color32(250, 200, 60, 255);
    tex->SetPixels32(px);
    tex->Apply();
    tex->set_filterMode(FilterMode::Point);
    auto* spriteGo = GameObject::Create("Sun");
    spriteGo->transform()->set_position(Vector3(-45, 20, 0));
    spriteGo->transform()->set_localScale(Vector3(2, 2, 1));
    spriteGo->AddComponent<SpriteRenderer>()->sprite =
        Sprite::Create(tex, Rect(0, 0, 16, 16), Vector2(0.5f, 0.5f), 1.f);

    auto* meshGo = GameObject::Create("Hill");
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices({{-80, -60, 0}, {0, 0, 0}, {80, -60, 0}});
    mesh->set_triangles({0, 1, 2});
    meshGo->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
    auto mat = std::make_shared<Material>("Sprites/Default");
    mat->set_color(Color(0.3f, 0.8f, 0.4f, 0.8f));
    meshGo->AddComponent<MeshRenderer>()->set_sharedMaterial(mat);

    auto* canvasGo = GameObject::Create("Canvas");
    auto* canvas = canvasGo->AddComponent<ui::Canvas>();
    canvas->renderMode = ui::RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = cam;
    auto* bar = Box(canvasGo, "Bar", Rect(0, 100, 160, 20), Color(0, 0, 0, 0.6f));
    auto* text = ui_support::PlaceAt<ui::Text>(bar, "Title", Rect(4, 0, 150, 20));
    text->set_text("Shot 截图");
    text->set_fontSize(12);
    text->set_alignment(TextAnchor::MiddleLeft);
    return cam;
  }
  static GameObject* Box(GameObject* parent, const char* name, Rect r, Color c) {
    auto* g = ui_support::PlaceAt<ui::Graphic>(parent, name, r);
    g->set_color(c);
    return g->gameObject();
  }
  static std::shared_ptr<Texture2D> Load(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return nullptr;
    auto t = std::make_shared<Texture2D>(2, 2);
    return t->LoadImage(*bytes) ? t : nullptr;
  }
};

TEST_F(ScreenshotTest, ACaptureOfAKnownSceneMatchesItsGoldenPicture) {
  Camera* cam = Scene();
  cam->cullingMask = 1;
  Step();
  auto shot = ZNUtils::CaptureScreen(false, -1);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->format(), TextureFormat::RGB24);
  EXPECT_EQ(shot->wrapMode(), TextureWrapMode::Clamp);
  engine::testing::ExpectGolden("tests/shell/golden", "capture_known", *shot);
  EXPECT_EQ(cam->cullingMask, 1);  // the camera's own mask is back
  EXPECT_TRUE(ZNUtils::s_lastCSFromFileName.empty());

  // The render target is kept; the texture too while the screen keeps its size.
  auto target = ZNUtils::s_lastCSRender;
  EXPECT_EQ(ZNUtils::CaptureScreen(true, -1), shot);
  EXPECT_EQ(ZNUtils::s_lastCSRender, target);
  Screen::SetResolution(80, 60);
  auto smaller = ZNUtils::CaptureScreen(true, -1);
  EXPECT_NE(smaller, shot);
  EXPECT_EQ(smaller->format(), TextureFormat::RGBA32);
  Screen::SetResolution(160, 120);
  engine::testing::ExpectGolden("tests/shell/golden", "capture_known", *ZNUtils::CaptureScreen(false, -1));

  // A culling mask that lets nothing through leaves the background only.
  auto empty = ZNUtils::CaptureScreen(false, 0);
  EXPECT_EQ(empty->GetPixels32()[80 * 160 + 40], Color32(26, 31, 64, 255));
  EXPECT_EQ(cam->cullingMask, 1);
}

TEST_F(ScreenshotTest, CutsFilesAndTheAlbum) {
  engine::testing::LogCapture log;
  EXPECT_EQ(ZNUtils::ClipCaptureScreenTexture(0, 0, 10, 10, false), nullptr);
  EXPECT_TRUE(log.Contains("Please use CaptureScreen before call me!"));
  EXPECT_EQ(ZNUtils::CaptureScreen(false, -1), nullptr);  // no main camera
  EXPECT_TRUE(log.Contains("ZNUtils CaptureScreen: not found the mainCamera."));

  Scene();
  Step();
  auto whole = ZNUtils::CaptureScreen(false, -1)->GetPixels32();
  auto cut = ZNUtils::ClipCaptureScreenTexture(20, 30, 40, 50, true);
  ASSERT_TRUE(cut);
  EXPECT_EQ(ZNUtils::GetLastScreenshotTexture2D(), cut);
  ASSERT_EQ(cut->width(), 40);
  ASSERT_EQ(cut->height(), 50);
  EXPECT_EQ(cut->GetPixels32()[0], whole[30 * 160 + 20]);
  EXPECT_EQ(cut->GetPixels32()[49 * 40 + 39], whole[79 * 160 + 59]);

  // Without a native part the files go to the persistent data folder.
  auto saved = ZNUtils::SaveLastScreenshot(false);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (persistent / "screenshot.png").string());
  auto back = Load(*saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetPixels32(), cut->GetPixels32());
  EXPECT_EQ(ZNUtils::SaveTextureToTemporaryFolderPath(cut), (persistent / "temptexture.png").string());
  EXPECT_TRUE(std::filesystem::exists(persistent / "temptexture.png"));

  // The album: the folder the native part names, a time-stamped file, then the gallery is told.
  const std::filesystem::path album = temp / "album";
  std::filesystem::create_directories(album);
  Bridge::SetAnswer("zn.utils.KPLibraryAndroidOrvane", 5, album.string());
  Bridge::ClearCalls();
  ZNUtils::SaveLastScreenshotToSystemAlbum("Tamsel");
  ASSERT_GE(Bridge::Calls().size(), 3u);
  EXPECT_EQ(Bridge::Calls()[0].action, 5);
  EXPECT_EQ(Bridge::Calls()[0].param, "Tamsel");
  const std::string written = Bridge::Calls()[1].param;
  EXPECT_EQ(Bridge::Calls()[1].action, 17);
  EXPECT_EQ(Bridge::Calls()[2].action, 34);
  EXPECT_EQ(std::filesystem::path(written).parent_path(), album);
  EXPECT_EQ(std::filesystem::path(written).extension(), ".png");
  EXPECT_EQ(std::filesystem::path(written).stem().string().size(), 14u);  // yyyyMMddHHmmss
  EXPECT_TRUE(std::filesystem::exists(written));

  // A GIF is copied byte for byte; the album is asked by the name of its folder.
  std::filesystem::create_directories(temp / "gifs");
  ASSERT_TRUE(WriteFileAtomic(temp / "gifs" / "a.gif", std::string_view("GIF89a-bytes")));
  EXPECT_EQ(ZNUtils::SaveGifToTemporaryFolderPath((temp / "gifs" / "a.gif").string()),
            (persistent / "tempgif.gif").string());
  EXPECT_EQ(*ReadFileText(persistent / "tempgif.gif"), "GIF89a-bytes");
  Bridge::ClearCalls();
  ZNUtils::SaveGifToSystemAlbum((temp / "gifs" / "a.gif").string());
  EXPECT_EQ(Bridge::Calls()[0].param, "gifs");
  EXPECT_EQ(std::filesystem::path(Bridge::Calls()[1].param).extension(), ".gif");
}

TEST_F(ScreenshotTest, APictureFromAFileIsSavedAsTheFileItCameFrom) {
  // Bytes a re-encoding would not give back: a PNG with an extra chunk-free tail is not needed;
  // the file is written by another encoder's settings (RGB, no alpha).
  auto source = std::make_shared<Texture2D>(8, 4, TextureFormat::RGB24, false);
  std::vector<Color32> px(32, Color32(10, 200, 30, 255));
  source->SetPixels32(px);
  auto png = source->EncodeToPNG();
  std::string bytes(png.begin(), png.end());
  bytes += "trailing bytes kept by a copy";
  ASSERT_TRUE(WriteFileAtomic(temp / "photo.png", std::string_view(bytes)));

  auto loaded = ZNUtils::CaptureScreenFromFile((temp / "photo.png").string());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width(), 8);
  EXPECT_EQ(ZNUtils::s_lastCSFromFileName, (temp / "photo.png").string());
  ASSERT_TRUE(ZNUtils::SaveLastScreenshot((temp / "copy.png").string(), true));
  EXPECT_EQ(*ReadFileText(temp / "copy.png"), bytes);

  // A missing file gives none and leaves no screenshot.
  EXPECT_EQ(ZNUtils::CaptureScreenFromFile((temp / "missing.png").string()), nullptr);
  EXPECT_EQ(ZNUtils::GetLastScreenshotTexture2D(), nullptr);
}

TEST_F(ScreenshotTest, TheWatermarkIsCapturedWithThePictureAfterItsWait) {
  auto* root = GameObject::Create("Root");
  root->AddComponent<ZNApplication>();  // runs the watermark step every frame
  Camera* cam = Scene();
  cam->depth = 3;
  auto* mark = GameObject::Create("Watermark");
  auto* markCanvas = mark->AddComponent<ui::Canvas>();
  markCanvas->renderMode = ui::RenderMode::ScreenSpaceCamera;
  markCanvas->worldCamera = cam;
  markCanvas->set_sortingOrder(1);  // in front of the scene
  Box(mark, "Stamp", Rect(100, 10, 50, 20), Color(1, 1, 1, 1));
  mark->SetActive(false);
  Step();
  engine::testing::LogCapture log;
  ZNUtils::AppendWatermarkTemplate(mark, [](std::shared_ptr<Texture2D>) {}, 0.f, 9);
  EXPECT_TRUE(log.Contains("Please use CaptureScreen before call me!"));
  EXPECT_FALSE(ZNUtils::s_watermarkInfo.NeedAppendWatermark);

  auto shot = ZNUtils::CaptureScreen(false, -1);
  const Color32 before = shot->GetPixels32()[20 * 160 + 120];
  std::vector<int> told;
  ZNUtils::AppendWatermarkTemplate(mark, [&](std::shared_ptr<Texture2D> t) {
    told.push_back(Time::frameCount());
    EXPECT_EQ(t, ZNUtils::GetLastScreenshotTexture2D());
  }, 0.f, 9);
  EXPECT_TRUE(mark->activeSelf());
  EXPECT_EQ(cam->depth, 9.f);
  const int start = Time::frameCount();
  Step();
  EXPECT_TRUE(told.empty());  // 0 is not below 0: the first step only counts down
  Step();
  EXPECT_EQ(told, std::vector<int>{start + 2});
  EXPECT_FALSE(mark->activeSelf());
  EXPECT_EQ(cam->depth, 3.f);
  EXPECT_NE(before, Color32(255, 255, 255, 255));
  EXPECT_EQ(shot->GetPixels32()[20 * 160 + 120], Color32(255, 255, 255, 255));  // the stamp is in the picture
  Step(3);
  EXPECT_EQ(told.size(), 1u);

  // A second job before the first ends hides the first overlay and replaces it.
  auto* other = GameObject::Create("Other");
  other->SetActive(false);
  int first = 0, second = 0;
  ZNUtils::AppendWatermarkTemplate(mark, [&](std::shared_ptr<Texture2D>) { ++first; }, 1.f, 9);
  ZNUtils::AppendWatermarkTemplate(other, [&](std::shared_ptr<Texture2D>) { ++second; }, 0.f, 9);
  EXPECT_FALSE(mark->activeSelf());
  EXPECT_TRUE(other->activeSelf());
  Step(2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

}  // namespace
