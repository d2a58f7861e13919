// The scene renderer: a known scene against a golden picture; cameras by
// depth into the screen or their target, clear flags, viewports and culling
// masks; renderers by sorting layer, order and distance; sprites sliced and
// tiled; bad input logged once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/ScreenCapture.h"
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

namespace scene_renderer_test {

using namespace engine;
using engine::testing::LogCapture;

class SceneRendererTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterRenderTypes();
    ui::RegisterUiTypes();
    Screen::SetResolution(160, 120);
  }

  // An orthographic camera where one world unit is one screen pixel, looking
  // at the origin from z = -10.
  Camera* MakeCamera(const char* name, float depth, Color background) {
    auto* go = GameObject::Create(name);
    go->transform()->set_position(Vector3(0, 0, -10));
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 60.f;
    cam->depth = depth;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = background;
    return cam;
  }

  // A w x h texture: a frame of one colour around another, with a dot in the corner.
  static std::shared_ptr<Texture2D> Framed(int w, int h, Color32 edge, Color32 inside, int border) {
    auto t = std::make_shared<Texture2D>(w, h);
    std::vector<Color32> px(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool rim = x < border || y < border || x >= w - border || y >= h - border;
        px[static_cast<std::size_t>(y * w + x)] = rim ? edge : inside;
      }
    px[0] = Color32(255, 255, 255, 255);  // bottom-left marks the orientation
    t->SetPixels32(px);
    t->Apply();
    t->set_filterMode(FilterMode::Point);
    return t;
  }

  SpriteRenderer* MakeSprite(const char* name, std::shared_ptr<Sprite> sprite, Vector3 at, int order = 0) {
    auto* go = GameObject::Create(name);
    go->transform()->set_position(at);
    auto* r = go->AddComponent<SpriteRenderer>();
    r->sprite = std::move(sprite);
    r->sortingOrder = order;
    return r;
  }

  MeshRenderer* MakeMesh(const char* name, std::vector<Vector3> verts, std::vector<int> tris, Color color) {
    auto* go = GameObject::Create(name);
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices(std::move(verts));
    mesh->set_triangles(std::move(tris));
    go->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
    auto* r = go->AddComponent<MeshRenderer>();
    auto mat = std::make_shared<Material>("Sprites/Default");
    mat->set_color(color);
    r->set_sharedMaterial(mat);
    return r;
  }

  // A plain UI rectangle on a canvas, by its lower-left corner and size in canvas pixels.
  ui::Graphic* Box(GameObject* parent, const char* name, Rect r, Color c) {
    auto* go = GameObject::Create(name, parent);
    auto* g = go->AddComponent<ui::Graphic>();
    auto* rt = ui::RectOf(go);
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta(r.size());
    rt->set_anchoredPosition(r.position());
    g->set_color(c);
    return g;
  }

  // The screen's pixel at (x, y) counted from the bottom-left.
  static Color32 At(const RenderTexture& t, int x, int y) { return t.row(t.height() - 1 - y)[x]; }
};

TEST_F(SceneRendererTest, AKnownSceneMatchesItsGoldenPicture) {
  MakeCamera("Main Camera", 0.f, Color(0.1f, 0.12f, 0.25f, 1.f));
  // Sprites: a framed square, a sliced panel stretched wide (its corners keep
  // their size), and a flipped one overlapping the square, in front by order.
  auto square = Sprite::Create(Framed(16, 16, {230, 60, 40, 255}, {250, 200, 60, 255}, 2), Rect(0, 0, 16, 16),
                               Vector2(0.5f, 0.5f), 1.f);
  MakeSprite("Square", square, Vector3(-50, 30, 0));
  auto panelTex = Framed(12, 12, {40, 160, 90, 255}, {200, 240, 210, 255}, 3);
  auto panel = Sprite::Create(panelTex, Rect(0, 0, 12, 12), Vector2(0.f, 0.f), 1.f, 0, SpriteMeshType::FullRect,
                              Vector4(3, 3, 3, 3));
  auto* sliced = MakeSprite("Panel", panel, Vector3(-70, -50, 0));
  sliced->drawMode = SpriteDrawMode::Sliced;
  sliced->size = Vector2(60, 24);
  auto* front = MakeSprite("Front", square, Vector3(-42, 22, 0), 1);
  front->flipX = true;
  front->color = Color(0.5f, 0.8f, 1.f, 0.8f);
  auto* tiled = MakeSprite("Tiles", square, Vector3(10, -50, 0));
  tiled->drawMode = SpriteDrawMode::Tiled;
  tiled->size = Vector2(40, 20);
  // A mesh: a turned triangle, half transparent.
  auto* tri = MakeMesh("Triangle", {{-15, -12, 0}, {0, 15, 0}, {15, -12, 0}}, {0, 1, 2}, Color(0.3f, 0.5f, 1.f, 0.7f));
  tri->transform()->set_position(Vector3(40, 25, 0));
  tri->transform()->set_localEulerAngles(Vector3(0, 0, 20));
  // A UI canvas over everything: a bar along the top with a button on it.
  auto* canvasGo = GameObject::Create("Canvas");
  canvasGo->AddComponent<ui::Canvas>();
  auto* bar = Box(canvasGo, "Bar", Rect(0, 104, 160, 16), Color(0.f, 0.f, 0.f, 0.5f));
  Box(bar->gameObject(), "Button", Rect(120, 2, 36, 12), Color(1.f, 0.85f, 0.2f, 1.f));
  auto* titleGo = GameObject::Create("Title", bar->gameObject());
  auto* title = titleGo->AddComponent<ui::Text>();
  auto* titleRect = ui::RectOf(titleGo);
  titleRect->set_anchorMin({0, 0});
  titleRect->set_anchorMax({0, 0});
  titleRect->set_pivot({0, 0});
  titleRect->set_sizeDelta({110, 20});
  titleRect->set_anchoredPosition({4, -2});
  title->set_text("Scene 场景");
  title->set_fontSize(12);
  title->set_alignment(TextAnchor::MiddleLeft);

  Step();
  engine::testing::ExpectGolden("tests/engine/golden", "scene_known", *SceneRenderer::screen());
  EXPECT_EQ(SceneRenderer::lastDrawCount(), 5);  // four sprites and the mesh; the overlay is drawn after

  // Read back: the same picture, as a texture and as a PNG file.
  auto shot = ScreenCapture::CaptureScreenshotAsTexture();
  engine::testing::ExpectGolden("tests/engine/golden", "scene_known", *shot);
  const std::string file = (temp / "shot.png").string();
  ASSERT_TRUE(ScreenCapture::CaptureScreenshot(file));
  auto loaded = std::make_shared<Texture2D>(2, 2);
  ASSERT_TRUE(loaded->LoadImage(*ReadFileBytes(file)));
  engine::testing::ExpectGolden("tests/engine/golden", "scene_known", *loaded);
  LogCapture logs;
  ASSERT_TRUE(WriteFileAtomic(temp / "blocker", std::string_view("a file, not a folder")));
  EXPECT_FALSE(ScreenCapture::CaptureScreenshot((temp / "blocker" / "x.png").string()));
  EXPECT_TRUE(logs.Contains("could not write"));
}

TEST_F(SceneRendererTest, CamerasDrawByDepthIntoTheScreenOrTheirTarget) {
  auto* back = MakeCamera("Back", 0.f, Color(1, 0, 0, 1));
  auto* front = MakeCamera("Front", 5.f, Color(0, 0, 1, 1));
  front->rect = Rect(0.5f, 0.f, 0.5f, 0.5f);  // bottom-right quarter
  auto* offscreen = MakeCamera("Offscreen", -3.f, Color(0, 1, 0, 1));
  offscreen->targetTexture = std::make_shared<RenderTexture>(20, 10, 0);
  // Made last but drawn first: order is by depth.
  (void)back;
  Step();
  auto screen = SceneRenderer::screen();
  EXPECT_EQ(At(*screen, 10, 100), Color32(255, 0, 0, 255));
  EXPECT_EQ(At(*screen, 150, 10), Color32(0, 0, 255, 255));
  EXPECT_EQ(At(*screen, 79, 10), Color32(255, 0, 0, 255));
  EXPECT_EQ(At(*screen, 80, 59), Color32(0, 0, 255, 255));
  EXPECT_EQ(At(*screen, 80, 60), Color32(255, 0, 0, 255));
  EXPECT_EQ(At(*offscreen->targetTexture, 5, 5), Color32(0, 255, 0, 255));
  EXPECT_EQ(offscreen->pixelWidth(), 20);  // sizes follow the target

  // Depth-only and nothing keep what the cameras before drew.
  front->clearFlags = CameraClearFlags::Depth;
  Step();
  EXPECT_EQ(At(*screen, 150, 10), Color32(255, 0, 0, 255));
}

TEST_F(SceneRendererTest, SortingLayersOrdersDistancesAndCullingMasks) {
  ui::Canvas::SetSortingLayers({"Default", "Front"});
  auto* cam = MakeCamera("Main Camera", 0.f, Color(0, 0, 0, 1));
  struct Case {
    const char* name;
    const char* layer;
    int order;
    float z;
    Color color;
  };
  // Each covers the same 10 x 10 square; the one drawn last shows.
  const std::vector<Case> cases = {
      {"FrontLayer", "Front", -5, 50.f, Color(1, 0, 0, 1)},  // a later layer beats any order and distance
      {"HighOrder", "Default", 3, 40.f, Color(0, 1, 0, 1)},
      {"Near", "Default", 0, -5.f, Color(0, 0, 1, 1)},
      {"Far", "Default", 0, 30.f, Color(1, 1, 0, 1)},
  };
  std::vector<MeshRenderer*> made;
  for (const auto& c : cases) {
    auto* r = MakeMesh(c.name, {{-5, -5, 0}, {-5, 5, 0}, {5, 5, 0}, {5, -5, 0}}, {0, 1, 2, 0, 2, 3}, c.color);
    r->transform()->set_position(Vector3(0, 0, c.z));
    r->sortingLayerName = c.layer;
    r->sortingOrder = c.order;
    made.push_back(r);
  }
  auto centre = [&] {
    Step();
    return At(*SceneRenderer::screen(), 80, 60);
  };
  EXPECT_EQ(centre(), Color32(255, 0, 0, 255));
  made[0]->set_enabled(false);
  EXPECT_EQ(centre(), Color32(0, 255, 0, 255));
  made[1]->gameObject()->SetActive(false);
  EXPECT_EQ(centre(), Color32(0, 0, 255, 255));  // nearer drawn after the farther
  made[2]->gameObject()->layer = 5;
  cam->cullingMask = ~(1 << 5);
  EXPECT_EQ(centre(), Color32(255, 255, 0, 255));
}

TEST_F(SceneRendererTest, PerspectiveMeshesAreClippedAtTheNearPlane) {
  auto* cam = MakeCamera("Main Camera", 0.f, Color(0, 0, 0, 1));
  cam->orthographic = false;
  cam->fieldOfView = 90.f;
  cam->nearClipPlane = 1.f;
  // A floor running from behind the camera to far in front: only the part in front is drawn.
  MakeMesh("Floor", {{-20, -5, -30}, {-20, -5, 100}, {20, -5, 100}, {20, -5, -30}}, {0, 1, 2, 0, 2, 3},
           Color(1, 1, 1, 1));
  Step();
  auto screen = SceneRenderer::screen();
  EXPECT_EQ(At(*screen, 80, 2), Color32(255, 255, 255, 255));   // close below
  EXPECT_EQ(At(*screen, 80, 100), Color32(0, 0, 0, 255));       // nothing above the horizon
  EXPECT_EQ(At(*screen, 80, 50), Color32(255, 255, 255, 255));  // farther away, nearer the horizon
  EXPECT_EQ(At(*screen, 80, 58), Color32(0, 0, 0, 255));        // past its far end
}

TEST_F(SceneRendererTest, BadInputIsLoggedOnceAndNothingBreaks) {
  LogCapture logs;
  MakeCamera("Main Camera", 0.f, Color(0, 0, 0, 1));
  auto tex = Framed(8, 8, {255, 0, 0, 255}, {0, 255, 0, 255}, 2);
  // Borders wider than the sprite shrink to fit.
  auto wide = Sprite::Create(tex, Rect(0, 0, 8, 8), Vector2(0.5f, 0.5f), 1.f, 0, SpriteMeshType::FullRect,
                             Vector4(6, 6, 6, 6));
  ASSERT_TRUE(wide);
  auto* sliced = MakeSprite("Wide", wide, Vector3(0, 0, 0));
  sliced->drawMode = SpriteDrawMode::Sliced;
  sliced->size = Vector2(4, 4);  // smaller than the borders too
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MakeSprite("Lost", wide, Vector3(nan, 0, 0));
  auto* zero = MakeSprite("Zero", wide, Vector3(20, 0, 0));
  zero->drawMode = SpriteDrawMode::Sliced;
  zero->size = Vector2(0, 0);
  MakeSprite("Empty", nullptr, Vector3(0, 20, 0));
  auto* unknown = MakeMesh("Unknown shader", {{0, 0, 0}, {0, 5, 0}, {5, 5, 0}}, {0, 1, 2}, Color(1, 1, 1, 1));
  unknown->sharedMaterial()->set_shader("No/Such Shader");
  Step(3);
  EXPECT_EQ(logs.Count("does not fit the sprite"), 1);
  EXPECT_EQ(logs.Count("not a number"), 1);
  EXPECT_EQ(logs.Count("No/Such Shader"), 1);
  // The shrunk slices still cover the 4 x 4 square around the centre.
  EXPECT_NE(At(*SceneRenderer::screen(), 80, 60), Color32(0, 0, 0, 255));
}

TEST_F(SceneRendererTest, DrawingLeavesTheImmediateModeStateAlone) {
  MakeCamera("Main Camera", 0.f, Color(0, 0, 0, 1));
  RenderTexture own(8, 8, 0);
  RenderTexture::set_active(&own);
  GL::LoadPixelMatrix(0, 8, 8, 0);
  const Matrix4x4 projection = GL::projection();
  Step();
  EXPECT_EQ(RenderTexture::active(), &own);
  EXPECT_EQ(GL::projection(), projection);

  SceneRenderer::set_enabled(false);
  auto screen = SceneRenderer::screen();
  screen->row(0)[0] = Color32(9, 9, 9, 9);
  Step();
  EXPECT_EQ(screen->row(0)[0], Color32(9, 9, 9, 9));  // not drawn while off
}

TEST_F(SceneRendererTest, CameraRenderDrawsOnlyThatCameraIntoItsTarget) {
  auto* cam = MakeCamera("Main Camera", 0.f, Color(0, 0, 0, 1));
  MakeMesh("Box", {{-5, -5, 0}, {-5, 5, 0}, {5, 5, 0}, {5, -5, 0}}, {0, 1, 2, 0, 2, 3}, Color(1, 0, 1, 1));
  auto* canvasGo = GameObject::Create("Overlay");
  canvasGo->AddComponent<ui::Canvas>();
  Box(canvasGo, "Cover", Rect(0, 0, 160, 120), Color(0, 1, 0, 1));
  auto capture = std::make_shared<RenderTexture>(160, 120, 24);
  cam->targetTexture = capture;
  cam->Render();
  cam->targetTexture.reset();
  EXPECT_EQ(At(*capture, 80, 60), Color32(255, 0, 255, 255));  // the overlay is not part of it
  EXPECT_EQ(At(*capture, 2, 2), Color32(0, 0, 0, 255));
  Step();
  EXPECT_EQ(At(*SceneRenderer::screen(), 80, 60), Color32(0, 255, 0, 255));  // the frame has it
}

}  // namespace scene_renderer_test
