// The extended images (a picture drawn smaller than its rectangle by a
// margin), the tiled-texture player (tiles in reading order, played once
// with callbacks, its own material copy; drawn by the scene renderer against
// a golden picture) and camera facing; a Lua script drives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "tests/engine/ui_support.h"
#include "toolkit/ui/AnimateTiledTexture.h"
#include "toolkit/ui/CameraFacing.h"
#include "toolkit/ui/ExtendImage.h"
#include "toolkit/ui/lua/UiImageBindings.h"

namespace display_helpers_test {

using engine::Color32;
using engine::GameObject;
using engine::Rect;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector3;
using engine::testing::LogCapture;

// Fixture for the image, tiled-sheet and camera-facing helpers. It registers the types and fixes a
// small screen, while each test builds its own scene; only the tests that run a script register
// the Lua bindings and make a Lua state. Sheet tests set a component up on an inactive object and
// then activate it, and judge the tile shown by the texture scale and offset in the material.
class DisplayHelpersTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::ui::RegisterUiTypes();
    RegisterToolkitUiTypes();
    engine::Screen::SetResolution(64, 32);
  }
  // A quad of 2 x 2 units facing the camera, drawing the material.
  engine::MeshRenderer* Quad(const char* name, Vector3 at, std::shared_ptr<engine::Material> material) {
    auto* go = GameObject::Create(name);
    go->transform()->set_position(at);
    auto mesh = std::make_shared<engine::Mesh>();
    // Corners run bottom-left, top-left, top-right, bottom-right, and the texture coordinates
    // follow the same order, so the picture stands upright. Seen from negative z, where the camera
    // is placed, both triangles wind clockwise.
    mesh->set_vertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    mesh->set_uv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->set_triangles({0, 1, 2, 0, 2, 3});
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
    auto* renderer = go->AddComponent<engine::MeshRenderer>();
    renderer->set_sharedMaterial(std::move(material));
    return renderer;
  }
  // The tile a sheet's material shows now: its "_MainTex" offset as (column, row from the top).
  static std::pair<int, int> TileOf(const engine::Material& m, int columns, int rows) {
    // Texture offsets count from the bottom, so the row is flipped. On a 4 x 2 sheet the offset
    // (0.25, 0.5) gives column 1 and row 2 - 1 - 1 = 0, the top one. Rounding absorbs small float
    // errors.
    const Vector2 o = m.GetTextureOffset("_MainTex");
    return {static_cast<int>(std::lround(o.x * columns)), rows - 1 - static_cast<int>(std::lround(o.y * rows))};
  }
};

// A 4 x 2 sheet of 4 x 4 tiles, each its own colour with a white pixel in its top-left corner.
std::shared_ptr<Texture2D> Sheet() {
  // In reading order: the first four are the top row, the last four the bottom row.
  const Color32 colours[8] = {{230, 60, 60, 255}, {240, 160, 40, 255}, {240, 230, 60, 255}, {80, 200, 80, 255},
                              {60, 180, 220, 255}, {70, 90, 220, 255}, {160, 80, 210, 255}, {40, 40, 40, 255}};
  auto t = std::make_shared<Texture2D>(16, 8, engine::TextureFormat::RGBA32, false);
  // Point filtering and clamping keep each pixel's colour pure, so neighbouring tiles do not blend
  // at their edges.
  t->set_filterMode(engine::FilterMode::Point);
  t->set_wrapMode(engine::TextureWrapMode::Clamp);
  std::vector<Color32> px;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const int rowFromTop = y < 4 ? 1 : 0;  // pixel rows count from the bottom
      // The leftmost column and topmost pixel row of a tile. Pixel (4, 7) is the white corner of
      // the second tile in the top row; (5, 7) next to it takes colours[0 * 4 + 1].
      const bool corner = x % 4 == 0 && y % 4 == 3;
      px.push_back(corner ? Color32{255, 255, 255, 255} : colours[rowFromTop * 4 + x / 4]);
    }
  t->SetPixels32(px);
  t->Apply();
  return t;
}

TEST_F(DisplayHelpersTest, ExtendedImagesDrawThePictureInsideTheMargin) {
  auto* canvasGo = GameObject::Create("Canvas");
  canvasGo->AddComponent<engine::ui::Canvas>();
  auto texture = std::make_shared<Texture2D>(100, 100);
  auto sprite = engine::Sprite::Create(texture, Rect(0, 0, 100, 100), Vector2(0.5f, 0.5f), 100.f, 0,
                                       engine::SpriteMeshType::FullRect);
  auto* image = ui_support::PlaceAt<ExtendImage>(canvasGo, "Icon", Rect(0, 0, 120, 120));
  // A centred pivot puts the origin in the middle of the rectangle, so the corners below come out
  // symmetric.
  engine::ui::RectOf(image)->set_pivot(Vector2(0.5f, 0.5f));
  image->set_sprite(sprite);
  // The margin is the total for both sides: 120 - 20 leaves 100, that is 50 either way from the
  // centre.
  image->set_extend(Vector2(20, 20));
  const auto& mesh = image->mesh();
  ASSERT_EQ(mesh.currentVertCount(), 4);
  EXPECT_EQ(mesh.vertices()[0].position, Vector3(-50, -50, 0));
  EXPECT_EQ(mesh.vertices()[2].position, Vector3(50, 50, 0));
  // Moved away from 120 first, as otherwise the native size, 100 of sprite plus 20 of margin,
  // would already be there and the call would prove nothing.
  engine::ui::RectOf(image)->set_sizeDelta(Vector2(40, 40));
  image->SetNativeSize();
  EXPECT_EQ(engine::ui::RectOf(image)->sizeDelta(), Vector2(120, 120));
  // Smaller than the margin: drawn at full size.
  engine::ui::RectOf(image)->set_sizeDelta(Vector2(10, 10));
  // Taking 20 from 10 would turn the picture inside out, so the margin is dropped and the full 10
  // is drawn, 5 either way.
  EXPECT_EQ(image->mesh().vertices()[2].position, Vector3(5, 5, 0));
  // A raw image the same, sized by its texture.
  auto* raw = ui_support::PlaceAt<ExtendRawImage>(canvasGo, "Raw", Rect(0, 0, 10, 10));
  raw->SetNativeSize();
  EXPECT_EQ(engine::ui::RectOf(raw)->sizeDelta(), Vector2(10, 10)) << "nothing without a texture";
  raw->set_texture(std::make_shared<Texture2D>(30, 20));
  raw->set_extend(Vector2(20, 10));
  raw->SetNativeSize();
  // The texture's 30 x 20 plus the margin of 20 x 10.
  EXPECT_EQ(engine::ui::RectOf(raw)->sizeDelta(), Vector2(50, 30));
  const auto& rawMesh = raw->mesh();
  EXPECT_EQ(rawMesh.vertices()[0].position, Vector3(0, 0, 0));
  // The same 20 x 10 comes off again, but with the pivot in the corner all of it falls on the
  // right and the top instead of being split between the sides.
  EXPECT_EQ(rawMesh.vertices()[2].position, Vector3(30, 20, 0)) << "shrunk about the bottom-left pivot";
}

TEST_F(DisplayHelpersTest, ASheetPlayedOnceShowsEveryTileInReadingOrderThenCallsBack) {
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  material->set_mainTexture(Sheet());
  engine::MeshRenderer* renderer = Quad("Sheet", Vector3(0, 0, 0), material);
  auto* go = renderer->gameObject();
  // Kept inactive while the fields are set, so that the component is first enabled with the final
  // grid and flags; its material copy and texture scale depend on them.
  go->SetActive(false);
  auto* sheet = go->AddComponent<AnimateTiledTexture>();
  sheet->_columns = 4;
  sheet->_rows = 2;
  sheet->_playOnce = true;
  sheet->_enableEvents = true;
  sheet->_disableUponCompletion = true;
  sheet->_newMaterialInstance = true;
  go->SetActive(true);
  // Its own copy, showing one tile.
  auto copy = renderer->sharedMaterial();
  ASSERT_NE(copy, material);
  // One tile of the sheet: a quarter of the width, half of the height.
  EXPECT_EQ(copy->GetTextureScale("_MainTex"), Vector2(0.25f, 0.5f));
  std::vector<std::string> order;
  int calls = 0;
  sheet->RegisterCallback([&] { order.push_back("done"); ++calls; });
  std::vector<std::pair<int, int>> tiles;
  // Notes a tile only when it differs from the last one noted, so the several frames spent on one
  // tile count once, while a skipped or repeated tile would still show in the list.
  auto seen = [&] {
    auto tile = TileOf(*copy, 4, 2);
    if (tiles.empty() || tiles.back() != tile) tiles.push_back(tile);
  };
  // Sampled before any step, so that the tile shown on activation is part of the order.
  seen();
  // Ends with the callback; the bound of 120 frames, 2.4 s, stops the loop should it never come.
  // The tile is sampled once more after the final step, so a jump back to the start on completion
  // would be noticed.
  for (int frame = 0; frame < 120 && calls == 0; ++frame) {
    Step(1, 0.02f);
    seen();
  }
  const std::vector<std::pair<int, int>> reading = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}};
  EXPECT_EQ(tiles, reading);
  EXPECT_EQ(calls, 1);
  // Completion switches off the renderer, not the component or its object, so Play can still be
  // called below.
  EXPECT_FALSE(renderer->enabled());
  EXPECT_FALSE(sheet->_isPlaying);
  Step(30, 0.02f);
  EXPECT_EQ(calls, 1) << "played once";
  // Play starts again from the top-left tile.
  sheet->Play();
  EXPECT_TRUE(renderer->enabled());
  // No step since Play, so the first tile has to be set by the call itself.
  EXPECT_EQ(TileOf(*copy, 4, 2), std::make_pair(0, 0));
  // The copy is the component's own: it goes with the component.
  engine::Destroy(sheet);
  // Destruction takes effect with the next step. The test's own pointer keeps the copy's memory
  // valid, so IsAlive can still be asked afterwards.
  Step();
  EXPECT_FALSE(copy->IsAlive());
  EXPECT_TRUE(material->IsAlive());
}

TEST_F(DisplayHelpersTest, CallbacksNeedEventsAndALoopingSheetWrapsToTheTop) {
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  engine::MeshRenderer* renderer = Quad("Loop", Vector3(0, 0, 0), material);
  auto* go = renderer->gameObject();
  go->SetActive(false);
  auto* sheet = go->AddComponent<AnimateTiledTexture>();
  sheet->_columns = 2;
  sheet->_rows = 3;
  // The buffer is taken off the size of the window, and half of it is added to the offset to keep
  // the window centred in its tile.
  sheet->_buffer = Vector2(0.01f, 0.01f);
  go->SetActive(true);
  // With no copy the component writes straight into the shared material, which is why the test can
  // read scale and offset from there.
  EXPECT_EQ(renderer->sharedMaterial(), material) << "no copy asked";
  EXPECT_NEAR(material->GetTextureScale("_MainTex").x, 0.5f - 0.01f, 1e-6f);
  LogCapture log;
  // While events are off nothing is registered; the id 0 reports that, along with the log message.
  EXPECT_EQ(sheet->RegisterCallback([] {}), 0u);
  sheet->UnRegisterCallback(1);
  EXPECT_TRUE(log.Contains(
      "AnimateTiledTexture: You are attempting to register a callback but the events of this object are not enabled!"));
  EXPECT_TRUE(log.Contains(
      "AnimateTiledTexture: You are attempting to un-register a callback but the events of this object are not enabled!"));
  // Rows from the top, then round again; the buffer centres a smaller window in each tile.
  std::vector<float> ys;
  // Only a changed height is noted. The two columns of a row share one y, so a row gives a single
  // entry however many frames it lasts.
  for (int frame = 0; frame < 70; ++frame) {
    const float y = material->GetTextureOffset("_MainTex").y;
    if (ys.empty() || std::abs(ys.back() - y) > 1e-4f) ys.push_back(y);
    Step(1, 0.02f);
  }
  // Fatal, because the checks below index the first four entries.
  ASSERT_GE(ys.size(), 4u);
  // The top one of three rows starts at 2/3, plus half the buffer, 0.005.
  EXPECT_NEAR(ys[0], 2.f / 3.f + 0.005f, 1e-4f);
  EXPECT_NEAR(ys[1], 1.f / 3.f + 0.005f, 1e-4f);
  EXPECT_NEAR(ys[2], 0.005f, 1e-4f);
  // After the bottom row comes the top one again, so the sheet has wrapped round.
  EXPECT_NEAR(ys[3], ys[0], 1e-4f);
  EXPECT_TRUE(sheet->_isPlaying);
}

TEST_F(DisplayHelpersTest, SheetTilesMatchGolden) {
  auto* camGo = GameObject::Create("Main Camera");
  camGo->tag = "MainCamera";
  camGo->transform()->set_position(Vector3(0, 0, -10));
  auto* camera = camGo->AddComponent<engine::Camera>();
  // Without perspective the three quads, all 2 units wide, come out at the same size.
  camera->orthographic = true;
  camera->orthographicSize = 2.f;
  camera->clearFlags = engine::CameraClearFlags::SolidColor;
  camera->backgroundColor = engine::Color(0.1f, 0.1f, 0.15f, 1.f);
  auto sheet = Sheet();
  // Left: the whole sheet; middle: the first tile a player shows; right: a tile of the bottom row.
  auto whole = std::make_shared<engine::Material>("Unlit/Texture");
  whole->set_mainTexture(sheet);
  Quad("Whole", Vector3(-2.5f, 0, 0), whole);
  // Each quad has its own material although the texture is shared: a player that makes no copy
  // writes its tile into the material it finds, and a common one would put all three quads on the
  // same tile.
  auto first = std::make_shared<engine::Material>("Unlit/Texture");
  first->set_mainTexture(sheet);
  auto* playing = Quad("First", Vector3(0, 0, 0), first)->gameObject();
  playing->SetActive(false);
  auto* player = playing->AddComponent<AnimateTiledTexture>();
  player->_columns = 4;
  player->_rows = 2;
  playing->SetActive(true);
  auto later = std::make_shared<engine::Material>("Unlit/Texture");
  later->set_mainTexture(sheet);
  auto* stillGo = Quad("Later", Vector3(2.5f, 0, 0), later)->gameObject();
  stillGo->SetActive(false);
  auto* still = stillGo->AddComponent<AnimateTiledTexture>();
  still->_columns = 4;
  still->_rows = 2;
  // Nothing advances this sheet, so the index chosen below stays put whatever the frame time.
  still->_playOnEnable = false;
  stillGo->SetActive(true);
  still->_index = 2;
  // Writes the offset for the index just set into the material, without waiting for playback.
  still->ApplyOffset();
  // A single frame, so the playing sheet is still on its first tile when the picture is taken.
  Step();
  engine::testing::ExpectGolden("tests/toolkit/golden", "tiled_texture", *engine::SceneRenderer::screen());
}

TEST_F(DisplayHelpersTest, CameraFacingTurnsTheObjectToTheCameraFromLua) {
  // Placed before any camera exists: it takes the main camera once there is one.
  auto* board = GameObject::Create("Board");
  board->transform()->set_position(Vector3(1, 0, 2));
  auto* facing = board->AddComponent<CameraFacing>();
  // With no camera to find, the component has to get through a frame and leave its reference
  // empty.
  Step();
  EXPECT_FALSE(facing->referenceCamera);
  auto* camGo = GameObject::Create("Main Camera");
  // The tag is what makes this the main camera that the component picks up in the next step.
  camGo->tag = "MainCamera";
  camGo->AddComponent<engine::Camera>();
  camGo->transform()->set_position(Vector3(3, 4, -5));
  // Turned about all three axes, so that a lost roll or a swapped axis would show in the checks.
  camGo->transform()->set_localEulerAngles(Vector3(20, -30, 10));
  Step();
  EXPECT_EQ(facing->referenceCamera.get(), camGo->GetComponent<engine::Camera>());
  const engine::Quaternion cam = camGo->transform()->rotation();
  auto near = [](Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-4f; };
  // The expected direction comes from the camera's rotation alone. The board faces against the
  // view direction, parallel to the screen, and not towards the camera's position.
  EXPECT_TRUE(near(board->transform()->forward(), cam * Vector3::back));
  EXPECT_TRUE(near(board->transform()->up(), cam * Vector3::up));
  // 0 to 5 are the six directions; 6 lies past them and falls back to up.
  for (int a = 0; a <= 6; ++a) {
    const Vector3 v = CameraFacing::GetAxis(static_cast<CameraFacing::Axis>(a));
    const Vector3 expected[7] = {Vector3::up,      Vector3::down, Vector3::left, Vector3::right,
                                 Vector3::forward, Vector3::back, Vector3::up};
    EXPECT_EQ(v, expected[a]) << a;
  }
  RegisterToolkitUiImageBindings();
  engine::lua::State lua;
  auto r = lua.DoString(R"lua(
    local facing = host.engine.GameObject.Find("Board"):GetComponent("CameraFacing")
    facing.reverseFace = true
    facing.axis = host.CameraFacing.Axis.right
    Right = host.CameraFacing.GetAxis(host.CameraFacing.Axis.right).x
  )lua", "facing");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  // The script only sets fields; the board is turned during the frame that follows.
  Step();
  EXPECT_EQ(lua.Get<float>("Right").value_or(0), 1.f);
  EXPECT_TRUE(near(board->transform()->forward(), cam * Vector3::forward));
  // The chosen axis decides which of the camera's directions the board's up follows, while
  // reverseFace above turns its front to the view direction.
  EXPECT_TRUE(near(board->transform()->up(), cam * Vector3::right));
}

TEST_F(DisplayHelpersTest, AScriptPlaysASheetAndHearsItEnd) {
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  auto* go = Quad("Scripted", Vector3(0, 0, 0), material)->gameObject();
  go->SetActive(false);
  auto* sheet = go->AddComponent<AnimateTiledTexture>();
  // Events must be on before the script registers its callbacks, or they would be refused.
  sheet->_enableEvents = true;
  // Playback waits for the script, which sets the grid and the speed first and then calls Play.
  sheet->_playOnEnable = false;
  go->SetActive(true);
  auto* canvasGo = GameObject::Create("Canvas");
  canvasGo->AddComponent<engine::ui::Canvas>();
  ui_support::PlaceAt<ExtendImage>(canvasGo, "Icon", Rect(0, 0, 40, 40));
  RegisterToolkitUiImageBindings();
  engine::lua::State lua;
  // Two callbacks are registered and the second is removed by its id. It would add 100, so a
  // removal that failed would show plainly in Ended.
  auto r = lua.DoString(R"lua(
    local sheet = host.engine.GameObject.Find("Scripted"):GetComponent("AnimateTiledTexture")
    sheet._columns = 2
    sheet._rows = 1
    sheet._playOnce = true
    sheet._framesPerSecond = 20
    Ended = 0
    local id = sheet:RegisterCallback(function() Ended = Ended + 1 end)
    local gone = sheet:RegisterCallback(function() Ended = Ended + 100 end)
    sheet:UnRegisterCallback(gone)
    sheet:Play()
    local icon = host.engine.GameObject.Find("Icon"):GetComponent("ExtendImage")
    icon.extend = {x = 8, y = 4}
    Extend = icon.extend.x + icon.extend.y
  )lua", "sheet");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_EQ(lua.Get<float>("Extend").value_or(0), 12.f);
  // Two tiles at 20 frames per second take about 0.1 s; the bound of 60 frames, 1.2 s, only ends
  // the loop if the callback never comes.
  for (int frame = 0; frame < 60 && lua.Get<int>("Ended").value_or(0) == 0; ++frame) Step(1, 0.02f);
  EXPECT_EQ(lua.Get<int>("Ended").value_or(0), 1);
}

}  // namespace display_helpers_test
