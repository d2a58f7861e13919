// Undo and redo snapshots of the canvas, the snapshot cap, and a seeded run
// of random strokes over every brush type whose final canvas is pinned by
// its CRC-32.
#include <gtest/gtest.h>

#include <random>
#include <span>

#include "core/CryptUtils.h"
#include "engine/core/Random.h"
#include "painting/CacheNode.h"
#include "painting/GlowLinePainter.h"
#include "painting/LinePainter.h"
#include "painter_support.h"

namespace painter_test {
namespace {

using namespace SkeletonPainter;

class RecordingTest : public PainterTest {
 protected:
  LinePainter* Line(int side = 32) {
    auto* p = Make<LinePainter>(side, side);
    p->set_PenTexs({SoftBrush(6)});
    p->set_PenColors({Color::red});
    p->set_DrawParticle(true);
    p->Init();
    return p;
  }
  struct Counts {
    int undo = -9, redo = -9;
  };
  Counts Push(CanvasRecording& r, TexturePainter& p, bool empty = false) {
    Counts c;
    r.PushRecording(p.Rt().get(), p.PMRt().get(), empty, c.undo, c.redo);
    return c;
  }
};

TEST_F(RecordingTest, UndoAndRedoRestoreTheCanvasExactly) {
  auto* p = Line();
  CanvasRecording r;
  Push(r, *p, true);
  const auto blank = Pixels(*p->Rt()), blankMask = Pixels(*p->PMRt());
  Stroke(*p, {{4, 4}, {28, 20}, {28, 28}});
  Push(r, *p);
  const auto one = Pixels(*p->Rt()), oneMask = Pixels(*p->PMRt());
  Stroke(*p, {{4, 28}, {20, 4}, {22, 4}});
  Push(r, *p);
  const auto two = Pixels(*p->Rt());
  int undo = 0, redo = 0;
  EXPECT_FALSE(r.PopUndoRecording(p->CanvasMat().get(), undo, redo));
  EXPECT_EQ(Differences(Pixels(*p->Rt()), one), 0);
  EXPECT_EQ(Differences(Pixels(*p->PMRt()), oneMask), 0);
  EXPECT_EQ(undo, 1);
  EXPECT_EQ(redo, 1);
  EXPECT_TRUE(r.PopUndoRecording(p->CanvasMat().get(), undo, redo)) << "the first snapshot was pushed as empty";
  EXPECT_EQ(Differences(Pixels(*p->Rt()), blank), 0);
  EXPECT_EQ(Differences(Pixels(*p->PMRt()), blankMask), 0);
  // At the oldest: nothing restored, true, 0 and the rest to redo.
  Stroke(*p, {{4, 16}, {28, 16}, {30, 16}});
  const auto scribbled = Pixels(*p->Rt());
  EXPECT_TRUE(r.PopUndoRecording(p->CanvasMat().get(), undo, redo));
  EXPECT_EQ(undo, 0);
  EXPECT_EQ(redo, 2);
  EXPECT_EQ(Differences(Pixels(*p->Rt()), scribbled), 0);
  EXPECT_FALSE(r.PopRedoRecording(p->CanvasMat().get(), undo, redo));
  EXPECT_FALSE(r.PopRedoRecording(p->CanvasMat().get(), undo, redo));
  EXPECT_EQ(Differences(Pixels(*p->Rt()), two), 0);
  // At the newest: nothing restored, true, number - 1 and 0.
  EXPECT_TRUE(r.PopRedoRecording(p->CanvasMat().get(), undo, redo));
  EXPECT_EQ(undo, 2);
  EXPECT_EQ(redo, 0);
}

TEST_F(RecordingTest, EndsAndEmptyLists) {
  auto* p = Line();
  CanvasRecording r;
  int undo = -1, redo = -1;
  EXPECT_TRUE(r.PopUndoRecording(p->CanvasMat().get(), undo, redo));
  EXPECT_EQ(undo, 0);
  EXPECT_EQ(redo, 0);
  EXPECT_TRUE(r.PopRedoRecording(p->CanvasMat().get(), undo, redo));
  Push(r, *p);
  Tap(*p, 16, 16);
  const auto painted = Pixels(*p->Rt());
  EXPECT_TRUE(r.PopUndoRecording(p->CanvasMat().get(), undo, redo)) << "one snapshot: nothing to undo to";
  EXPECT_EQ(undo, 0);
  EXPECT_EQ(redo, 0);
  EXPECT_EQ(Differences(Pixels(*p->Rt()), painted), 0);
  // A snapshot pushed without textures keeps none and restores nothing.
  CanvasRecording bare;
  bare.PushRecording(nullptr, nullptr, false, undo, redo);
  bare.PushRecording(nullptr, nullptr, false, undo, redo);
  EXPECT_FALSE(bare.nodes().front().Main);
  EXPECT_FALSE(bare.PopUndoRecording(p->CanvasMat().get(), undo, redo));
  EXPECT_EQ(Differences(Pixels(*p->Rt()), painted), 0);
}

TEST_F(RecordingTest, PushAfterUndoDropsTheRedoBranch) {
  auto* p = Line();
  CanvasRecording r;
  Push(r, *p);
  Push(r, *p);
  int undo, redo;
  r.PopUndoRecording(p->CanvasMat().get(), undo, redo);
  const auto dropped = r.nodes().back().Main;
  const Counts c = Push(r, *p);
  EXPECT_EQ(c.undo, 1);
  EXPECT_EQ(c.redo, 0);
  EXPECT_EQ(r.count(), 2);
  EXPECT_FALSE(dropped->IsAlive()) << "a dropped snapshot's textures are destroyed";
}

TEST_F(RecordingTest, SnapshotCapHolds) {
  struct Case {
    int cap;
    int pushes;
    int lowerTo;  // the cap after the pushes (0: unchanged)
    int held;     // after one more push
  };
  const Case cases[] = {
      {3, 3, 0, 3},   // the fourth push drops the oldest
      {0, 5, 0, 6},   // no cap
      {5, 5, 2, 2},   // a cap lowered below the count trims at the next push
      {-1, 2, 0, 3},  // negative: no cap
  };
  for (const Case& c : cases) {
    auto* p = Line();
    CanvasRecording r;
    r.recordingMaxNum = c.cap;
    for (int i = 0; i < c.pushes; ++i) {
      Tap(*p, 4.f + 4 * i, 16);
      Push(r, *p);
    }
    const auto second = r.count() > 1 ? r.nodes()[1].Main : nullptr;
    if (c.lowerTo) r.recordingMaxNum = c.lowerTo;
    const Counts n = Push(r, *p);
    EXPECT_EQ(r.count(), c.held) << c.cap << "/" << c.lowerTo;
    EXPECT_EQ(n.undo, c.held - 1);
    if (c.cap == 3) {
      EXPECT_EQ(r.nodes().front().Main, second) << "the oldest went";
    }
    engine::DestroyImmediate(p->gameObject());
  }
}

// The byte budget holds with any cap: the oldest snapshots go first, the
// newest is always kept, and what is kept still restores exactly.
TEST_F(RecordingTest, TheByteBudgetDropsTheOldestWhateverTheCap) {
  constexpr std::size_t kSnapshot = 2 * 32 * 32 * 4;  // canvas and mask of 32 x 32
  struct Case {
    std::size_t budget;
    int cap;
    int held;  // after six pushes
  };
  const Case cases[] = {
      {3 * kSnapshot, 0, 3},       // the budget alone
      {3 * kSnapshot, 10, 3},      // a larger cap does not lift the budget
      {3 * kSnapshot, 2, 2},       // a smaller cap still rules
      {kSnapshot / 2, 0, 1},       // a budget below one snapshot keeps the newest
      {0, 0, 6},                   // no budget
      {CanvasRecording::kDefaultByteBudget, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.budget << " bytes, cap " << c.cap);
    auto* p = Line();
    CanvasRecording r;
    r.byteBudget = c.budget;
    r.recordingMaxNum = c.cap;
    std::vector<std::vector<Color32>> pictures;
    std::vector<std::shared_ptr<engine::Texture2D>> first;
    for (int i = 0; i < 6; ++i) {
      Tap(*p, 4.f + 4 * i, 16);
      pictures.push_back(Pixels(*p->Rt()));
      const Counts n = Push(r, *p);
      EXPECT_EQ(n.undo, r.count() - 1);
      if (i == 0) first.push_back(r.nodes().front().Main);
    }
    EXPECT_EQ(r.count(), c.held);
    if (c.budget > 0) {
      EXPECT_LE(r.bytesHeld(), std::max(c.budget, kSnapshot));
    }
    EXPECT_EQ(r.bytesHeld(), static_cast<std::size_t>(c.held) * kSnapshot);
    if (c.held < 6) {
      EXPECT_FALSE(first.front()->IsAlive()) << "the oldest went, its texture destroyed";
    }
    // Undo back through what is kept: each step shows its own picture.
    int undo = 0, redo = 0;
    for (int k = 1; k < c.held; ++k) {
      r.PopUndoRecording(p->CanvasMat().get(), undo, redo);
      EXPECT_EQ(Differences(Pixels(*p->Rt()), pictures[static_cast<std::size_t>(5 - k)]), 0) << k;
    }
    engine::DestroyImmediate(p->gameObject());
  }
}

// While the recording grows, the next snapshot's storage is made ready on a
// worker after each push: one snapshot's worth at most, none once the
// recording reuses what it drops, none after Clear; never part of
// bytesHeld, and every snapshot still holds exactly its picture.
TEST_F(RecordingTest, StorageIsMadeReadyOnlyWhileTheRecordingGrows) {
  constexpr std::size_t kSnapshot = 2 * 32 * 32 * 4;
  struct Case {
    bool readyAhead;
    std::size_t budget;
    int cap;
    std::vector<std::size_t> ready;  // readyBytes after each push
  };
  const Case cases[] = {
      {true, 0, 0, {kSnapshot, kSnapshot, kSnapshot, kSnapshot, kSnapshot}},  // no limit: always growing
      {true, 3 * kSnapshot, 0, {kSnapshot, kSnapshot, 0, 0, 0}},            // full at three
      {true, 0, 2, {kSnapshot, 0, 0, 0, 0}},                                // the cap, not the budget
      {false, 0, 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.budget << " bytes, cap " << c.cap << ", ready ahead " << c.readyAhead);
    auto* p = Line();
    CanvasRecording r;
    r.readyAhead = c.readyAhead;
    r.byteBudget = c.budget;
    r.recordingMaxNum = c.cap;
    std::vector<std::vector<Color32>> pictures, masks;
    for (std::size_t i = 0; i < c.ready.size(); ++i) {
      Tap(*p, 4.f + 5 * static_cast<float>(i), 10.f + 3 * static_cast<float>(i));
      pictures.push_back(Pixels(*p->Rt()));
      masks.push_back(Pixels(*p->PMRt()));
      Push(r, *p);
      EXPECT_EQ(r.readyBytes(), c.ready[i]) << "after push " << i;
      EXPECT_EQ(r.bytesHeld(), static_cast<std::size_t>(r.count()) * kSnapshot);
    }
    const std::size_t first = pictures.size() - static_cast<std::size_t>(r.count());
    for (int k = 0; k < r.count(); ++k) {
      const auto& node = r.nodes()[static_cast<std::size_t>(k)];
      EXPECT_EQ(Differences(Pixels(*node.Main), pictures[first + static_cast<std::size_t>(k)]), 0) << k;
      EXPECT_EQ(Differences(Pixels(*node.Mask), masks[first + static_cast<std::size_t>(k)]), 0) << k;
    }
    // An undo and a push drop the redo snapshot and reuse it: what was made ready stays for later.
    int undo = 0, redo = 0;
    r.PopUndoRecording(p->CanvasMat().get(), undo, redo);
    Tap(*p, 20, 20);
    const auto last = Pixels(*p->Rt());
    Push(r, *p);
    EXPECT_EQ(r.readyBytes(), c.ready.back());
    EXPECT_EQ(Differences(Pixels(*r.nodes().back().Main), last), 0);
    r.Clear();
    EXPECT_EQ(r.readyBytes(), 0u);
    EXPECT_EQ(r.count(), 0);
    engine::DestroyImmediate(p->gameObject());
  }
}

// A canvas of another size finds no ready storage of its size and is copied
// whole all the same; a recording cleared or destroyed straight after a push,
// with its worker still busy, goes cleanly.
TEST_F(RecordingTest, ReadyStorageOfTheWrongSizeOrLeftBehind) {
  auto* small = Line(32);
  Tap(*small, 10, 10);
  const auto smallPicture = Pixels(*small->Rt());
  auto* large = Line(48);
  Tap(*large, 30, 12);
  const auto largePicture = Pixels(*large->Rt()), largeMask = Pixels(*large->PMRt());
  {
    CanvasRecording r;
    Push(r, *small);
    Push(r, *large);
    EXPECT_EQ(r.nodes().back().Main->width(), 48);
    EXPECT_EQ(Differences(Pixels(*r.nodes().back().Main), largePicture), 0);
    EXPECT_EQ(Differences(Pixels(*r.nodes().back().Mask), largeMask), 0);
    EXPECT_EQ(r.readyBytes(), std::size_t{2 * 48 * 48 * 4});
    Push(r, *small);
    EXPECT_EQ(Differences(Pixels(*r.nodes().back().Main), smallPicture), 0);
    EXPECT_EQ(Differences(Pixels(*r.nodes()[1].Main), largePicture), 0) << "the snapshot before is untouched";
  }
  for (int round = 0; round < 8; ++round) {
    CanvasRecording r;
    Push(r, *large);
    if (round % 2) {
      r.Clear();
      Push(r, *small);
      EXPECT_EQ(Differences(Pixels(*r.nodes().back().Main), smallPicture), 0);
    }
  }
}

// Every brush of the painters, driven by one seeded generator: taps, strokes
// (zero-length and off-canvas moves included), palette and parameter
// changes, snapshots with undo and redo. The final canvas is pinned by CRC.
TEST_F(RecordingTest, SeededRandomRunAcrossAllBrushes) {
  const int kSize = 48;
  std::vector<std::shared_ptr<engine::Texture>> brushes{SoftBrush(6), SoftBrush(4), Square(3, {255, 0, 0, 255}),
                                                        Square(2, {0, 0, 255, 255})};
  std::shared_ptr<engine::RenderTexture> rt, pm;
  std::shared_ptr<engine::Material> canvasMat;
  CanvasRecording r;
  r.recordingMaxNum = 4;
  engine::Random::InitState(7);
  std::mt19937 rng(99);
  // Plain arithmetic on the generator's words: the same numbers everywhere.
  auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() >> 8) / 16777216.f; };
  auto coordinate = [&] { return uniform(-6.f, kSize + 6.f); };
  for (int round = 0; round < 40; ++round) {
    const auto type = static_cast<PaintTypes>(1 + round % 17);
    auto* go = engine::GameObject::Create("Round");
    if (round == 0) {
      engine::Screen::SetResolution(kSize, kSize);
      auto* cam = engine::GameObject::Create("Main Camera");
      cam->tag = "MainCamera";
      cam->transform()->set_position({0, 0, -10});
      auto* c = cam->AddComponent<engine::Camera>();
      c->orthographic = true;
      c->orthographicSize = kSize / 200.f;
      canvasH = kSize;
    }
    TexturePainter* p = AddPainter(go, type);
    ASSERT_NE(p, nullptr);
    p->set_CanvasSize({static_cast<float>(kSize), static_cast<float>(kSize)});
    p->set_Rt(rt);
    p->set_PMRt(pm);
    p->set_CanvasMat(canvasMat);
    p->set_PenColors({Color(0.9f, 0.1f, 0.2f, 1), Color(0.1f, 0.7f, 0.3f, 1), Color(0.2f, 0.3f, 0.9f, 0.8f)});
    p->set_PenTexs(brushes);
    if (round % 5 == 4) p->set_SourceTex(Checker(round % 2 ? 64 : 8, 2, {255, 220, 0, 255}, {120, 0, 160, 255}));
    p->set_DrawParticle(round % 3 == 0);
    p->set_BrushScale(uniform(0.5f, 2.f));
    p->set_DrawLerpDamp(uniform(0.1f, 1.5f));
    p->set_ChangeRate(uniform(1.f, 30.f));
    p->set_Discrete({0, 4});
    p->Init();
    rt = p->Rt();
    pm = p->PMRt();
    canvasMat = p->CanvasMat();
    if (type != PaintTypes::Bucket || round < 10) {  // one fill early, not one that hides the rest
      for (int stroke = 0; stroke < 3; ++stroke) {
        Step(1, 0.02f);
        float x = coordinate(), y = coordinate();
        p->ClickDraw(Screen(x, y), nullptr);
        for (int move = 0; move < 6; ++move) {
          if (rng() % 5 != 0) {  // some moves stay still
            x = coordinate();
            y = coordinate();
          }
          p->Drawing(Screen(x, y), nullptr, rng() % 7 == 0);
        }
        p->EndDraw();
      }
    }
    int undo, redo;
    r.PushRecording(rt.get(), pm.get(), false, undo, redo);
    ASSERT_LE(r.count(), 4);
    if (round % 4 == 3) r.PopUndoRecording(canvasMat.get(), undo, redo);
    if (round % 8 == 7) r.PopRedoRecording(canvasMat.get(), undo, redo);
    engine::DestroyImmediate(go);
  }
  const auto bytes = [](const engine::Texture& t) {
    auto px = t.pixelData();
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(px.data()),
                                     reinterpret_cast<const std::uint8_t*>(px.data()) + px.size() * 4);
  };
  const std::uint32_t canvasCrc = TAMSEL::CryptUtils::CRC32(bytes(*rt));
  const std::uint32_t maskCrc = TAMSEL::CryptUtils::CRC32(bytes(*pm));
  ExpectGolden("random_run", *rt);
  EXPECT_EQ(canvasCrc, 520097358u);
  EXPECT_EQ(maskCrc, 1588988331u);
}

}  // namespace
}  // namespace painter_test
