// The painting front: brush changes that keep the picture, parameters handed
// to the painter, undo and redo through the snapshots with their cap, PNG
// save and load of the drawing, and bad input that must fail cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "core/CryptUtils.h"
#include "engine/core/Files.h"
#include "engine/lua/Lua.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "painting/GlowLinePainter.h"
#include "painting/ImageLinePainter.h"
#include "painting/LinePainter.h"
#include "painting/PainterShaders.h"
#include "painting/TexturePainterManager.h"
#include "painting/lua/PaintingBindings.h"
#include "painter_support.h"

namespace painter_test {
namespace {

namespace fs = std::filesystem;
using namespace SkeletonPainter;
using engine::testing::LogCapture;

// Canvas width and height in pixels. The camera and the canvas both use it, so one canvas pixel
// covers one screen pixel and the points in the tests read directly as pixels from the top left
// corner.
constexpr int kSize = 32;

// Fixture for driving a front object as a caller would. The helpers turn strokes, snapshots and
// canvas contents into plain values, so a test can compare whole states with one expectation.
class PaintingFront : public PainterTest {
 protected:
  void SetUp() override {
    // The base goes first: it registers the painter types and seeds the random generator, which
    // the objects made below rely on.
    PainterTest::SetUp();
    // The camera of the painter tests; its painter object is not needed.
    engine::DestroyImmediate(Make<LinePainter>(kSize, kSize)->gameObject());
    // Written before any test body runs, as painters receive this record when a brush type is
    // chosen. The tests read back pFrequency 2 and pLight 0.5, so changing those numbers here
    // breaks them.
    WriteResource("SkelvaParticleSetting.asset",
                  R"({"type": "SkelvaParticleSetting", "pLight": 0.5, "pPhase": 1, "pFrequency": 2})");
  }

  // A front on a kSize x kSize canvas under a 1:1 camera, with a soft red brush.
  TexturePainterManager* Front() {
    // The front comes back without a brush type, so it has neither painter nor canvas yet. Tests
    // choose a type themselves, which lets them also check what happens before that point.
    auto* go = engine::GameObject::Create("Picture");
    auto* m = go->AddComponent<TexturePainterManager>();
    m->set_CanvasSize({kSize, kSize});
    // With n = 6 the four middle pixels get alpha 241 (d squared is 0.5 / 9) and the corners get 0
    // (d is about 1.18), so even one dab has soft edges.
    m->set_PenTextures({SoftBrush(6)});
    m->set_PenColors({Color(1.f, 0.f, 0.f, 0.8f)});
    m->set_BrushScale(1.f);
    m->set_DrawLerpDamp(0.2f);
    return m;
  }

  // Hides the base class Stroke, which takes a painter and not the front. EndDraw closes the point
  // sequence, so a following call counts as a separate stroke.
  void Stroke(TexturePainterManager& m, const std::vector<engine::Vector2>& points) {
    for (const auto& q : points) m.Drawing(Screen(q.x, q.y));
    m.EndDraw();
  }

  // One snapshot call's outcome as a comparable value. The start value -9 is one no test expects,
  // so a call that fails to write its out parameters shows up as a mismatch.
  struct Counts {
    int undo = -9, redo = -9;
    bool result = false;
    bool operator==(const Counts&) const = default;
  };
  // Fills in the counts but leaves result at false, which is why the expected values for pushes
  // name just two numbers. The empty flag is stored with the snapshot and comes back as the result
  // when an undo lands on it.
  Counts Push(TexturePainterManager& m, bool empty = false) {
    Counts c;
    m.PushRecording(empty, c.undo, c.redo);
    return c;
  }
  // Here result carries the call's return value: true when the step reached a snapshot pushed as
  // empty, and also when there was no step to take. The counts tell the two apart, since they stay
  // put in the second case.
  Counts Undo(TexturePainterManager& m) {
    Counts c;
    c.result = m.PopUndoRecording(c.undo, c.redo);
    return c;
  }
  Counts Redo(TexturePainterManager& m) {
    Counts c;
    c.result = m.PopRedoRecording(c.undo, c.redo);
    return c;
  }

  // Copies the pixels out, so a saved result stays as it was while later strokes change the
  // canvas. It dereferences Rt, so a canvas must exist.
  static std::vector<Color32> Canvas(const TexturePainterManager& m) { return Pixels(*m.Rt()); }
  // Counts pixels that are not opaque white. That equals the painted area just as long as the
  // canvas was cleared to opaque white, so it does not suit a test that sets another canvas
  // colour.
  static int Painted(const TexturePainterManager& m) {
    int n = 0;
    for (const Color32& c : Canvas(m)) n += c == Color32{255, 255, 255, 255} ? 0 : 1;
    return n;
  }

  std::string Path(const std::string& name) const { return (temp / name).string(); }
  // The assertion returns from this helper alone; the calling test is marked failed but runs on.
  static void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(engine::WriteFileAtomic(p.string(), std::span<const std::uint8_t>(bytes)));
  }
};

// ---------------------------------------------------------------- brushes

TEST_F(PaintingFront, BeforeTheFirstBrushInputIsIgnored) {
  auto* m = Front();
  EXPECT_EQ(m->Painter(), nullptr);
  EXPECT_EQ(m->PType(), PaintTypes::None);
  m->ClickDraw(Screen(16, 16));
  Stroke(*m, {{2, 2}, {30, 30}});
  m->ClearCanvas();
  // Neither the tap, the stroke nor the clear may create a canvas as a side effect.
  EXPECT_EQ(m->Rt(), nullptr);
}

TEST_F(PaintingFront, EveryBrushTypeMakesItsPainterClass) {
  auto* m = Front();
  // The types run over one and the same object, so each round also replaces the painter of the
  // round before it.
  for (int v = 1; v <= 17; ++v) {
    TexturePainter* p = m->InitPainterType(static_cast<PaintTypes>(v));
    ASSERT_NE(p, nullptr) << v;
    EXPECT_EQ(p->gameObject(), m->gameObject());
    EXPECT_EQ(m->Painter(), p);
    EXPECT_EQ(m->PType(), static_cast<PaintTypes>(v));
    EXPECT_TRUE(p->inited()) << v;
    EXPECT_EQ(p->ParticleSetting(), TexturePainterManager::particleSetting());
    // Only the newest painter is listed on the object.
    EXPECT_EQ(m->gameObject()->GetComponents<TexturePainter>().size(), 1u) << v;
  }
  ASSERT_NE(TexturePainterManager::particleSetting(), nullptr);
  EXPECT_FLOAT_EQ(TexturePainterManager::particleSetting()->pFrequency, 2.f);
  // The loop leaves the painter of the last value, 17, in place, which pins that number to its
  // class.
  EXPECT_NE(dynamic_cast<DottedImageLinePainter*>(m->Painter()), nullptr);
}

TEST_F(PaintingFront, SwitchingBrushesKeepsThePicture) {
  auto* m = Front();
  m->set_PType(PaintTypes::Line);
  TexturePainter* line = m->Painter();
  Stroke(*m, {{4, 4}, {28, 28}, {29, 29}});
  const auto painted = Canvas(*m);
  ASSERT_GT(Painted(*m), 0);
  // The canvas and its material are kept as pointers, because the new painter must take over the
  // same objects and not equal copies.
  const auto rt = m->Rt();
  const auto mat = m->CanvasMat();

  m->set_PType(PaintTypes::GlowLine);
  ASSERT_NE(dynamic_cast<GlowLinePainter*>(m->Painter()), nullptr);
  EXPECT_NE(m->Painter(), line);
  EXPECT_EQ(m->Rt(), rt);
  EXPECT_EQ(m->CanvasMat(), mat);
  EXPECT_EQ(m->Painter()->Rt(), rt);
  // Identity alone would not show a canvas that was cleared during the change, so the pixels are
  // compared as well.
  EXPECT_EQ(Differences(Canvas(*m), painted), 0);

  // The same type again keeps the painter.
  TexturePainter* glow = m->Painter();
  // Choosing the current type must not rebuild the painter, whether through the setter or through
  // InitPainterType.
  m->set_PType(PaintTypes::GlowLine);
  EXPECT_EQ(m->Painter(), glow);
  EXPECT_EQ(m->InitPainterType(PaintTypes::GlowLine), glow);
}

// Two ways to end a painter. None takes away the painter but leaves the front and its renderer
// usable, while a value outside the known types, here 42, destroys the object that carries the
// front.
TEST_F(PaintingFront, NoneRemovesThePainterOrTheWholeObject) {
  {
    auto* m = Front();
    m->InitPainterType(PaintTypes::Spray);
    // A Ref turns false once its object is destroyed, so it can be tested afterwards where a plain
    // pointer could not.
    engine::Ref<engine::GameObject> go = m->gameObject();
    EXPECT_EQ(m->InitPainterType(PaintTypes::None), nullptr);
    EXPECT_EQ(m->Painter(), nullptr);
    EXPECT_EQ(m->PType(), PaintTypes::None);
    Step();
    ASSERT_TRUE(go);
    EXPECT_EQ(go->GetComponent<TexturePainter>(), nullptr);
    EXPECT_NE(go->GetComponent<TexturePainterManager>(), nullptr);
    EXPECT_NE(go->GetComponent<engine::MeshRenderer>(), nullptr) << "the quad stays";
    engine::DestroyImmediate(go.get());
  }
  {
    auto* m = Front();
    m->set_PType(PaintTypes::Line);
    engine::Ref<engine::GameObject> go = m->gameObject();
    m->set_PType(static_cast<PaintTypes>(42));
    // There is no Step in between, so the object must already be gone when the setter returns.
    // After this, m may not be used.
    EXPECT_FALSE(go) << "the front's own object goes";
  }
}

TEST_F(PaintingFront, ParametersReachThePainterWhileTheFrontKeepsItsOwn) {
  auto* m = Front();
  // Both this and the damping below lie above the painter's limits: 10 becomes 5 and 1000 becomes
  // 100 in the painter, while the front still reports 10 and 1000. A later painter is therefore
  // set up from the given values and not from clamped ones.
  m->set_BrushScale(10.f);
  m->set_DrawLerpDamp(1000.f);
  m->set_SortingOrder(7);
  m->set_Discrete({2, 3});
  m->set_DrawParticle(true);
  m->set_PType(PaintTypes::Line);
  TexturePainter* p = m->Painter();
  EXPECT_FLOAT_EQ(m->BrushScale(), 10.f);
  EXPECT_FLOAT_EQ(p->BrushScale(), 5.f);
  EXPECT_FLOAT_EQ(m->DrawLerpDamp(), 1000.f);
  EXPECT_FLOAT_EQ(p->DrawLerpDamp(), 100.f);
  EXPECT_EQ(p->SortingOrder(), 7);
  EXPECT_EQ(p->Discrete(), engine::Vector2(2, 3));
  EXPECT_TRUE(p->DrawParticle());
  EXPECT_EQ(p->CanvasSize(), engine::Vector2(kSize, kSize));
  // Later changes go to the painter at once.
  m->set_BrushScale(2.f);
  m->set_PenColors({Color::blue});
  m->set_ChangeRate(4.f);
  EXPECT_FLOAT_EQ(p->BrushScale(), 2.f);
  EXPECT_EQ(p->penColor(), Color::blue);
  EXPECT_FLOAT_EQ(p->ChangeRate(), 4.f);
  m->set_LayerName("Water");
  // The name is resolved to its layer index, 4 for Water. An unknown name is logged and leaves the
  // earlier layer in force.
  EXPECT_EQ(m->gameObject()->layer, 4);
  EXPECT_EQ(m->LayerName(), "Water");
  LogCapture log;
  m->set_LayerName("No Such Layer");
  EXPECT_EQ(m->LayerName(), "Water");
  EXPECT_TRUE(log.Contains("no layer is named \"No Such Layer\""));
}

// Every brush parameter set on the front before the first brush, then a
// brush change: the new painter holds each one, and Lua reads the same
// values on the front and on the painter.
TEST_F(PaintingFront, EveryParameterSurvivesABrushChangeAndReadsTheSameFromLua) {
  auto* m = Front();
  // Names an object and hands it back, so it can be created inside a setter call. The names are
  // what Lua compares later, as they identify an object without comparing pointers across the
  // language border.
  auto named = [](auto t, const char* name) {
    t->set_name(name);
    return t;
  };
  auto canvas = named(std::make_shared<engine::RenderTexture>(kSize, kSize, 0, engine::RenderTextureFormat::ARGB32),
                      "given canvas");
  auto mask = named(std::make_shared<engine::RenderTexture>(kSize, kSize, 0, engine::RenderTextureFormat::ARGB32),
                    "given mask");
  m->set_SortingLayerName("Front layer");
  m->set_SortingOrder(7);
  m->set_CanvasColor(Color(0.25f, 0.5f, 0.75f, 1.f));
  m->set_CullMode(CullMode::Front);
  m->set_Rt(canvas);
  m->set_CanvasMat(named(std::make_shared<engine::Material>(), "given material"));
  m->set_PMRt(mask);
  m->set_PenColors({Color::red, Color::green});
  m->set_PenTextures({named(SoftBrush(6), "core"), named(SoftBrush(8), "halo")});
  m->set_SourceTex(named(Square(4), "source"));
  m->set_MaskTex(named(Square(4), "area"));
  m->set_DrawParticle(true);
  m->set_BrushScale(10.f);
  m->set_DrawLerpDamp(0.5f);
  m->set_ChangeRate(4.f);
  m->set_Discrete({2, 3});
  m->set_IsAutoInit(true);
  // Two types in a row: the second painter starts fresh and can hold the values only if they are
  // handed over again at the change.
  m->set_PType(PaintTypes::Line);
  m->set_PType(PaintTypes::GlowLine);
  ASSERT_NE(dynamic_cast<GlowLinePainter*>(m->Painter()), nullptr);

  RegisterPaintingBindings();
  engine::lua::State lua;
  lua.SetGlobal("front", m);
  // S formats numbers with %g, so a whole number reads as 7 whether Lua holds it as an integer or
  // a float. Other values go through tostring.
  ASSERT_TRUE(lua.DoString(R"(
    painter = front.Painter
    function S(v)
      if type(v) == "number" then return string.format("%g", v) end
      return tostring(v)
    end
  )").ok());
  // (front expression, painter expression, the value both show), o being the
  // object read; a null front expression: the front does not show it.
  struct Row {
    const char* front;
    const char* painter;
    const char* value;
  };
  // Each value is text joined in Lua. For the pen colours, "21" is the count 2 followed by the
  // green part 1 of the second colour; Lua lists start at 1. The brush textures need two
  // expressions because the front calls them PenTextures and the painter PenTexs.
  const Row rows[] = {
      {"o.SortingLayerName", "o.SortingLayerName", "Front layer"},
      {"S(o.SortingOrder)", "S(o.SortingOrder)", "7"},
      {"S(o.CanvasSize.x) .. 'x' .. S(o.CanvasSize.y)", "S(o.CanvasSize.x) .. 'x' .. S(o.CanvasSize.y)", "32x32"},
      {"S(o.CanvasColor.b)", "S(o.CanvasColor.b)", "0.75"},
      {"S(o.CullMode)", "S(o.CullMode)", "1"},
      {"o.Rt.name", "o.Rt.name", "given canvas"},
      {"o.CanvasMat.name", "o.CanvasMat.name", "given material"},
      {"o.PMRt.name", "o.PMRt.name", "given mask"},
      {"#o.PenColors .. S(o.PenColors[2].g)", "#o.PenColors .. S(o.PenColors[2].g)", "21"},
      {"o.PenTextures[1].name .. '+' .. o.PenTextures[2].name", "o.PenTexs[1].name .. '+' .. o.PenTexs[2].name",
       "core+halo"},
      {"o.SourceTex.name", "o.SourceTex.name", "source"},
      {"o.MaskTex.name", "o.MaskTex.name", "area"},
      {"S(o.DrawParticle)", "S(o.DrawParticle)", "true"},
      {"S(o.DrawLerpDamp)", "S(o.DrawLerpDamp)", "0.5"},
      {"S(o.ChangeRate)", "S(o.ChangeRate)", "4"},
      {"S(o.Discrete.x) .. ',' .. S(o.Discrete.y)", "S(o.Discrete.x) .. ',' .. S(o.Discrete.y)", "2,3"},
      {"S(o.IsAutoInit)", "S(o.IsAutoInit)", "true"},
      {nullptr, "S(o.ParticleSetting.pLight)", "0.5"},
  };
  // Builds a chunk such as "local o = front; return o.Rt.name". A Lua error is returned as text,
  // so it appears in the failed comparison next to the row's trace.
  auto read = [&](const char* object, const char* expression) {
    auto v = lua.Eval<std::string>(std::string("local o = ") + object + "; return " + expression);
    return v.ok() ? v.value() : "error: " + v.error().message;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.painter);
    if (row.front) {
      EXPECT_EQ(read("front", row.front), row.value);
    }
    EXPECT_EQ(read("painter", row.painter), row.value);
  }
  // The one parameter the painter clamps: the front keeps what it was given.
  EXPECT_EQ(read("front", "S(o.BrushScale)"), "10");
  EXPECT_EQ(read("painter", "S(o.BrushScale)"), "5");
  EXPECT_EQ(read("painter", "S(o.BrushScale)"), fmt::format("{:g}", m->Painter()->BrushScale()));

  // Set from Lua, the value reaches the painter too.
  ASSERT_TRUE(lua.DoString("front.ChangeRate = 9; front.PenTextures = {front.PenTextures[2]}").ok());
  // The Lua list held core and halo; entry 2 was assigned back as a list of one, so halo now sits
  // at index 0 on the C++ side.
  EXPECT_FLOAT_EQ(m->Painter()->ChangeRate(), 9.f);
  ASSERT_EQ(m->Painter()->PenTexs().size(), 1u);
  EXPECT_EQ(m->Painter()->PenTexs()[0]->name(), "halo");
}

TEST_F(PaintingFront, AMissingSettingsRecordIsLoggedAtEachAttemptAndPaintingGoesOn) {
  // SetUp wrote the record, so it has to be deleted before a brush type is chosen.
  fs::remove(resources / "SkelvaParticleSetting.asset");
  auto* m = Front();
  LogCapture log;
  m->set_PType(PaintTypes::Line);
  m->set_PType(PaintTypes::Spray);
  // Two brush choices give two messages: a failed load is not remembered, so a record added later
  // can still be picked up.
  EXPECT_EQ(log.Count(TexturePainterManager::kMissingSettingError), 2);
  EXPECT_EQ(m->Painter()->ParticleSetting(), nullptr);
  Stroke(*m, {{4, 16}, {28, 16}, {29, 16}});
  EXPECT_GT(Painted(*m), 0);
}

// ---------------------------------------------------------------- undo and redo

TEST_F(PaintingFront, UndoAndRedoRestoreTheCanvasExactly) {
  // The expected counts follow from the position in the list: undo is the number of snapshots
  // before the current one, redo the number after it. With three snapshots the newest gives 2 and
  // 0, one undo gives 1 and 1, and two give 0 and 2.
  auto* m = Front();
  m->set_DrawParticle(true);
  m->set_PType(PaintTypes::Line);
  // A snapshot holds the state after a stroke, so the blank canvas must be pushed first; otherwise
  // the first stroke could not be undone.
  EXPECT_EQ(Push(*m, true), (Counts{0, 0}));
  const auto blank = Canvas(*m), blankMask = Pixels(*m->PMRt());
  Stroke(*m, {{4, 4}, {28, 20}, {28, 28}});
  EXPECT_EQ(Push(*m), (Counts{1, 0}));
  const auto one = Canvas(*m), oneMask = Pixels(*m->PMRt());
  // A brush change in between: the snapshots still restore into the shared canvas.
  m->set_PType(PaintTypes::MoreLine);
  Stroke(*m, {{4, 28}, {20, 4}, {22, 4}});
  EXPECT_EQ(Push(*m), (Counts{2, 0}));
  const auto two = Canvas(*m);
  ASSERT_GT(Differences(two, one), 0);

  EXPECT_EQ(Undo(*m), (Counts{1, 1, false}));
  EXPECT_EQ(Differences(Canvas(*m), one), 0);
  EXPECT_EQ(Differences(Pixels(*m->PMRt()), oneMask), 0);
  EXPECT_EQ(Undo(*m), (Counts{0, 2, true})) << "pushed as an empty canvas";
  EXPECT_EQ(Differences(Canvas(*m), blank), 0);
  EXPECT_EQ(Differences(Pixels(*m->PMRt()), blankMask), 0);
  EXPECT_EQ(Redo(*m), (Counts{1, 1, false}));
  EXPECT_EQ(Redo(*m), (Counts{2, 0, false}));
  EXPECT_EQ(Differences(Canvas(*m), two), 0);

  // Push, push, undo, push: the redo branch is gone.
  EXPECT_EQ(Undo(*m), (Counts{1, 1, false}));
  // The current snapshot is the second of three. Pushing here drops the third and appends the new
  // one, so the count stays 3 and the redo that follows finds nothing.
  Stroke(*m, {{16, 2}, {16, 30}, {16, 31}});
  EXPECT_EQ(Push(*m), (Counts{2, 0}));
  EXPECT_EQ(m->recording().count(), 3);
  EXPECT_EQ(Redo(*m), (Counts{2, 0, true}));
}

TEST_F(PaintingFront, UndoAndRedoAtTheirEndsRestoreNothing) {
  auto* m = Front();
  m->set_PType(PaintTypes::Line);
  // At either end the call returns true, leaves the counts as they are and does not touch the
  // canvas.
  EXPECT_EQ(Undo(*m), (Counts{0, 0, true})) << "no snapshots";
  EXPECT_EQ(Redo(*m), (Counts{0, 0, true}));
  Push(*m);
  // Drawn after the only snapshot and not pushed. Undo has no earlier state to go to, so it must
  // leave this stroke alone and not fall back to the snapshot.
  Stroke(*m, {{4, 4}, {28, 28}, {29, 29}});
  const auto painted = Canvas(*m);
  EXPECT_EQ(Undo(*m), (Counts{0, 0, true})) << "one snapshot";
  EXPECT_EQ(Differences(Canvas(*m), painted), 0);
  Push(*m);
  EXPECT_EQ(Redo(*m), (Counts{1, 0, true})) << "at the newest";
}

TEST_F(PaintingFront, TheSnapshotCapHoldsWhateverTheCount) {
  auto* m = Front();
  m->set_PType(PaintTypes::Line);
  m->set_RecordingMaxNum(3);
  // The canvas after each of four vertical lines at x = 4, 10, 16 and 22. With a cap of 3 the
  // fourth push drops the first snapshot, so the oldest one left must match states[1].
  std::vector<std::vector<Color32>> states;
  for (int i = 0; i < 4; ++i) {
    Stroke(*m, {{4.f + 6 * i, 2}, {4.f + 6 * i, 30}, {4.f + 6 * i, 31}});
    states.push_back(Canvas(*m));
    Push(*m);
  }
  EXPECT_EQ(m->recording().count(), 3);
  ASSERT_TRUE(m->recording().nodes().front().Main);
  EXPECT_EQ(Differences(Pixels(*m->recording().nodes().front().Main), states[1]), 0) << "the oldest went";
  // A cap lowered below the number held trims at the next push.
  m->recordingMaxNum = 2;
  EXPECT_EQ(m->RecordingMaxNum(), 2);
  EXPECT_EQ(Push(*m), (Counts{1, 0}));
  EXPECT_EQ(m->recording().count(), 2);
  // No cap: the list grows.
  m->set_RecordingMaxNum(0);
  for (int i = 0; i < 5; ++i) Push(*m);
  EXPECT_EQ(m->recording().count(), 7);
}

TEST_F(PaintingFront, SnapshotsBeforeAnyCanvasHoldNothing) {
  auto* m = Front();
  LogCapture log;
  // The push is logged but still adds an entry, one without pixels. Undo can later step onto it:
  // the counts move to 0 and 1 while the canvas stays as painted.
  EXPECT_EQ(Push(*m), (Counts{0, 0}));
  EXPECT_TRUE(log.Contains("no canvas yet"));
  EXPECT_FALSE(m->recording().nodes().front().Main);
  m->set_PType(PaintTypes::Line);
  Stroke(*m, {{4, 4}, {28, 28}, {29, 29}});
  Push(*m);
  const auto painted = Canvas(*m);
  EXPECT_EQ(Undo(*m), (Counts{0, 1, false}));
  EXPECT_EQ(Differences(Canvas(*m), painted), 0) << "an empty snapshot restores nothing";
}

// ---------------------------------------------------------------- pictures

TEST_F(PaintingFront, SavedDrawingsLoadBackWithIdenticalPixels) {
  auto* m = Front();
  m->set_PType(PaintTypes::Line);
  m->set_CanvasColor(Color(1, 1, 1, 0));
  // The canvas already exists from the type change, so it has to be cleared for the transparent
  // colour to fill it before drawing.
  m->ClearCanvas();
  Stroke(*m, {{3, 5}, {27, 21}, {12, 30}, {13, 30}});
  m->set_PType(PaintTypes::Eraser);
  Stroke(*m, {{16, 2}, {16, 30}, {16, 31}});
  const auto drawing = Canvas(*m);
  // Guards the test itself: if the drawing had just fully clear and fully opaque pixels, a save
  // that spoils partial alpha would go unnoticed.
  bool translucent = false;
  for (const Color32& c : drawing) translucent = translucent || (c.a > 0 && c.a < 255);
  ASSERT_TRUE(translucent) << "the picture should test partial alpha";

  const std::string url = Path("album/2024/page.png");
  LogCapture log;
  ASSERT_TRUE(m->SaveDrawing(url));
  EXPECT_TRUE(log.Contains("Save Texture2D: " + url));
  EXPECT_TRUE(fs::is_regular_file(url)) << "the folders are made";
  // Wipes the drawing, so that the match after loading can come from nothing but the file.
  m->ClearCanvas();
  ASSERT_GT(Differences(Canvas(*m), drawing), 0);
  ASSERT_TRUE(m->LoadDrawing(url));
  EXPECT_EQ(Differences(Canvas(*m), drawing), 0);

  // A new front starts from the saved file: its first painter keeps it.
  auto* again = engine::GameObject::Create("Again")->AddComponent<TexturePainterManager>();
  again->set_CanvasSize({kSize, kSize});
  ASSERT_TRUE(again->LoadDrawing(url));
  // The canvas made by LoadDrawing exists before any painter does. The first painter must adopt it
  // and must not clear it.
  again->set_PType(PaintTypes::Spray);
  EXPECT_EQ(Differences(Canvas(*again), drawing), 0);
  EXPECT_EQ(again->Painter()->Rt(), again->Rt());
}

TEST_F(PaintingFront, SetRtFromTexMakesTheCanvasOrWritesIntoTheSharedOne) {
  auto* m = Front();
  // A null picture must not create a canvas.
  m->SetRtFromTex(nullptr);
  EXPECT_EQ(m->Rt(), nullptr);
  auto picture = Checker(kSize, 4, {10, 20, 30, 255}, {200, 100, 50, 128});
  auto mask = Square(kSize, {255, 0, 0, 255});
  m->SetRtFromTex(picture.get(), mask.get());
  ASSERT_NE(m->Rt(), nullptr);
  EXPECT_EQ(m->Rt()->depth(), 24);
  EXPECT_EQ(Differences(Canvas(*m), Pixels(*picture)), 0);
  EXPECT_EQ(Differences(Pixels(*m->PMRt()), Pixels(*mask)), 0);
  m->set_PType(PaintTypes::Line);
  EXPECT_EQ(Differences(Canvas(*m), Pixels(*picture)), 0) << "the first painter does not clear it";
  auto other = Square(kSize, {0, 0, 255, 255});
  m->SetRtFromTex(other.get());
  // Read through the painter: the second picture has to land in the canvas the painter already
  // uses, as a replaced canvas would leave it drawing elsewhere.
  EXPECT_EQ(Differences(Pixels(*m->Painter()->Rt()), Pixels(*other)), 0);
  EXPECT_EQ(Differences(Pixels(*m->PMRt()), Pixels(*mask)), 0) << "no mask given: the mask stays";
}

// ---------------------------------------------------------------- bad input

TEST_F(PaintingFront, BadBrushesShadersAndSizesFailCleanly) {
  // scale: what the painter then holds (the front keeps what it was given);
  // 0 for the cases that must draw nothing.
  struct Case {
    const char* what;
    std::function<void(TexturePainterManager&)> spoil;
    const char* logged;
    float scale;
  };
  const Case cases[] = {
      {"no brush textures", [](TexturePainterManager& m) { m.set_PenTextures({}); }, "no brush texture 0", 0},
      {"a missing brush texture", [](TexturePainterManager& m) { m.set_PenTextures({nullptr}); },
       "brush texture 0 is missing", 0},
      {"a destroyed brush texture",
       [](TexturePainterManager& m) {
         // Destroyed after being handed over, so the front was given a pointer that is not null
         // but whose object is gone. It must be treated like a missing texture.
         auto brush = Square(4);
         m.set_PenTextures({brush});
         engine::DestroyImmediate(brush.get());
       },
       "brush texture 0 is missing", 0},
      {"an unknown pen shader",
       [](TexturePainterManager&) { ASSERT_TRUE(engine::ShaderRegistry::Unregister(kDrawLineShader)); },
       "the pen shader \"Painter/Draw Line Shader\" is not registered", 0},
      {"a zero brush size", [](TexturePainterManager& m) { m.set_BrushScale(0.f); }, "brush scale 0 is not above 0",
       0.01f},
      {"a negative brush size", [](TexturePainterManager& m) { m.set_BrushScale(-3.f); },
       "brush scale -3 is not above 0", 0.01f},
      {"a brush size that is not a number",
       [](TexturePainterManager& m) { m.set_BrushScale(std::numeric_limits<float>::quiet_NaN()); },
       "brush scale nan is not above 0", 1.f},
  };
  // Sizes of 0 and -3 are raised to 0.01, so drawing goes on. NaN compares false with everything,
  // so it fails the check for being above 0 too, but there the painter stays at the 1 set in
  // Front.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* m = Front();
    m->set_PType(PaintTypes::Line);
    // Starts after the painter is made, so the expected message must come from the bad value or
    // from the drawing that follows.
    LogCapture log;
    c.spoil(*m);
    m->ClickDraw(Screen(16, 16));
    Stroke(*m, {{4, 4}, {28, 28}, {28, 4}, {29, 4}});
    EXPECT_TRUE(log.Contains(c.logged));
    if (c.scale == 0)
      EXPECT_EQ(Painted(*m), 0);
    else
      EXPECT_FLOAT_EQ(m->Painter()->BrushScale(), c.scale);
    // The shader registry is shared by all cases, so the shader removed by one of them is put back
    // before the next begins.
    RegisterPainterShaders();
    engine::DestroyImmediate(m->gameObject());
  }
}

// PNG bytes of a small picture whose header claims w x h pixels.
std::vector<std::uint8_t> PngClaiming(std::uint32_t w, std::uint32_t h) {
  auto bytes = Square(4, {1, 2, 3, 255})->EncodeToPNG();
  // Signature (8), IHDR length (4), "IHDR" (4), width, height ... CRC after 13 data bytes.
  auto put = [&](std::size_t at, std::uint32_t v) {
    // PNG stores numbers with the high byte first: 9000 is 0x2328 and becomes the bytes 0, 0,
    // 0x23, 0x28.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put(16, w);
  put(20, h);
  // The checksum covers the chunk type and its data but not the length: 4 + 13 = 17 bytes, from
  // offset 12 up to 29, where the checksum itself sits. Without renewing it, the file could be
  // refused for a bad checksum before its size is looked at.
  const std::vector<std::uint8_t> chunk(bytes.begin() + 12, bytes.begin() + 29);
  put(29, TAMSEL::CryptUtils::CRC32(chunk));
  return bytes;
}

TEST_F(PaintingFront, BadDrawingFilesFailCleanlyAndKeepTheCanvas) {
  auto valid = Square(4)->EncodeToPNG();
  auto truncated = valid;
  truncated.resize(truncated.size() / 2);
  WriteBytes(temp / "truncated.png", truncated);
  WriteBytes(temp / "huge.png", PngClaiming(9000, 16));
  WriteBytes(temp / "junk.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  // A regular file where the save case needs a folder, so creating blocker/inside has to fail.
  WriteBytes(temp / "blocker", {'x'});
  struct Case {
    const char* what;
    std::function<bool(TexturePainterManager&)> act;
    const char* logged;
  };
  const Case cases[] = {
      {"a truncated PNG", [&](TexturePainterManager& m) { return m.LoadDrawing(Path("truncated.png")); },
       "holds no picture"},
      {"a PNG above the size cap", [&](TexturePainterManager& m) { return m.LoadDrawing(Path("huge.png")); },
       "holds no picture"},
      {"a file that is no picture", [&](TexturePainterManager& m) { return m.LoadDrawing(Path("junk.png")); },
       "holds no picture"},
      {"a missing file", [&](TexturePainterManager& m) { return m.LoadDrawing(Path("nowhere.png")); }, "fail!"},
      {"a save where no folder can be made",
       [&](TexturePainterManager& m) { return m.SaveDrawing(Path("blocker/inside/page.png")); },
       "the drawing is not saved: Create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* m = Front();
    m->set_PType(PaintTypes::Line);
    Stroke(*m, {{4, 4}, {28, 28}, {29, 29}});
    // Taken after a stroke, so a failed load that cleared the canvas would show as a difference,
    // as would one that wrote part of a picture.
    const auto before = Canvas(*m);
    LogCapture log;
    EXPECT_FALSE(c.act(*m));
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(Differences(Canvas(*m), before), 0);
    engine::DestroyImmediate(m->gameObject());
  }
  EXPECT_TRUE(fs::is_regular_file(temp / "blocker")) << "nothing replaced the file in the way";

  // Without a canvas there is nothing to save.
  auto* m = Front();
  LogCapture log;
  EXPECT_FALSE(m->SaveDrawing(Path("early.png")));
  EXPECT_TRUE(log.Contains("no canvas to save"));
  EXPECT_FALSE(fs::exists(temp / "early.png"));
}

}  // namespace
}  // namespace painter_test
