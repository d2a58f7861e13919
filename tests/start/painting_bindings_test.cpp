// The Lua bindings of the painting engine: a table of every script-facing
// (class, member) row, painting from Lua end to end (a front made from Lua,
// strokes, undo, a PNG saved and read back), the drawing board's two
// DrawPoint forms, and bad calls that fail as Lua errors or logged nils.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "painting/DrawingBoard.h"
#include "painting/Texture2DIO.h"
#include "painting/TexturePainterManager.h"
#include "shell/lua/LuaHostBindings.h"
#include "shell/lua/QualaManagerMain.h"
#include "tests/start/start_test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;
using engine::lua::BindingRow;
using engine::testing::LogCapture;
using SkeletonPainter::TexturePainterManager;

// Each row pairs the path a script writes after "host." with one member name, and "new" stands for
// a constructor. The names must match the bound ones letter for letter, odd spellings such as
// TextureWith and TextureHeigth included. RecordingMaxNum and recordingMaxNum are separate rows
// because scripts use both: the end-to-end test below writes the first and reads the second. A
// member that scripts begin to use needs its own row here, since the table test looks at nothing
// else.
const std::vector<BindingRow> kScriptFacing = {
    // ---- the painting front
    {"SkeletonPainter.TexturePainterManager", "InitPainterType"},
    {"SkeletonPainter.TexturePainterManager", "ClickDraw"},
    {"SkeletonPainter.TexturePainterManager", "Drawing"},
    {"SkeletonPainter.TexturePainterManager", "EndDraw"},
    {"SkeletonPainter.TexturePainterManager", "ClearCanvas"},
    {"SkeletonPainter.TexturePainterManager", "PushRecording"},
    {"SkeletonPainter.TexturePainterManager", "PopUndoRecording"},
    {"SkeletonPainter.TexturePainterManager", "PopRedoRecording"},
    {"SkeletonPainter.TexturePainterManager", "SetRtFromTex"},
    {"SkeletonPainter.TexturePainterManager", "SaveDrawing"},
    {"SkeletonPainter.TexturePainterManager", "LoadDrawing"},
    {"SkeletonPainter.TexturePainterManager", "LayerName"},
    {"SkeletonPainter.TexturePainterManager", "SortingLayerName"},
    {"SkeletonPainter.TexturePainterManager", "SortingOrder"},
    {"SkeletonPainter.TexturePainterManager", "CanvasSize"},
    {"SkeletonPainter.TexturePainterManager", "CanvasColor"},
    {"SkeletonPainter.TexturePainterManager", "CullMode"},
    {"SkeletonPainter.TexturePainterManager", "Rt"},
    {"SkeletonPainter.TexturePainterManager", "CanvasMat"},
    {"SkeletonPainter.TexturePainterManager", "PMRt"},
    {"SkeletonPainter.TexturePainterManager", "PenColors"},
    {"SkeletonPainter.TexturePainterManager", "PenTextures"},
    {"SkeletonPainter.TexturePainterManager", "MaskTex"},
    {"SkeletonPainter.TexturePainterManager", "SourceTex"},
    {"SkeletonPainter.TexturePainterManager", "DrawParticle"},
    {"SkeletonPainter.TexturePainterManager", "BrushScale"},
    {"SkeletonPainter.TexturePainterManager", "DrawLerpDamp"},
    {"SkeletonPainter.TexturePainterManager", "ChangeRate"},
    {"SkeletonPainter.TexturePainterManager", "Discrete"},
    {"SkeletonPainter.TexturePainterManager", "IsAutoInit"},
    {"SkeletonPainter.TexturePainterManager", "PType"},
    {"SkeletonPainter.TexturePainterManager", "RecordingMaxNum"},
    {"SkeletonPainter.TexturePainterManager", "recordingMaxNum"},
    {"SkeletonPainter.TexturePainterManager", "Painter"},
    {"SkeletonPainter.TexturePainterManager", "gameObject"},
    {"SkeletonPainter.TexturePainterManager.PaintTypes", "None"},
    {"SkeletonPainter.TexturePainterManager.PaintTypes", "Line"},
    {"SkeletonPainter.TexturePainterManager.PaintTypes", "Bucket"},
    {"SkeletonPainter.TexturePainterManager.PaintTypes", "DottedImageLine"},
    // ---- the painters
    {"SkeletonPainter.TexturePainter", "SelfComponent"},
    {"SkeletonPainter.TexturePainter", "SortingLayerName"},
    {"SkeletonPainter.TexturePainter", "SortingOrder"},
    {"SkeletonPainter.TexturePainter", "CanvasSize"},
    {"SkeletonPainter.TexturePainter", "CanvasColor"},
    {"SkeletonPainter.TexturePainter", "PaintShader"},
    {"SkeletonPainter.TexturePainter", "CanvasShader"},
    {"SkeletonPainter.TexturePainter", "CullMode"},
    {"SkeletonPainter.TexturePainter", "Rt"},
    {"SkeletonPainter.TexturePainter", "CanvasMat"},
    {"SkeletonPainter.TexturePainter", "PenColors"},
    {"SkeletonPainter.TexturePainter", "PenTexs"},
    {"SkeletonPainter.TexturePainter", "MaskTex"},
    {"SkeletonPainter.TexturePainter", "SourceTex"},
    {"SkeletonPainter.TexturePainter", "BrushScale"},
    {"SkeletonPainter.TexturePainter", "DrawLerpDamp"},
    {"SkeletonPainter.TexturePainter", "ChangeRate"},
    {"SkeletonPainter.TexturePainter", "Discrete"},
    {"SkeletonPainter.TexturePainter", "DrawParticle"},
    {"SkeletonPainter.TexturePainter", "PMRt"},
    {"SkeletonPainter.TexturePainter", "ParticleSetting"},
    {"SkeletonPainter.TexturePainter", "IsAutoInit"},
    {"SkeletonPainter.TexturePainter", "Init"},
    {"SkeletonPainter.TexturePainter", "ClickDraw"},
    {"SkeletonPainter.TexturePainter", "Drawing"},
    {"SkeletonPainter.TexturePainter", "EndDraw"},
    {"SkeletonPainter.TexturePainter", "ClearCanvas"},
    {"SkeletonPainter.GlowLinePainter", "BrushScale"},
    {"SkeletonPainter.SimpleColorLinePainter", "SetCurColor"},
    {"SkeletonPainter.SimpleColorSprayPainter", "SetCurColor"},
    {"SkeletonPainter.SimpleColorGlowLinePainter", "SetCurColor"},
    {"SkeletonPainter.BucketPainter", "BucketColor"},
    {"SkeletonPainter.DottedImageLinePainter", "Drawing"},
    {"SkeletonPainter.SkelvaParticleSetting", "pLight"},
    {"SkeletonPainter.SkelvaParticleSetting", "pPhase"},
    {"SkeletonPainter.SkelvaParticleSetting", "pFrequency"},
    {"SkeletonPainter.CullMode", "Back"},
    // ---- texture files
    {"Texture2DIO", "LOW_ALPHA"},
    {"Texture2DIO", "SaveTexture"},
    {"Texture2DIO", "LoadTexture2DByIO"},
    {"Texture2DIO", "RenderTextureToTexture2D"},
    {"Texture2DIO", "RenderingTexture2D"},
    {"Texture2DIO", "ZoomTexture2D"},
    {"Texture2DIO", "ClipRenderTextureToTexture2D"},
    {"Texture2DIO", "ReadAllTexture2DPath"},
    {"Texture2DIO", "DeleteFile"},
    // ---- the drawing board
    {"KPDrawingboard", "IsCircleLimit"},
    {"KPDrawingboard", "CircleLimitRadius"},
    {"KPDrawingboard", "LimitRange"},
    {"KPDrawingboard", "Linegap"},
    {"KPDrawingboard", "TextureWith"},
    {"KPDrawingboard", "TextureHeigth"},
    {"KPDrawingboard", "PaintBrush"},
    {"KPDrawingboard", "FillTileNum"},
    {"KPDrawingboard", "IsSeamless"},
    {"KPDrawingboard", "PaintShader"},
    {"KPDrawingboard", "ClearColor"},
    {"KPDrawingboard", "SetPaintBrushShader"},
    {"KPDrawingboard", "DrawLine"},
    {"KPDrawingboard", "DrawPoint"},
    {"KPDrawingboard", "IsFinishDraw"},
    {"KPDrawingboard", "Clear"},
    // ---- the render classes they take
    {"engine.Texture", "width"},
    {"engine.Texture", "height"},
    {"engine.Texture", "filterMode"},
    {"engine.Texture2D", "new"},
    {"engine.Texture2D", "SetPixel"},
    {"engine.Texture2D", "GetPixel"},
    {"engine.Texture2D", "Apply"},
    {"engine.RenderTexture", "new"},
    {"engine.Material", "new"},
    {"engine.Material", "SetTexture"},
    {"engine.Shader", "Find"},
    {"engine.TextureFormat", "RGBA32"},
};

// Except for the table test, scripts here run in the environment owned by QualaManagerMain, so a
// global set by one Run is still there for the next Run or Fails in the same test.
class PaintingBindings : public start_test::StartTest {
 protected:
  // The base fixture comes first, and the bindings are registered before a test opens a Lua state,
  // because the scripts reach everything through the host table. The particle setting is written
  // for each test, so it is in place before the first painter is made.
  void SetUp() override {
    StartTest::SetUp();
    RegisterAllLuaBindings();
    WriteResource("SkelvaParticleSetting.asset", R"({"type": "SkelvaParticleSetting", "pLight": 1})");
  }
  // Looks the state up on every call and keeps no reference of its own; the environment stays
  // owned by the manager.
  engine::lua::State& State() { return QualaManagerMain::Instance()->GetLuaEnv()->state(); }
  // A failed Lua assert arrives here as an error result and its message becomes the test's failure
  // text. ASSERT_TRUE leaves only this helper, so the calling test still goes on to its next line
  // after a failed script.
  void Run(const std::string& script) {
    auto result = State().DoString(script);
    ASSERT_TRUE(result.ok()) << result.error().message;
  }
  // Runs a script that is expected to fail and hands back its error message. A script that
  // succeeds gives "<no error>" instead, so the caller's search for the expected text fails and
  // prints that.
  std::string Fails(const std::string& script) {
    auto result = State().DoString(script);
    return result.ok() ? std::string("<no error>") : result.error().message;
  }

  // A main camera showing 32 x 32 screen pixels 1:1 on a canvas at the origin.
  void CanvasCamera() {
    // The square resolution makes the view as wide as it is high, which lets one size below serve
    // both axes.
    engine::Screen::SetResolution(32, 32);
    auto* go = engine::GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    // Ten units in front of the canvas plane at z = 0, which is why the scripts pass z = 10 with
    // every pointer position.
    go->transform()->set_position({0, 0, -10});
    auto* cam = go->AddComponent<engine::Camera>();
    cam->orthographic = true;
    // The orthographic size is half the view's height: 32 / 200 = 0.16, so the view is 0.32 units
    // high for 32 pixels, or 0.01 units a pixel. Changing the resolution alone would break the 1:1
    // match that the pixel checks rely on.
    cam->orthographicSize = 32.f / 200.f;
  }
};

// Works on a fresh state instead of the container's, so globals left by other scripts cannot make
// a row look bound.
TEST_F(PaintingBindings, EveryScriptFacingMemberIsReachableAndRefusesAWrongCallByName) {
  engine::lua::State lua;
  // ADD_FAILURE does not stop the test, so one run reports every missing row, and the refusal
  // check after it still runs.
  for (const auto& row : engine::lua::MissingBindings(lua, kScriptFacing)) ADD_FAILURE() << engine::lua::Describe(row);
  for (const auto& problem : engine::lua::UncleanRefusals(lua, kScriptFacing)) ADD_FAILURE() << problem;
}

// The script does the painting and checks what Lua can see; the C++ part then compares whole pixel
// buffers, which would be slow and clumsy from Lua. Both halves work on the same object, found
// again by its name.
TEST_F(PaintingBindings, PaintsFromLuaEndToEnd) {
  CanvasCamera();
  // The test does not create the album folder, so saving has to. The script later expects exactly
  // one picture listed there, so nothing else may be written to it.
  const std::string url = (temp / "album" / "page.png").string();
  // Set before the script runs because the script reads it as a global. The greedy match "(.*)/"
  // cuts it at the last slash, leaving the album folder, and the listing must return this very
  // string.
  State().SetGlobal("Url", url);
  // The settings are made while Painter is still nil, so the checks on BrushScale and PenTexs show
  // that they are handed to the painter when PType creates it. Three pushes take a blank canvas,
  // the first stroke and the second, giving undo counts 0, 1 and 2; one undo leaves 1 to undo and
  // 1 to redo. Pixel (16, 16) is where the strokes cross, so red there means the second is gone.
  // Pixel (16, 26) lies on the second stroke alone, well clear of the 4-pixel brush along row 16,
  // and must be white again.
  Run(R"(
    local PT = host.SkeletonPainter.TexturePainterManager.PaintTypes
    local front = host.engine.GameObject.Create("Picture"):AddComponent("TexturePainterManager")
    front.CanvasSize = {x = 32, y = 32}
    local brush = host.engine.Texture2D.new(4, 4, host.engine.TextureFormat.RGBA32, false)
    for y = 0, 3 do for x = 0, 3 do brush:SetPixel(x, y, {r = 1, g = 1, b = 1, a = 1}) end end
    brush:Apply()
    front.PenTextures = {brush}
    front.PenColors = {{r = 1, g = 0, b = 0, a = 1}}
    front.BrushScale = 1
    front.DrawLerpDamp = 0.25
    front.RecordingMaxNum = 5
    assert(front.Painter == nil)
    front.PType = PT.Line
    local painter = front.Painter
    assert(painter ~= nil and front.PType == PT.Line)
    assert(front:InitPainterType(PT.Line) == painter, "the same type keeps the painter")
    assert(painter.BrushScale == 1 and painter.PenTexs[1] == brush)
    assert(front.recordingMaxNum == 5)

    local function stroke(points)
      for _, p in ipairs(points) do front:Drawing({x = p[1], y = 32 - p[2], z = 10}) end
      front:EndDraw()
    end
    local undo, redo = front:PushRecording(true)
    assert(undo == 0 and redo == 0)
    stroke({{4, 16}, {28, 16}, {29, 16}})                -- kept
    undo, redo = front:PushRecording(false)
    assert(undo == 1 and redo == 0)
    front.PType = PT.SCLine                               -- a brush change keeps the picture
    front.Painter:SetCurColor()
    stroke({{16, 4}, {16, 28}, {16, 29}})                -- undone below
    undo, redo = front:PushRecording(false)
    assert(undo == 2)
    local isEmpty, u, r = front:PopUndoRecording()
    assert(isEmpty == false and u == 1 and r == 1, string.format("%s %d %d", tostring(isEmpty), u, r))
    assert(front:SaveDrawing(Url))
    local saved = host.Texture2DIO.LoadTexture2DByIO(Url)
    assert(saved.width == 32 and saved.height == 32 and saved.name == "page")
    local listed = host.Texture2DIO.ReadAllTexture2DPath(Url:match("(.*)/"))
    assert(#listed == 1 and listed[1] == Url)
    -- read back: the kept stroke is red, the undone one is gone
    local c = saved:GetPixel(16, 16)
    assert(c.r == 1 and c.g == 0 and c.b == 0, "kept stroke")
    local v = saved:GetPixel(16, 32 - 6)
    assert(v.r == 1 and v.g == 1 and v.b == 1, "undone stroke")
    front:ClearCanvas()
    assert(front:LoadDrawing(Url))
  )");
  auto* go = engine::GameObject::Find("Picture");
  ASSERT_NE(go, nullptr);
  auto* front = go->GetComponent<TexturePainterManager>();
  ASSERT_NE(front, nullptr);
  // Undo moves back through the snapshots without dropping any: the undone one is kept for a redo,
  // so all three pushes still count.
  ASSERT_EQ(front->recording().count(), 3);
  auto file = Texture2DIO::LoadTexture2DByIO(url);
  ASSERT_TRUE(file);
  // Node 0 is the blank canvas and node 1 the snapshot pushed after the first stroke, which is the
  // one the undo returned to before the save.
  const auto& kept = *front->recording().nodes()[1].Main;
  // This form of std::equal takes its length from the first range alone, so the snapshot must hold
  // at least as many pixels as the file; both are 32 x 32.
  EXPECT_TRUE(std::equal(file->pixelData().begin(), file->pixelData().end(), kept.pixelData().begin()))
      << "the file holds the canvas as it was after the first stroke";
  // The script cleared the canvas just before LoadDrawing, so a match can only come from the
  // loaded file and not from pixels left by the strokes.
  EXPECT_TRUE(std::equal(front->Rt()->pixelData().begin(), front->Rt()->pixelData().end(),
                         file->pixelData().begin()))
      << "loaded back into the canvas";
}

// DrawPoint takes either a screen position or a ray under one Lua name, and the argument's shape
// picks the form. The scene is laid out so that each hit can be worked out by hand.
TEST_F(PaintingBindings, TheDrawingBoardsTwoDrawPointForms) {
  // A 2 x 2 opaque white picture, encoded in memory so that the test needs no file of its own.
  const auto none = [] {
    auto t = std::make_shared<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32, false);
    t->SetPixels32(std::vector<Color32>(4, Color32{255, 255, 255, 255}));
    return t->EncodeToPNG();
  }();
  // Written before the board is added and activated, so the resource can already be found when the
  // board starts up.
  WriteResource("Textures/none_texture.png", std::string(none.begin(), none.end()));
  // A perspective camera at the origin whose view a 10 x 10 quad at z = 10 fills.
  engine::Screen::SetResolution(100, 100);
  auto* camGo = engine::GameObject::Create("camera");
  camGo->tag = "MainCamera";
  // Half the view's height at distance 10 is 10 * 0.5 = 5, exactly the quad's edge. With 100 x 100
  // pixels each pixel spans 0.1 units there, and screen point (50, 50) meets the quad at its
  // centre.
  camGo->AddComponent<engine::Camera>()->fieldOfView = 2.f * std::atan(0.5f) * engine::Mathf::Rad2Deg;
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices({{-5.f, -5.f, 10.f}, {5.f, -5.f, 10.f}, {5.f, 5.f, 10.f}, {-5.f, 5.f, 10.f}});
  // The texture coordinates run from 0 to 1 across the quad, so a hit at x = -2 gives u = (-2 + 5)
  // / 10 = 0.3. The tile counts in the script rest on this mapping.
  mesh->set_uv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // Both triangles run clockwise as the camera sees them, so they face it. Reversing the order
  // would turn the quad's front away from the camera and the rays.
  mesh->set_triangles({0, 2, 1, 0, 3, 2});
  auto* go = engine::GameObject::Create("Board");
  // Held inactive while the renderer, material and collider are put on, so that the board finds
  // them all when SetActive(true) wakes it. Adding the board to an active object would start it at
  // once.
  go->SetActive(false);
  go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(
      std::make_shared<engine::Material>(std::string("Unlit/Texture")));
  go->AddComponent<engine::MeshCollider>()->set_sharedMesh(mesh);
  go->AddComponent<KPDrawingboard>();
  go->SetActive(true);
  // Gives the board a frame to finish starting before the script draws on it.
  Step();

  // The three hits fall at (0.5, 0.5), (0.3, 0.5) and (0.7, 0.7), in three different tiles of the
  // 10 x 10 grid. That is 3 of 100, so 0.025 is reached and 0.035 is not. Clear empties the count
  // before the line is drawn. The loop then finds the number of marked tiles: taking off 0.005
  // puts each limit halfway between two counts, so k = 7 asks for 0.065, which seven tiles meet
  // and six do not.
  Run(R"(
    local board = host.engine.GameObject.Find("Board"):GetComponent("KPDrawingboard")
    local red, one = {r = 1, g = 0, b = 0, a = 1}, {x = 1, y = 1}
    assert(board.Linegap == 8 and board.FillTileNum == 10)
    assert(board:DrawPoint({x = 50, y = 50, z = 0}, red, one), "a screen point")
    assert(board:DrawPoint(host.engine.Ray.New({x = -2, y = 0, z = 0}, {x = 0, y = 0, z = 1}), red, one), "a ray")
    assert(board:DrawPoint({origin = {x = 2, y = 2, z = 0}, direction = {x = 0, y = 0, z = 5}}, red, one),
           "a plain ray table")
    assert(not board:DrawPoint(host.engine.Ray.New({x = 20, y = 0, z = 0}, {x = 0, y = 0, z = 1}), red, one),
           "a ray that misses")
    assert(board:IsFinishDraw(0.025) and not board:IsFinishDraw(0.035), "three tiles")
    board:Clear()
    assert(not board:IsFinishDraw(0.01))
    board:DrawLine({x = 10, y = 50, z = 0}, {x = 90, y = 50, z = 0}, red, one)
    local tiles = 0
    for k = 1, 100 do if board:IsFinishDraw(k / 100 - 0.005) then tiles = k end end
    assert(tiles >= 6 and tiles <= 8, "the line's points mark the tiles of one row: " .. tiles)
  )");
  // A string is neither a position nor a ray, so no form accepts it and the call must end as a Lua
  // error.
  const std::string error = Fails(R"(
    local board = host.engine.GameObject.Find("Board"):GetComponent("KPDrawingboard")
    board:DrawPoint("centre", {r = 1, g = 0, b = 0, a = 1}, {x = 1, y = 1})
  )");
  EXPECT_NE(error.find("no overload fits"), std::string::npos) << error;
}

// Two kinds of failure are told apart: calls that log and return nil or false, which let the
// script go on, and the raw file utility, which raises an error in the script.
TEST_F(PaintingBindings, BadCallsFromLuaFailCleanly) {
  CanvasCamera();
  // Made before the script runs, since the messages checked below are logged while it runs.
  LogCapture log;
  // No PenTextures are set, so the stroke has nothing to paint with and must only log. /dev/null
  // is not a folder, so nothing can be created beneath it, whatever rights the test runs with. For
  // the brush scale the front keeps the -1 it was given, while the painter works with 0.01.
  Run(R"(
    assert(host.engine.Shader.Find("Painter/No Such Shader") == nil)
    assert(host.Texture2DIO.LoadTexture2DByIO("/nowhere/at/all.png") == nil)
    local front = host.engine.GameObject.Create("Picture"):AddComponent("TexturePainterManager")
    front.CanvasSize = {x = 32, y = 32}
    front.PType = host.SkeletonPainter.TexturePainterManager.PaintTypes.Line
    front:Drawing({x = 4, y = 4, z = 10}); front:Drawing({x = 20, y = 20, z = 10}); front:EndDraw()
    assert(not front:LoadDrawing("/nowhere/at/all.png"))
    assert(not front:SaveDrawing("/dev/null/x/page.png"))
    front.BrushScale = -1
    assert(front.BrushScale == -1 and math.abs(front.Painter.BrushScale - 0.01) < 1e-6)
  )");
  EXPECT_TRUE(log.Contains("Shader.Find: no shader is named \"Painter/No Such Shader\""));
  // Comes from the stroke drawn without a pen texture.
  EXPECT_TRUE(log.Contains("no brush texture 0"));
  EXPECT_TRUE(log.Contains("the drawing is not saved"));
  EXPECT_TRUE(log.Contains("brush scale -1 is not above 0"));
  // A save that cannot be made from the raw utility raises a Lua error (the caller decides).
  const std::string error = Fails(R"(
    host.Texture2DIO.SaveTexture(host.engine.Texture2D.new(2, 2), "/dev/null/x/page.png")
  )");
  // The message names the folder that could not be made, not the picture file.
  EXPECT_NE(error.find("Create /dev/null/x fail!!"), std::string::npos) << error;
}

}  // namespace
