// The drawing board: stamps where a ray meets its mesh (by the hit's texture
// coordinates, kept inside the central range or the circle), the wrapped
// stamps of the seamless form, lines, the tile coverage and its clamping,
// clearing, and set-ups that cannot draw. A 10 x 10 quad at z = 10 faces
// the origin; its texture coordinates run 0..1 over x and y in -5..5.
#include "painting/DrawingBoard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"

namespace drawing_board_test {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::Ray;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector3;
using engine::testing::LogCapture;

constexpr Color32 kClear{255, 255, 255, 0};  // the default clear colour
constexpr Color32 kRed{255, 0, 0, 255};

// Opens the protected steps and the state to the tests.
class Board : public KPDrawingboard {
 public:
  using KPDrawingboard::ClearTexture;
  using KPDrawingboard::RenderToTexture;
  engine::RenderTexture* board() const { return mRenderTexture.get(); }
  const std::vector<bool>& tiles() const { return mFillSign; }
  int count() const { return mCurFillCount; }
  Vector2 tileSize() const { return mTileLocationSize; }
  engine::Material* brushMaterial() const { return mPaintMat.get(); }

  std::set<int> PaintedTiles() const {
    std::set<int> out;
    for (std::size_t i = 0; i < mFillSign.size(); ++i)
      if (mFillSign[i]) out.insert(static_cast<int>(i));
    return out;
  }
  // (column, row from the top) of the board.
  Color32 Pixel(int x, int y) const { return mRenderTexture->row(y)[x]; }
  // Pixels that differ from `background`, as (column, row from the top).
  std::set<std::pair<int, int>> Changed(Color32 background = kClear) const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < mRenderTexture->height(); ++y)
      for (int x = 0; x < mRenderTexture->width(); ++x)
        if (Pixel(x, y) != background) out.insert({x, y});
    return out;
  }
};

// The pixels of the rectangle [x0, x1] x [y0, y1] (inclusive, rows from the top).
std::set<std::pair<int, int>> Block(int x0, int x1, int y0, int y1) {
  std::set<std::pair<int, int>> out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
  return out;
}
std::set<std::pair<int, int>> Union(std::initializer_list<std::set<std::pair<int, int>>> parts) {
  std::set<std::pair<int, int>> out;
  for (auto& p : parts) out.insert(p.begin(), p.end());
  return out;
}

std::shared_ptr<Texture2D> Plain(int w, int h, Color32 c) {
  auto t = std::make_shared<Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
  t->SetPixels32(std::vector<Color32>(static_cast<std::size_t>(w) * h, c));
  return t;
}

std::shared_ptr<engine::Mesh> Quad(Vector2 uvMin = {0.f, 0.f}, Vector2 uvMax = {1.f, 1.f}) {
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices({{-5.f, -5.f, 10.f}, {5.f, -5.f, 10.f}, {5.f, 5.f, 10.f}, {-5.f, 5.f, 10.f}});
  mesh->set_uv({{uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMin.x, uvMax.y}});
  mesh->set_triangles({0, 2, 1, 0, 3, 2});  // clockwise as seen from the origin
  return mesh;
}

// A ray from the origin's plane straight at the quad point of texture coordinate (u, v).
Ray At(float u, float v) { return Ray(Vector3(u * 10.f - 5.f, v * 10.f - 5.f, 0.f), Vector3::forward); }

class DrawingBoard : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterDrawingBoardTypes();
    WriteNoneTexture();
  }

  void WriteNoneTexture() {
    const auto png = Plain(2, 2, Color32{255, 255, 255, 255})->EncodeToPNG();
    WriteResource("Textures/none_texture.png", std::string(png.begin(), png.end()));
  }

  // A board of w x h pixels on a quad object; setup runs before it wakes.
  Board* MakeBoard(int w, int h, const std::function<void(Board&)>& setup = {}, bool withRenderer = true) {
    GameObject* go = GameObject::Create("board");
    go->SetActive(false);
    if (withRenderer) {
      auto* renderer = go->AddComponent<engine::MeshRenderer>();
      renderer->set_sharedMaterial(std::make_shared<engine::Material>(std::string("Unlit/Texture")));
    }
    go->AddComponent<engine::MeshCollider>()->set_sharedMesh(Quad());
    Board* b = go->AddComponent<Board>();
    b->TextureWith = w;
    b->TextureHeigth = h;
    if (setup) setup(*b);
    go->SetActive(true);
    Step();  // the first frame clears the board
    return b;
  }

  // A perspective main camera at the origin whose view the quad exactly fills.
  engine::Camera* MakeCamera(int screen = 100) {
    engine::Screen::SetResolution(screen, screen);
    GameObject* go = GameObject::Create("camera");
    go->tag = "MainCamera";
    auto* cam = go->AddComponent<engine::Camera>();
    cam->fieldOfView = 2.f * std::atan(0.5f) * engine::Mathf::Rad2Deg;
    return cam;
  }
};

// ---------------------------------------------------------------- creation

TEST_F(DrawingBoard, CreationMakesTheBoardAndTheFirstFrameClearsIt) {
  Board* b = MakeBoard(16, 16);
  ASSERT_TRUE(b->board());
  EXPECT_EQ(b->board()->width(), 16);
  EXPECT_EQ(b->board()->height(), 16);
  EXPECT_EQ(b->board()->depth(), 16);
  EXPECT_EQ(b->board()->format(), engine::RenderTextureFormat::ARGB32);
  // Shown on the object's own material.
  auto* renderer = b->gameObject()->GetComponent<engine::Renderer>();
  EXPECT_EQ(renderer->sharedMaterial()->mainTexture().get(), b->board());
  // The none texture is the brush; the brush material uses the paint shader.
  ASSERT_TRUE(b->PaintBrush);
  EXPECT_EQ(b->PaintBrush->width(), 2);
  ASSERT_TRUE(b->brushMaterial());
  EXPECT_EQ(b->brushMaterial()->shader(), "KPShader/Draw Texture");
  // 10 x 10 tiles, none painted; every pixel transparent white.
  EXPECT_EQ(b->tiles().size(), 100u);
  EXPECT_EQ(b->count(), 0);
  EXPECT_FLOAT_EQ(b->tileSize().x, 0.1f);
  EXPECT_FLOAT_EQ(b->tileSize().y, 0.1f);
  EXPECT_TRUE(b->Changed().empty());
}

TEST_F(DrawingBoard, FieldsFromADocumentAreReadBeforeTheBoardIsMade) {
  engine::RegisterRenderTypes();
  auto doc = engine::Document::Parse(R"({"objects": [{"name": "Board", "components": [
      {"type": "MeshRenderer"},
      {"type": "KPDrawingboard", "TextureWith": 24, "TextureHeigth": 20, "FillTileNum": 4,
       "ClearColor": [0, 0, 1, 1], "IsSeamless": true}]}]})",
                                     "test");
  ASSERT_TRUE(doc);
  auto roots = engine::BuildObjects(*doc, {});
  ASSERT_EQ(roots.size(), 1u);
  roots[0]->AddComponent<engine::MeshCollider>()->set_sharedMesh(Quad());
  Step();
  auto* b = roots[0]->GetComponent<KPDrawingboard>();
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->IsSeamless);
  auto shown = std::dynamic_pointer_cast<engine::RenderTexture>(
      roots[0]->GetComponent<engine::Renderer>()->sharedMaterial()->mainTexture());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width(), 24);
  EXPECT_EQ(shown->height(), 20);
  EXPECT_EQ(shown->row(0)[0], (Color32{0, 0, 255, 255}));
  // 4 x 4 tiles: one stamp covers a sixteenth.
  ASSERT_TRUE(b->DrawPoint(At(0.3f, 0.3f), Color::red, Vector2(1.f, 1.f)));
  EXPECT_TRUE(b->IsFinishDraw(1.f / 16.f));
  EXPECT_FALSE(b->IsFinishDraw(0.07f));
}

// ---------------------------------------------------------------- stamps

TEST_F(DrawingBoard, AStampLandsAtTheLimitedTextureCoordinateAndMarksItsTile) {
  struct Case {
    const char* what;
    std::function<void(Board&)> setup;
    Vector2 uv;  // where the ray hits
    std::set<std::pair<int, int>> pixels;
    int tile;
  };
  // 32 x 32 board, 2 x 2 brush: a stamp at pixel (x, y) covers columns
  // x-1..x and rows y-1..y (rounded to the pixels whose centres it covers).
  const std::vector<Case> cases = {
      {"inside the range: as hit", {}, {0.25f, 0.75f}, Block(7, 8, 7, 8), 72},
      {"below the range: u = v = 0.06 (margin 0.05 + 0.01)", {}, {0.02f, 0.03f}, Block(1, 2, 29, 30), 0},
      {"above the range: 0.94", {}, {0.99f, 0.97f}, Block(29, 30, 1, 2), 99},
      {"narrower range (0.5): 0.26 to 0.74", [](Board& b) { b.LimitRange = Vector2(0.5f, 0.5f); }, {0.1f, 0.9f},
       Block(7, 8, 7, 8), 72},
      {"circle: outside pulled in onto the radius", [](Board& b) {
         b.IsCircleLimit = true;
         b.CircleLimitRadius = 0.25f;
       }, {0.95f, 0.55f}, Block(23, 24, 14, 15), 57},  // (0.7485, 0.5276)
      {"circle: inside untouched", [](Board& b) {
         b.IsCircleLimit = true;
         b.CircleLimitRadius = 0.25f;
       }, {0.62f, 0.63f}, Block(19, 20, 11, 12), 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board* b = MakeBoard(32, 32, c.setup);
    LogCapture log;
    EXPECT_TRUE(b->DrawPoint(At(c.uv.x, c.uv.y), Color::red, Vector2(1.f, 1.f)));
    EXPECT_EQ(b->Changed(), c.pixels);
    EXPECT_EQ(b->Pixel(c.pixels.begin()->first, c.pixels.begin()->second), kRed);
    EXPECT_EQ(b->PaintedTiles(), std::set<int>{c.tile});
    EXPECT_EQ(b->count(), 1);
    EXPECT_TRUE(log.lines().empty());
    engine::DestroyImmediate(b->gameObject());
  }
}

TEST_F(DrawingBoard, WithTheValuesWhenCreatedACornerHitStampsAtPixel15_36_240_64) {
  Board* b = MakeBoard(256, 256);
  ASSERT_TRUE(b->DrawPoint(At(0.001f, 0.001f), Color::red, Vector2(1.f, 1.f)));
  // Centre (15.36, 240.64): the 2 x 2 brush spans 14.36..16.36 and 239.64..241.64.
  EXPECT_EQ(b->Changed(), Block(14, 15, 240, 241));
}

TEST_F(DrawingBoard, ScaleColourAndBrushShapeTheStamp) {
  // A 4 x 2 brush, its right half transparent, at half width and double height.
  auto brush = Plain(4, 2, Color32{255, 255, 255, 255});
  brush->set_filterMode(engine::FilterMode::Point);
  brush->SetPixel(2, 0, Color(1.f, 1.f, 1.f, 0.f));
  brush->SetPixel(3, 0, Color(1.f, 1.f, 1.f, 0.f));
  brush->SetPixel(2, 1, Color(1.f, 1.f, 1.f, 0.f));
  brush->SetPixel(3, 1, Color(1.f, 1.f, 1.f, 0.f));
  Board* b = MakeBoard(16, 16, [&](Board& board) { board.PaintBrush = brush; });
  ASSERT_TRUE(b->DrawPoint(At(0.5f, 0.5f), Color(0.f, 1.f, 0.f, 1.f), Vector2(0.5f, 2.f)));
  // Centre (8, 8), 2 x 4 pixels: the left column takes the opaque half.
  EXPECT_EQ(b->Changed(), Block(7, 7, 6, 9));
  EXPECT_EQ(b->Pixel(7, 6), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(b->Pixel(8, 6), kClear);
}

TEST_F(DrawingBoard, SeamlessStampsAcrossAnEdgeShowAtTheOppositeEdge) {
  auto brush = Plain(4, 4, Color32{255, 255, 255, 255});
  for (bool seamless : {false, true}) {
    SCOPED_TRACE(seamless ? "seamless" : "plain");
    Board* b = MakeBoard(16, 16, [&](Board& board) {
      board.PaintBrush = brush;
      board.IsSeamless = seamless;
    });
    // u 0.06 gives x 0.96: the 4-pixel brush spans -1.04..2.96, and 14.96..18.96 wrapped.
    ASSERT_TRUE(b->DrawPoint(At(0.02f, 0.55f), Color::red, Vector2(1.f, 1.f)));
    const auto left = Block(0, 2, 5, 8);
    EXPECT_EQ(b->Changed(), seamless ? Union({left, Block(15, 15, 5, 8)}) : left);
    EXPECT_EQ(b->PaintedTiles(), std::set<int>{50});  // one tile, however many stamps
    engine::DestroyImmediate(b->gameObject());
  }
}

TEST_F(DrawingBoard, SeamlessCornerStampWrapsBothWays) {
  Board* b = MakeBoard(16, 16, [&](Board& board) {
    board.PaintBrush = Plain(4, 4, Color32{255, 255, 255, 255});
    board.IsSeamless = true;
    board.LimitRange = Vector2(1.2f, 1.2f);  // margin -0.1: u and v may reach 0 and 1
  });
  // The mesh reports (0, 1) everywhere: the top-left pixel corner; each
  // board corner gets a quarter of the stamp.
  b->gameObject()->GetComponent<engine::MeshCollider>()->set_sharedMesh(Quad({0.f, 1.f}, {0.f, 1.f}));
  ASSERT_TRUE(b->DrawPoint(At(0.3f, 0.3f), Color::red, Vector2(1.f, 1.f)));
  EXPECT_EQ(b->Changed(), Union({Block(0, 1, 0, 1), Block(14, 15, 0, 1), Block(0, 1, 14, 15), Block(14, 15, 14, 15)}));
  EXPECT_EQ(b->PaintedTiles(), std::set<int>{90});
}

// ---------------------------------------------------------------- which hits count

TEST_F(DrawingBoard, OnlyHitsOnTheBoardsOwnMeshColliderDraw) {
  Board* b = MakeBoard(16, 16);
  // Another object's mesh in front of the board's left half, and a box on
  // the board object itself, off to the side of the quad.
  GameObject* other = GameObject::Create("other");
  other->transform()->set_position(Vector3(-5.f, 0.f, -5.f));
  other->AddComponent<engine::MeshCollider>()->set_sharedMesh(Quad());
  auto* box = b->gameObject()->AddComponent<engine::BoxCollider>();
  box->center = Vector3(20.f, 0.f, 10.f);

  LogCapture log;
  struct Case {
    const char* what;
    Ray ray;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"misses everything", Ray(Vector3(50.f, 50.f, 0.f), Vector3::forward), false},
      {"the box on the board object only", Ray(Vector3(20.f, 0.f, 0.f), Vector3::forward), false},
      {"pointing away from the board", Ray(Vector3(0.f, 0.f, 0.f), Vector3::back), false},
      {"through the other mesh onto the board", At(0.25f, 0.5f), true},
      {"the board alone", At(0.75f, 0.5f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = b->count();
    const auto pixelsBefore = b->Changed();
    EXPECT_EQ(b->DrawPoint(c.ray, Color::red, Vector2(1.f, 1.f)), c.drawn);
    EXPECT_EQ(b->count(), before + (c.drawn ? 1 : 0));
    if (!c.drawn) {
      EXPECT_EQ(b->Changed(), pixelsBefore);
    }
  }
  EXPECT_TRUE(log.lines().empty());  // misses are not logged
}

TEST_F(DrawingBoard, ScreenPointsCastFromTheMainCamera) {
  MakeCamera(100);
  Board* b = MakeBoard(40, 40);
  // The quad exactly fills the view: screen (x, y) is uv (x / 100, y / 100).
  ASSERT_TRUE(b->DrawPoint(Vector3(52.f, 48.f, 0.f), Color::red, Vector2(1.f, 1.f)));
  ASSERT_TRUE(b->DrawPoint(Vector3(25.f, 75.f, 3.f), Color::red, Vector2(1.f, 1.f)));  // z plays no part
  EXPECT_EQ(b->Changed(), Union({Block(20, 21, 20, 21), Block(9, 10, 9, 10)}));
  EXPECT_EQ(b->PaintedTiles(), (std::set<int>{45, 72}));
  // Left of the screen, beside the quad.
  EXPECT_FALSE(b->DrawPoint(Vector3(-30.f, 50.f, 0.f), Color::red, Vector2(1.f, 1.f)));
}

// ---------------------------------------------------------------- lines

TEST_F(DrawingBoard, DrawLineStampsLinegapPointsEndingAtTheEnd) {
  MakeCamera(100);
  Board* b = MakeBoard(40, 40);
  // From x 5 to 85 in 8 steps of 10: 15, 25, ..., 85; the start is not stamped.
  b->DrawLine(Vector3(5.f, 50.f, 0.f), Vector3(85.f, 50.f, 0.f), Color::red, Vector2(1.f, 1.f));
  std::set<std::pair<int, int>> expected;
  for (int k = 1; k <= 8; ++k) {
    const int x = static_cast<int>(std::lround((5.f + 10.f * k) * 0.4f));  // board pixel of the point
    auto block = Block(x - 1, x, 19, 20);
    expected.insert(block.begin(), block.end());
  }
  EXPECT_EQ(b->Changed(), expected);
  EXPECT_EQ(b->PaintedTiles(), (std::set<int>{51, 52, 53, 54, 55, 56, 57, 58}));
  EXPECT_EQ(b->count(), 8);
}

TEST_F(DrawingBoard, DrawLineEdgeCases) {
  MakeCamera(100);
  struct Case {
    const char* what;
    int linegap;
    Vector3 from, to;
    std::set<int> tiles;
  };
  const std::vector<Case> cases = {
      {"zero length draws nothing", 8, {50.f, 50.f, 0.f}, {50.f, 50.f, 0.f}, {}},
      {"only z moves: nothing", 8, {50.f, 50.f, 0.f}, {50.f, 50.f, 5.f}, {}},
      {"Linegap 0: the end point alone", 0, {15.f, 55.f, 0.f}, {85.f, 55.f, 0.f}, {58}},
      {"Linegap -3: the end point alone", -3, {15.f, 55.f, 0.f}, {85.f, 55.f, 0.f}, {58}},
      {"Linegap 1: the end point", 1, {15.f, 55.f, 0.f}, {35.f, 55.f, 0.f}, {53}},
      {"Linegap 2: middle and end", 2, {15.f, 15.f, 0.f}, {55.f, 15.f, 0.f}, {13, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board* b = MakeBoard(40, 40, [&](Board& board) { board.Linegap = c.linegap; });
    LogCapture log;
    b->DrawLine(c.from, c.to, Color::red, Vector2(1.f, 1.f));
    EXPECT_EQ(b->PaintedTiles(), c.tiles);
    if (c.tiles.empty()) {
      EXPECT_TRUE(b->Changed().empty());
    }
    EXPECT_TRUE(log.lines().empty());
    engine::DestroyImmediate(b->gameObject());
  }
}

TEST_F(DrawingBoard, SegmentStampingEveryLinegapPixels) {
  struct Case {
    const char* what;
    int linegap;
    Vector2 from, to;
    std::set<std::pair<int, int>> pixels;
  };
  const std::vector<Case> cases = {
      {"spacing 4 over 8 pixels: start, middle, end", 4, {4.f, 8.f}, {12.f, 8.f},
       Union({Block(3, 4, 7, 8), Block(7, 8, 7, 8), Block(11, 12, 7, 8)})},
      {"spacing 5 over 8 pixels: the end is not reached", 5, {4.f, 8.f}, {12.f, 8.f},
       Union({Block(3, 4, 7, 8), Block(8, 9, 7, 8)})},
      {"vertical, upwards", 4, {8.f, 12.f}, {8.f, 4.f}, Union({Block(7, 8, 11, 12), Block(7, 8, 7, 8), Block(7, 8, 3, 4)})},
      {"zero length draws nothing", 4, {8.f, 8.f}, {8.f, 8.f}, {}},
      {"Linegap 0 stamps every pixel", 0, {4.f, 8.f}, {7.f, 8.f}, Block(3, 7, 7, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board* b = MakeBoard(16, 16, [&](Board& board) { board.Linegap = c.linegap; });
    b->RenderToTexture(b->board(), b->PaintBrush.get(), c.from, c.to, Color::red, Vector2(1.f, 1.f));
    EXPECT_EQ(b->Changed(), c.pixels);
    EXPECT_EQ(b->count(), 0);  // the segment form keeps no tiles
    engine::DestroyImmediate(b->gameObject());
  }
}

// ---------------------------------------------------------------- coverage

TEST_F(DrawingBoard, CoverageCountsTilesOnceAndFinishesAtTheRate) {
  Board* b = MakeBoard(16, 16, [](Board& board) { board.LimitRange = Vector2(1.f, 1.f); });
  // Tile centres of the first 50 tiles (rows 0..4), each hit twice.
  for (int pass = 0; pass < 2; ++pass)
    for (int t = 0; t < 49; ++t)
      ASSERT_TRUE(b->DrawPoint(At((t % 10 + 0.5f) / 10.f, (t / 10 + 0.5f) / 10.f), Color::red, Vector2(1.f, 1.f)));
  EXPECT_EQ(b->count(), 49);
  EXPECT_FALSE(b->IsFinishDraw(0.5f));
  ASSERT_TRUE(b->DrawPoint(At(0.95f, 0.45f), Color::red, Vector2(1.f, 1.f)));  // tile 49
  EXPECT_EQ(b->count(), 50);
  for (auto [rate, finished] : std::vector<std::pair<float, bool>>{{0.f, true}, {0.5f, true}, {0.51f, false}, {1.f, false}})
    EXPECT_EQ(b->IsFinishDraw(rate), finished) << rate;
}

TEST_F(DrawingBoard, TileIndicesAreClampedAtTheGridsEdges) {
  // The circle of radius 2 leaves these coordinates as they are; the mesh
  // carries one texture coordinate everywhere, so the hit reports it exactly.
  struct Case {
    Vector2 uv;
    int tile;
  };
  const std::vector<Case> cases = {
      {{1.f, 0.55f}, 59}, {{0.55f, 1.f}, 95}, {{1.f, 1.f}, 99}, {{1.3f, -0.2f}, 9}, {{-0.2f, 0.f}, 0}};
  Board* b = MakeBoard(16, 16, [](Board& board) {
    board.IsCircleLimit = true;
    board.CircleLimitRadius = 2.f;
  });
  auto* collider = b->gameObject()->GetComponent<engine::MeshCollider>();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uv.x << ", " << c.uv.y);
    b->Clear();
    collider->set_sharedMesh(Quad(c.uv, c.uv));
    ASSERT_TRUE(b->DrawPoint(At(0.3f, 0.3f), Color::red, Vector2(1.f, 1.f)));
    EXPECT_EQ(b->PaintedTiles(), std::set<int>{c.tile});
  }
  // (1, 1) stamps at the top-right pixel corner: only pixel (15, 0) is covered.
  b->Clear();
  collider->set_sharedMesh(Quad({1.f, 1.f}, {1.f, 1.f}));
  ASSERT_TRUE(b->DrawPoint(At(0.3f, 0.3f), Color::red, Vector2(1.f, 1.f)));
  EXPECT_EQ(b->Changed(), Block(15, 15, 0, 0));
}

TEST_F(DrawingBoard, ClearResetsPixelsAndTiles) {
  Board* b = MakeBoard(16, 16, [](Board& board) { board.ClearColor = Color(0.f, 0.f, 1.f, 1.f); });
  const Color32 blue{0, 0, 255, 255};
  EXPECT_TRUE(b->Changed(blue).empty());
  ASSERT_TRUE(b->DrawPoint(At(0.5f, 0.5f), Color::red, Vector2(1.f, 1.f)));
  ASSERT_FALSE(b->Changed(blue).empty());
  b->Clear();
  EXPECT_TRUE(b->Changed(blue).empty());
  EXPECT_EQ(b->count(), 0);
  EXPECT_TRUE(b->PaintedTiles().empty());
  EXPECT_FALSE(b->IsFinishDraw(0.01f));
  // ClearTexture covers any render texture and restores the active one.
  auto other = std::make_shared<engine::RenderTexture>(4, 4, 0);
  engine::RenderTexture::set_active(b->board());
  b->ClearTexture(other.get(), Color(1.f, 0.f, 0.f, 0.5f));
  EXPECT_EQ(engine::RenderTexture::active(), b->board());
  EXPECT_EQ(other->row(3)[3], (Color32{255, 0, 0, 128}));
}

TEST_F(DrawingBoard, StampsBlendOverTheBoard) {
  // A half-transparent stamp on the transparent white board: the colour
  // mixes by the stamp's alpha, the alpha composites "over" (128 + 0).
  Board* b = MakeBoard(16, 16);
  ASSERT_TRUE(b->DrawPoint(At(0.5f, 0.5f), Color(1.f, 0.f, 0.f, 0.5f), Vector2(1.f, 1.f)));
  EXPECT_EQ(b->Pixel(8, 8), (Color32{255, 127, 127, 128}));
  ASSERT_TRUE(b->DrawPoint(At(0.5f, 0.5f), Color(0.f, 0.f, 1.f, 1.f), Vector2(1.f, 1.f)));
  EXPECT_EQ(b->Pixel(8, 8), (Color32{0, 0, 255, 255}));
}

// ---------------------------------------------------------------- set-ups that cannot draw

TEST_F(DrawingBoard, MissingPartsAreLoggedAndNothingIsDrawn) {
  struct Case {
    const char* what;
    bool noNoneTexture;
    std::function<void(Board&)> setup;
    bool withRenderer;
    const char* createLog;  // logged while the board is made ("" for none)
    bool boardMade;
    bool draws;
  };
  const std::vector<Case> cases = {
      {"no none texture and no brush", true,
       {}, true, "\"Textures/none_texture\" is missing", true, false},
      {"no none texture but a brush", true,
       [](Board& b) { b.PaintBrush = Plain(2, 2, Color32{255, 255, 255, 255}); }, true,
       "\"Textures/none_texture\" is missing", true, true},
      {"unknown brush shader", false, [](Board& b) { b.PaintShader = "KPShader/Nothing"; }, true,
       "shader \"KPShader/Nothing\" is not registered", true, false},
      {"no renderer", false, {}, false, "has no renderer", true, true},
      {"zero width", false, [](Board& b) { b.TextureWith = 0; }, true, "board size 0 x 16", false, false},
      {"too high", false, [](Board& b) { b.TextureHeigth = 9000; }, true, "board size 16 x 9000", false, false},
      {"no tiles", false, [](Board& b) { b.FillTileNum = 0; }, true, "FillTileNum 0 is outside", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteNoneTexture();
    engine::Resources::Reset();
    if (c.noNoneTexture) std::filesystem::remove_all(resources / "Textures");
    LogCapture log;
    Board* b = MakeBoard(16, 16, c.setup, c.withRenderer);
    EXPECT_EQ(log.Count(c.createLog), 1);
    EXPECT_EQ(static_cast<bool>(b->board()), c.boardMade);
    if (c.boardMade) {
      EXPECT_TRUE(b->Changed().empty());  // cleared even without the none texture
    }
    log.Clear();
    EXPECT_EQ(b->DrawPoint(At(0.5f, 0.5f), Color::red, Vector2(1.f, 1.f)), c.draws);
    EXPECT_EQ(b->DrawPoint(At(0.5f, 0.5f), Color::red, Vector2(1.f, 1.f)), c.draws);
    EXPECT_EQ(b->count(), c.draws ? 1 : 0);
    EXPECT_EQ(b->IsFinishDraw(0.01f), c.draws);
    if (c.draws) {
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_EQ(log.Count("nothing is drawn"), 1);  // once, not at every touch
      if (c.boardMade) {
        EXPECT_TRUE(b->Changed().empty());
      }
    }
    b->Clear();  // safe in every set-up
    engine::DestroyImmediate(b->gameObject());
  }
}

TEST_F(DrawingBoard, ALaterKnownShaderMakesTheBoardDraw) {
  Board* b = MakeBoard(16, 16, [](Board& board) { board.PaintShader = "KPShader/Nothing"; });
  EXPECT_FALSE(b->DrawPoint(At(0.5f, 0.5f), Color::red, Vector2(1.f, 1.f)));
  b->SetPaintBrushShader("KPShader/Draw Texture");
  EXPECT_TRUE(b->DrawPoint(At(0.5f, 0.5f), Color::red, Vector2(1.f, 1.f)));
  EXPECT_EQ(b->Pixel(8, 8), kRed);
}

TEST_F(DrawingBoard, WithoutAMainCameraScreenPointsAreLoggedOnce) {
  Board* b = MakeBoard(16, 16);
  LogCapture log;
  EXPECT_FALSE(b->DrawPoint(Vector3(50.f, 50.f, 0.f), Color::red, Vector2(1.f, 1.f)));
  b->DrawLine(Vector3(0.f, 0.f, 0.f), Vector3(50.f, 50.f, 0.f), Color::red, Vector2(1.f, 1.f));
  EXPECT_EQ(log.Count("there is no main camera"), 1);
  EXPECT_TRUE(b->Changed().empty());
}

TEST_F(DrawingBoard, BadTexturesAndRaysFailCleanly) {
  Board* b = MakeBoard(16, 16);
  LogCapture log;
  // The protected stamping without a target or a brush.
  b->RenderToTexture(nullptr, b->PaintBrush.get(), Vector2(8.f, 8.f), Color::red, Vector2(1.f, 1.f));
  b->RenderToTexture(b->board(), nullptr, Vector2(8.f, 8.f), Color::red, Vector2(1.f, 1.f));
  b->RenderToTexture(b->board(), b->PaintBrush.get(), Vector2(0.f, 0.f), Vector2(INFINITY, 0.f), Color::red,
                     Vector2(1.f, 1.f));
  b->ClearTexture(nullptr, Color::red);
  EXPECT_EQ(log.Count(engine::LogType::Error), 4);
  EXPECT_TRUE(b->Changed().empty());
  // Rays that cannot hit anything.
  EXPECT_FALSE(b->DrawPoint(Ray(Vector3(0.f, 0.f, 0.f), Vector3::zero), Color::red, Vector2(1.f, 1.f)));
  EXPECT_FALSE(b->DrawPoint(Ray(Vector3(NAN, 0.f, 0.f), Vector3::forward), Color::red, Vector2(1.f, 1.f)));
  // A brush destroyed after creation.
  auto brush = Plain(2, 2, Color32{255, 255, 255, 255});
  b->PaintBrush = brush;
  engine::DestroyImmediate(brush.get());
  EXPECT_FALSE(b->DrawPoint(At(0.5f, 0.5f), Color::red, Vector2(1.f, 1.f)));
  EXPECT_EQ(b->count(), 0);
}

TEST_F(DrawingBoard, DestroyingTheBoardDestroysItsTexture) {
  Board* b = MakeBoard(16, 16);
  auto* renderer = b->gameObject()->GetComponent<engine::Renderer>();
  auto shown = renderer->sharedMaterial()->mainTexture();
  ASSERT_TRUE(shown && shown->IsAlive());
  engine::DestroyImmediate(b);
  EXPECT_FALSE(shown->IsAlive());
}

}  // namespace drawing_board_test
