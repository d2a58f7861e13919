// The advanced UI image: mirrored halves and quarters (simple and sliced),
// frame-only bands, the sprite's own mesh, hiding without disabling, and hit
// tests on the sprite's shape, a collider and a scaled rectangle; drawn by
// the scene renderer against a golden picture; driven from Lua.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "tests/engine/ui_support.h"
#include "toolkit/ui/AdvancedImage.h"
#include "toolkit/ui/lua/UiImageBindings.h"

namespace advanced_image_test {

using engine::Color32;
using engine::GameObject;
using engine::Rect;
using engine::Sprite;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using engine::ui::UIVertex;

// A sprite over a whole texture of the size, one pixel per canvas unit.
std::shared_ptr<Sprite> PlainSprite(int w, int h, Vector4 border = Vector4(0, 0, 0, 0)) {
  auto t = std::make_shared<Texture2D>(w, h);
  return Sprite::Create(t, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), Vector2(0.5f, 0.5f), 100.f, 0,
                        engine::SpriteMeshType::FullRect, border);
}

// The texture coordinate of the vertex at (x, y); fails when there is none.
Vector2 UvAt(const engine::ui::VertexHelper& mesh, float x, float y) {
  for (const UIVertex& v : mesh.vertices())
    if (v.position.x == x && v.position.y == y) return v.uv0;
  ADD_FAILURE() << "no vertex at " << x << ", " << y;
  return Vector2(-1, -1);
}

// The area the triangles cover.
float Area(const engine::ui::VertexHelper& mesh) {
  float sum = 0.f;
  const auto& v = mesh.vertices();
  const auto& t = mesh.indices();
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vector3 a = v[t[i]].position, b = v[t[i + 1]].position, c = v[t[i + 2]].position;
    sum += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
  }
  return sum;
}

class AdvancedImageTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    engine::ui::RegisterUiTypes();
    RegisterToolkitUiTypes();
    engine::Screen::SetResolution(96, 48);
    canvasGo = GameObject::Create("Canvas");
    canvasGo->AddComponent<engine::ui::Canvas>();
  }
  AdvancedImage* Place(const char* name, Rect r, std::shared_ptr<Sprite> sprite) {
    auto* image = ui_support::PlaceAt<AdvancedImage>(canvasGo, name, r);
    image->set_sprite(std::move(sprite));
    return image;
  }
  GameObject* canvasGo = nullptr;
};

TEST_F(AdvancedImageTest, MirrorsFillHalvesAndQuartersAndDoubleTheNativeSize) {
  AdvancedImage* image = Place("Half", Rect(0, 0, 200, 100), PlainSprite(100, 100));
  image->set_horizontalMirror(true);
  const auto& half = image->mesh();
  EXPECT_EQ(half.currentVertCount(), 6);
  EXPECT_EQ(half.currentIndexCount(), 12);
  // Left half unreflected, right half reflected: the two meet in the sprite's right edge.
  EXPECT_EQ(UvAt(half, 0, 0), Vector2(0, 0));
  EXPECT_EQ(UvAt(half, 100, 100), Vector2(1, 1));
  EXPECT_EQ(UvAt(half, 200, 0), Vector2(0, 0));
  EXPECT_EQ(Area(half), 200.f * 100.f);
  image->SetNativeSize();
  EXPECT_EQ(engine::ui::RectOf(image)->sizeDelta(), Vector2(200, 100));

  image->set_verticalMirror(true);
  const auto& quarters = image->mesh();
  EXPECT_EQ(quarters.currentVertCount(), 9);
  EXPECT_EQ(quarters.currentIndexCount(), 24);
  // The top-left quarter is the sprite; the bottom row shows it upside down.
  EXPECT_EQ(UvAt(quarters, 0, 100), Vector2(0, 1));
  EXPECT_EQ(UvAt(quarters, 100, 50), Vector2(1, 0));
  EXPECT_EQ(UvAt(quarters, 0, 0), Vector2(0, 1));
  EXPECT_EQ(UvAt(quarters, 200, 0), Vector2(0, 1));
  image->SetNativeSize();
  EXPECT_EQ(engine::ui::RectOf(image)->sizeDelta(), Vector2(200, 200));
  // A rectangle of no width gives no geometry.
  engine::ui::RectOf(image)->set_sizeDelta(Vector2(0, 100));
  EXPECT_EQ(image->mesh().currentVertCount(), 0);
  // Vertical alone: the top half unreflected.
  image->set_horizontalMirror(false);
  engine::ui::RectOf(image)->set_sizeDelta(Vector2(100, 200));
  const auto& tall = image->mesh();
  EXPECT_EQ(tall.currentVertCount(), 6);
  EXPECT_EQ(UvAt(tall, 0, 200), Vector2(0, 1));
  EXPECT_EQ(UvAt(tall, 100, 100), Vector2(1, 0));
  EXPECT_EQ(UvAt(tall, 0, 0), Vector2(0, 1));
  // Without mirrors the native size is the image's own.
  image->set_verticalMirror(false);
  image->SetNativeSize();
  EXPECT_EQ(engine::ui::RectOf(image)->sizeDelta(), Vector2(100, 100));
}

TEST_F(AdvancedImageTest, WithoutTheCentreOnlyBandsAlongTheEdgesAreDrawn) {
  AdvancedImage* image = Place("Frame", Rect(0, 0, 100, 100), PlainSprite(50, 50));
  image->set_fillCenter(false);
  EXPECT_EQ(image->mesh().currentVertCount(), 0) << "no bands asked: nothing";
  image->set_fillBorders(Vector4(0.1f, 0.1f, 0.1f, 0.1f));
  const auto& bands = image->mesh();
  EXPECT_EQ(bands.currentVertCount(), 16);
  EXPECT_NEAR(Area(bands), 100.f * 100.f - 80.f * 80.f, 1e-2f);
  // Every vertex lies on an edge band's border; the bands' texture follows the picture.
  std::set<float> xs;
  for (const UIVertex& v : bands.vertices()) xs.insert(v.position.x);
  EXPECT_EQ(xs, (std::set<float>{0.f, 10.f, 90.f, 100.f}));
  EXPECT_NEAR(UvAt(bands, 10, 10).x, 0.1f, 1e-6f);
  EXPECT_NEAR(UvAt(bands, 90, 90).y, 0.9f, 1e-6f);
  // Only the bands above zero.
  image->set_fillBorders(Vector4(0.f, 0.25f, 0.f, 0.f));
  EXPECT_EQ(image->mesh().currentVertCount(), 4);
  EXPECT_NEAR(Area(image->mesh()), 100.f * 25.f, 1e-2f);
}

TEST_F(AdvancedImageTest, SlicedMirrorsReflectTheCornersAndSplitTheMiddle) {
  AdvancedImage* image = Place("Sliced", Rect(0, 0, 100, 60), PlainSprite(40, 40, Vector4(10, 10, 10, 10)));
  image->set_type(engine::ui::ImageType::Sliced);
  const int plain = image->mesh().currentVertCount();
  EXPECT_EQ(plain, 36);  // nine quads
  image->set_horizontalMirror(true);
  const auto& mirrored = image->mesh();
  // The middle column is halved (six vertices for each of its three cells).
  EXPECT_EQ(mirrored.currentVertCount(), 6 * 4 + 3 * 6);
  // The right column shows the left border reflected: outer edge u 0, inner edge u 0.25.
  EXPECT_EQ(UvAt(mirrored, 100, 0).x, 0.f);
  EXPECT_EQ(UvAt(mirrored, 90, 0).x, 0.25f);
  EXPECT_EQ(UvAt(mirrored, 50, 60).x, 0.75f) << "the middle meets in the inner right edge";
  EXPECT_NEAR(Area(mirrored), 100.f * 60.f, 1e-2f);
  image->set_verticalMirror(true);
  const auto& both = image->mesh();
  EXPECT_EQ(UvAt(both, 100, 0), Vector2(0, 1)) << "the bottom-right corner is the top-left one reflected both ways";
  EXPECT_NEAR(Area(both), 100.f * 60.f, 1e-2f);
  // Without the centre the middle cell takes the bands of fillBorders, or stays empty.
  image->set_fillCenter(false);
  const float ring = Area(image->mesh());
  EXPECT_NEAR(ring, 100.f * 60.f - 80.f * 40.f, 1e-2f);
  image->set_fillBorders(Vector4(0.5f, 0.f, 0.f, 0.f));
  EXPECT_NEAR(Area(image->mesh()), ring + 40.f * 40.f, 1e-2f);
}

TEST_F(AdvancedImageTest, HidingCullsWithoutDisablingAndEveryChangedPropertyRebuilds) {
  AdvancedImage* image = Place("Shown", Rect(0, 0, 20, 20), PlainSprite(20, 20));
  Step();
  auto* cr = image->GetComponent<engine::ui::CanvasRenderer>();
  image->set_visible(false);
  EXPECT_TRUE(cr->cull);
  EXPECT_TRUE(image->enabled());
  EXPECT_FALSE(image->verticesDirty()) << "the mesh is kept";
  image->set_visible(true);
  EXPECT_FALSE(cr->cull);
  EXPECT_TRUE(image->verticesDirty());
  // Enabling applies the flag again.
  image->mesh();
  image->set_visible(false);
  image->set_enabled(false);
  cr->cull = false;
  image->set_enabled(true);
  EXPECT_TRUE(cr->cull);
  // A property set to its value does nothing; a new value rebuilds, whatever IsUseSpriteMesh holds.
  image->set_IsUseSpriteMesh(true);
  image->mesh();
  image->set_horizontalMirror(false);
  EXPECT_FALSE(image->verticesDirty());
  image->set_horizontalMirror(true);
  EXPECT_TRUE(image->verticesDirty());
  image->mesh();
  image->set_enabledPopulateMesh(false);
  EXPECT_EQ(image->mesh().currentVertCount(), 0);
}

// An octagon outline inside a 40 x 40 picture: its corners are transparent.
std::shared_ptr<Sprite> Octagon() {
  auto sprite = PlainSprite(40, 40);
  const std::vector<Vector2> outline = {{12, 0}, {28, 0}, {40, 12}, {40, 28}, {28, 40}, {12, 40}, {0, 28}, {0, 12}};
  const std::vector<std::uint16_t> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7};
  EXPECT_TRUE(sprite->OverrideGeometry(outline, fan));
  return sprite;
}

TEST_F(AdvancedImageTest, TheSpriteMeshIsDrawnScaledAndTakesTheTouches) {
  // Centred on (40, 20) of the screen, 80 x 40: the octagon stretched twice across, once up.
  AdvancedImage* image = Place("Badge", Rect(0, 0, 80, 40), Octagon());
  engine::ui::RectOf(image)->set_pivot(Vector2(0.5f, 0.5f));
  engine::ui::RectOf(image)->set_anchoredPosition(Vector2(40, 20));
  image->set_IsUseSpriteMesh(true);
  const auto& mesh = image->mesh();
  EXPECT_EQ(mesh.currentVertCount(), 8);
  EXPECT_EQ(mesh.currentIndexCount(), 18);
  EXPECT_EQ(mesh.vertices()[0].position, Vector3(-16, -20, 0));
  EXPECT_EQ(mesh.vertices()[2].position, Vector3(40, -8, 0));
  EXPECT_NEAR(Area(mesh), 2.f * (40.f * 40.f - 4 * 12.f * 12.f / 2), 1e-2f);
  // Touches: the whole rectangle, then only the octagon.
  const Vector2 corner(2, 2), middle(40, 20), edge(78, 20);
  EXPECT_TRUE(image->Raycast(corner, nullptr));
  image->useSpriteHitArea = true;
  EXPECT_FALSE(image->Raycast(corner, nullptr)) << "a transparent corner outside the mesh";
  EXPECT_TRUE(image->Raycast(middle, nullptr));
  EXPECT_TRUE(image->Raycast(edge, nullptr));
  EXPECT_TRUE(AdvancedImage::PointinTriangle({0, 0}, {0, 10}, {10, 0}, {5, 5})) << "the edge counts";
  EXPECT_FALSE(AdvancedImage::PointinTriangle({0, 0}, {0, 10}, {10, 0}, {5.1f, 5.1f}));
}

TEST_F(AdvancedImageTest, AScaledHitRectangleAndACollider) {
  AdvancedImage* image = Place("Button", Rect(0, 0, 20, 20), PlainSprite(20, 20));
  auto* rt = engine::ui::RectOf(image);
  rt->set_pivot(Vector2(0.5f, 0.5f));
  rt->set_anchoredPosition(Vector2(48, 24));
  EXPECT_FALSE(image->IsRaycastLocationValid(Vector2(48 + 15, 24), nullptr) && image->Raycast(Vector2(63, 24), nullptr));
  image->hitScale = Vector2(2, 2);
  // Up to twice as far from the object's position as the rectangle's edge.
  EXPECT_TRUE(image->IsRaycastLocationValid(Vector2(48 + 19, 24 - 19), nullptr));
  EXPECT_FALSE(image->IsRaycastLocationValid(Vector2(48 + 21, 24), nullptr));
  EXPECT_FALSE(image->IsRaycastLocationValid(Vector2(48, 24 + 21), nullptr));
  // A collider replaces the rectangle (scaled the same way).
  auto* area = image->gameObject()->AddComponent<engine::CircleCollider2D>();
  area->radius = 5.f;
  image->hitArea = area;
  image->hitScale = Vector2(1, 1);
  EXPECT_TRUE(image->IsRaycastLocationValid(Vector2(48 + 4, 24), nullptr));
  EXPECT_FALSE(image->IsRaycastLocationValid(Vector2(48 + 6, 24), nullptr));
  EXPECT_FALSE(image->IsRaycastLocationValid(Vector2(48 + 5, 24 + 5), nullptr)) << "inside the rectangle, outside the circle";
}

// A 16 x 16 picture that shows which way it is turned: a red column on the
// left, a blue row at the bottom, a black dot near the top right, yellow elsewhere.
std::shared_ptr<Sprite> Signpost() {
  auto t = std::make_shared<Texture2D>(16, 16, engine::TextureFormat::RGBA32, false);
  t->set_filterMode(engine::FilterMode::Point);
  t->set_wrapMode(engine::TextureWrapMode::Clamp);
  std::vector<Color32> px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      Color32 c{240, 200, 40, 255};
      if (x < 3) c = {220, 30, 30, 255};
      else if (y < 3) c = {30, 60, 220, 255};
      else if (x >= 10 && x < 13 && y >= 10 && y < 13) c = {0, 0, 0, 255};
      px.push_back(c);
    }
  t->SetPixels32(px);
  t->Apply();
  return Sprite::Create(t, Rect(0, 0, 16, 16), Vector2(0.5f, 0.5f), 100.f, 0, engine::SpriteMeshType::FullRect,
                        Vector4(4, 4, 4, 4));
}

TEST_F(AdvancedImageTest, MirroredAndFramedImagesMatchGolden) {
  auto back = ui_support::PlaceAt<engine::ui::Graphic>(canvasGo, "Back", Rect(0, 0, 96, 48));
  back->set_color(engine::Color(0.2f, 0.25f, 0.3f, 1.f));
  auto sign = Signpost();
  // Left: the picture and its mirror image side by side; middle: four quarters; right: only a frame.
  Place("Half", Rect(2, 16, 32, 16), sign)->set_horizontalMirror(true);
  AdvancedImage* quarters = Place("Quarters", Rect(36, 8, 32, 32), sign);
  quarters->set_horizontalMirror(true);
  quarters->set_verticalMirror(true);
  AdvancedImage* frame = Place("Frame", Rect(70, 12, 24, 24), sign);
  frame->set_fillCenter(false);
  frame->set_fillBorders(Vector4(0.25f, 0.25f, 0.25f, 0.25f));
  Place("Hidden", Rect(0, 0, 96, 48), sign)->set_visible(false);
  Step();
  engine::testing::ExpectGolden("tests/toolkit/golden", "advanced_image", *engine::SceneRenderer::screen());
}

TEST_F(AdvancedImageTest, AScriptMirrorsHidesAndSizesTheImage) {
  AdvancedImage* image = Place("Scripted", Rect(0, 0, 10, 10), PlainSprite(30, 20));
  RegisterToolkitUiImageBindings();
  engine::lua::State lua;
  auto r = lua.DoString(R"lua(
    local image = host.engine.GameObject.Find("Scripted"):GetComponent("AdvancedImage")
    image.horizontalMirror = true
    image.verticalMirror = true
    image:SetNativeSize()
    image.visible = false
    image.fillBorders = {x = 0.1, y = 0.2, z = 0.3, w = 0.4}
    image.hitScale = {x = 2, y = 2}
    image.useSpriteHitArea = true
    Mirrored = image.horizontalMirror and image.verticalMirror
    Border = image.fillBorders.w
  )lua", "advanced");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_EQ(engine::ui::RectOf(image)->sizeDelta(), Vector2(60, 40));
  EXPECT_FALSE(image->visible());
  EXPECT_TRUE(image->GetComponent<engine::ui::CanvasRenderer>()->cull);
  EXPECT_EQ(image->hitScale, Vector2(2, 2));
  EXPECT_TRUE(image->useSpriteHitArea);
  EXPECT_TRUE(lua.Get<bool>("Mirrored").value_or(false));
  EXPECT_NEAR(lua.Get<float>("Border").value_or(0), 0.4f, 1e-6f);
}

}  // namespace advanced_image_test
