// Carrying 2D sprites with scripted touches in a real scene: what starts a
// drag, how the sprite follows, what it tells the objects around its
// trigger point, the back effects at release, and a script driving it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/Lua.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "interaction_support.h"
#include "toolkit/interaction/SpriteDrag.h"
#include "toolkit/interaction/lua/InteractionBindings.h"

namespace sprite_drag_test {

using namespace pointer_support;
using engine::GameObject;
using engine::Input;
using engine::Vector2;
using engine::Vector3;
using interaction_support::SceneTest;
using KPLibraryOrvaneVui::DragBackEffect;
using KPLibraryOrvaneVui::SpriteDrag;
using KPLibraryOrvaneVui::TriggerType;
const auto B = engine::TouchPhase::Began, M = engine::TouchPhase::Moved, E = engine::TouchPhase::Ended;
using Strings = std::vector<std::string>;

::testing::AssertionResult Near3(Vector3 got, Vector3 want, float tol = 1e-3f) {
  // The tolerance is the length of the difference vector, so it bounds the three axes together
  // rather than each one alone.
  if ((got - want).magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

// Drag events and the messages noted by Recorder components go into the same log, so a test can
// check their order across objects. Drag steps are only counted, in drags. Down, MoveTo and Up
// queue one touch event and then step the world, so every check after them sees that event already
// handled.
class SpriteDragTest : public SceneTest {
 protected:
  // A 2 x 2 sprite with a collider.
  GameObject* Sprite(const char* name, Vector3 at, int order = 0) {
    auto* go = Box2D(name, at);
    go->AddComponent<engine::SpriteRenderer>()->sortingOrder = order;
    return go;
  }
  SpriteDrag* Piece(Vector3 at = {0, 0, 0}) {
    auto* d = Sprite("Piece", at)->AddComponent<SpriteDrag>();
    // Only the first entry names its type; the braces after it convert to that pair. Each handler
    // keeps its own std::string copy of the word it logs.
    for (auto [event, what] : {std::pair{&d->OnPrevBeginDragAction, "prev"}, {&d->OnBeginDragAction, "begin"},
                               {&d->OnEndDragAction, "end"}, {&d->OnTweenStartAction, "tween"},
                               {&d->OnTweenBackAction, "back"}})
      *event += [this, what = std::string(what)](SpriteDrag*) { log.push_back(what); };
    // This fires on every held frame, so it is counted instead of logged; otherwise it would bury
    // the single events the tests compare.
    d->OnDragAction += [this](SpriteDrag*) { ++drags; };
    Step();  // first frame
    return d;
  }
  // The press, and the first frame held (a drag step: the drag begins).
  void Down(Vector2 at) { Input::QueueTouch(0, B, at), Step(2); }
  void MoveTo(Vector2 at) { Input::QueueTouch(0, M, at), Step(); }
  void Up(Vector2 at) { Input::QueueTouch(0, E, at), Step(); }
  int drags = 0;
};

TEST_F(SpriteDragTest, ThePieceFollowsTheFingerWithAGrowingFollowFactor) {
  SpriteDrag* d = Piece();
  const Vector3 start = d->transform()->position();
  Down(Screen(0.5f, 0));  // grabbed half a unit right of its origin
  EXPECT_TRUE(d->m_isDown);
  EXPECT_EQ(d->mousePressPosition(), Vector3(Screen(0.5f, 0).x, Screen(0.5f, 0).y, 0));
  // The first drag step begins and moves nothing.
  EXPECT_TRUE(d->isDragging());
  EXPECT_FLOAT_EQ(d->m_dragMoveDamp, 0.3f);
  EXPECT_TRUE(Near3(d->transform()->position(), start));
  EXPECT_TRUE(Near3(d->m_dragOffset, {-0.5f, 0, 0}));
  // The goal is the finger plus the grab offset: (3.5, 1) + (-0.5, 0) = (3, 1). The factor has
  // grown from 0.3 to 0.31 by the time it is applied, which puts the piece at (0.93, 0.31).
  MoveTo(Screen(3.5f, 1));  // 31 % of the way
  EXPECT_TRUE(Near3(d->transform()->position(), Vector3(3, 1, 0) * 0.31f));
  // At 0.01 a step, 0.31 needs 69 more steps to reach 1, so 70 leave one to spare. With the factor
  // at 1 the piece no longer lags behind its goal.
  Step(70);
  EXPECT_GE(d->m_dragMoveDamp, 1.f - 1e-4f);
  EXPECT_TRUE(Near3(d->transform()->position(), {3, 1, 0}, 1e-4f));
  // With the origin point the origin sits under the finger plus the offset.
  d->isDragOriginPoint = true;
  d->dragOffset = {0, 2};
  // The goal is now (-2, -2) + (0, 2) = (-2, 0). The grab offset has dropped out, or x would end
  // at -2.5.
  MoveTo(Screen(-2, -2));
  EXPECT_TRUE(Near3(d->transform()->position(), {-2, 0, 0}, 1e-4f));
  Up(Screen(-2, -2));
  EXPECT_FALSE(d->isDragging());
  EXPECT_EQ(log, (Strings{"prev", "begin", "end"}));
  // The event comes on held frames even when the finger rests: two moves and 70 still frames make
  // 72, and one more falls in Down or Up. Changing the number of steps in any helper changes this
  // count.
  EXPECT_EQ(drags, 73);
}

// The piece spans x from -1 to 1 and the sprite above it 0.5 to 2.5, so a press at 0.8 hits both
// and one at -0.5 the piece alone. The panel covers pixel rows 80 to 100, which is world y from 3
// to 5; the last row presses at pixel y 95.
TEST_F(SpriteDragTest, WhatAPressStarts) {
  SpriteDrag* d = Piece();
  Sprite("Above", {1.5f, 0, 0}, 5);  // overlaps the piece's right edge, drawn over it
  Box("Panel", {0, 80, 200, 20});     // UI along the top
  Sprite("UnderPanel", {0, 4, 0});
  d->transform()->set_position({0, 3.5f, 0});  // its top reaches under the panel
  struct Row {
    const char* what;
    Vector3 piece;
    Vector2 press;
    bool ignoreTop;
    bool starts;
  } rows[] = {
      {"its own collider", {0, 0, 0}, Screen(-0.5f, 0), true, true},
      {"a sprite above it", {0, 0, 0}, Screen(0.8f, 0), true, false},
      {"a sprite above it, not only the top", {0, 0, 0}, Screen(0.8f, 0), false, true},
      {"empty ground", {0, 0, 0}, Screen(-5, -3), false, false},
      {"under the UI", {0, 4.5f, 0}, Screen(0, 4.5f), true, false},
  };
  // One piece serves all rows, so each row puts it back in place and ends with a release, leaving
  // no press for the next one.
  for (const Row& row : rows) {
    d->transform()->set_position(row.piece);
    d->dragIgnoreTop = row.ignoreTop;
    Down(row.press);
    EXPECT_EQ(d->m_isDown, row.starts) << row.what;
    Up(row.press);
  }
  // The switch of scripts counts even without the UI check.
  d->transform()->set_position({0, 0, 0});
  d->dragCheckVui = false;
  // The flag is static and would outlive this test, but SceneTest clears it in both SetUp and
  // TearDown. The press below repeats the first row, which was accepted while the flag was off.
  InputTool::isOnUI = true;
  Down(Screen(-0.5f, 0));
  EXPECT_FALSE(d->m_isDown);
}

TEST_F(SpriteDragTest, TwoFingersFreezeIt) {
  SpriteDrag* d = Piece();
  Down(Screen(0, 0));
  MoveTo(Screen(1, 0));
  Step(5);
  // After six drag steps the factor is only about 0.36, so the piece is still on its way to the
  // finger. A missing freeze would therefore show even before the finger moves again.
  const Vector3 held = d->transform()->position();
  Input::QueueTouch(1, B, {190, 90});
  // The first finger moves on as well, so the check covers both the unfinished easing and a new
  // goal.
  Input::QueueTouch(0, M, Screen(4, 0));
  Step(5);
  EXPECT_TRUE(Near3(d->transform()->position(), held));
  Input::QueueTouch(0, E, Screen(4, 0));
  Step();
  EXPECT_TRUE(d->isDragging());  // the release went unseen
  Input::QueueTouch(1, E, {190, 90});
  Step();
  // Button 0 comes back with the mouse alone; its release ends the drag.
  Input::QueueMouseButton(0, true, Screen(4, 0));
  Step();
  Input::QueueMouseButton(0, false, Screen(4, 0));
  Step();
  EXPECT_FALSE(d->isDragging());
}

TEST_F(SpriteDragTest, HoverAndDropGoToWhatLiesAroundTheTrigger) {
  SpriteDrag* d = Piece();
  d->sendHoverEvent = true;
  d->dragChangeOrder = 10;  // carried above everything
  const char* heard[] = {"OnHover", "OnHoverOut", "OnDrop"};
  auto* own = Listen(d->gameObject(), {heard[0], heard[1], heard[2]});
  auto* bin = Listen(Sprite("Bin", {5, 0, 0}, 1), {heard[0], heard[1], heard[2]});
  Listen(Sprite("Floor", {5, 0, 0}, 0), {heard[0], heard[1], heard[2]});
  // The piece is carried to x = 4.5, over the bin and the floor (4 to 6).
  struct Row {
    const char* what;
    TriggerType type;
    bool ignoreBottom;
    Vector3 trigger;  // the trigger point, from the piece
    Strings messages;
  } rows[] = {
      {"nothing there", TriggerType::Point, true, {-9, -3, 0}, {"Piece:OnHoverOut", "end"}},
      // Carried, its own collider comes first: only it hears. Put down, the bin is on top.
      {"first only", TriggerType::Point, true, {0, 0, 0}, {"Piece:OnHover", "Bin:OnDrop", "Piece:OnDrop", "end"}},
      {"all", TriggerType::Point, false, {0, 0, 0},
       {"Bin:OnHover", "Floor:OnHover", "Piece:OnHover", "Bin:OnDrop", "Floor:OnDrop", "Piece:OnDrop", "end"}},
      {"a circle reaching them", TriggerType::Circle, false, {0, 3, 0},
       {"Bin:OnHover", "Floor:OnHover", "Piece:OnHover", "Bin:OnDrop", "Floor:OnDrop", "Piece:OnDrop", "end"}},
      {"a circle short of them", TriggerType::Circle, false, {0, 3.5f, 0}, {"Piece:OnHoverOut", "end"}},
      {"a range reaching down to them", TriggerType::Range, false, {0, 3.5f, 0},
       {"Bin:OnHover", "Floor:OnHover", "Piece:OnHover", "Bin:OnDrop", "Floor:OnDrop", "Piece:OnDrop", "end"}},
  };
  auto* trigger = Object("Trigger", {0, 0, 0});
  trigger->transform()->SetParent(d->transform(), false);
  d->triggerPos = trigger->transform();
  // The colliders' top edges lie at y = 1. From y = 3 the distance down is 2, within 2.2; from y =
  // 3.5 it is 2.5, out of reach.
  d->triggerRadius = 2.2f;
  // The range counts as half extents: from y = 3.5 it reaches down to 0.9, just past the top edges
  // at 1. Taken as a full height, 2.6 would stop at 2.2 and the last row would hear nothing.
  d->triggerRange = {0.5f, 2.6f};
  for (const Row& row : rows) {
    d->transform()->set_position({0, 0, 0});
    d->triggerType = row.type;
    d->dropIgnoreBottom = row.ignoreBottom;
    // The trigger is a child of the piece, so this offset travels with it: {0, 3, 0} ends at (4.5,
    // 3) once the piece has arrived.
    trigger->transform()->set_localPosition(row.trigger);
    Down(Screen(0, 0));
    MoveTo(Screen(4.5f, 0));
    // Long enough for the follow factor to reach 1, so the trigger point stands exactly where the
    // rows assume.
    Step(75);
    // What remains is one held frame and the release. A hover is still expected although nothing
    // has changed for many frames, because it is repeated during the drag and not sent on entry
    // alone.
    log.clear();
    Step();
    Up(Screen(4.5f, 0));
    EXPECT_EQ(log, row.messages) << row.what;
  }
  // The bin is told which object came; the piece the list of colliders.
  ASSERT_FALSE(bin->args.empty());
  // The last row ends with a drop, so the newest argument is that of OnDrop.
  EXPECT_EQ(std::any_cast<GameObject*>(bin->args.back()), d->gameObject());
  const auto* list = std::any_cast<std::vector<engine::Collider2D*>>(&own->args.back());
  ASSERT_NE(list, nullptr);
  // The bin, the floor and the piece's own collider. The piece is in the list, yet hears one
  // message, not a second one as a found object.
  EXPECT_EQ(list->size(), 3u);
}

TEST_F(SpriteDragTest, TheBackEffectsAtRelease) {
  struct Row {
    DragBackEffect effect;
    bool gone;
    bool backEvent;
  } rows[] = {
      {DragBackEffect::None, false, false},          {DragBackEffect::Immediately, false, false},
      {DragBackEffect::TweenPosition, false, true},  {DragBackEffect::TweenScale, false, true},
      {DragBackEffect::ScaleDestroy, true, true},    {DragBackEffect::FadeOutDestroy, true, true},
      {DragBackEffect::Destroy, true, false},
  };
  for (const Row& row : rows) {
    const std::string what = "effect " + std::to_string(static_cast<int>(row.effect));
    SpriteDrag* d = Piece({1, 1, 0});
    // The Ref tests false once the object is destroyed, which is how the destroying effects are
    // recognised below. The raw pointers d and r must not be used after that.
    engine::Ref<GameObject> go = d->gameObject();
    // With this set, even the None row must end at its starting point (1, 1, 0); it just raises no
    // back event.
    d->releaseAutoBack = true;
    d->backEffect = row.effect;
    d->dragChangeOrder = 3;
    d->dragOffsetZ = -1;
    auto* r = go->GetComponent<engine::SpriteRenderer>();
    log.clear();
    Down(Screen(1, 1));
    MoveTo(Screen(4, 1));
    Step(80);
    EXPECT_EQ(r->sortingOrder, 3) << what;
    EXPECT_NEAR(d->transform()->position().z, -1.f, 1e-4f) << what;
    Up(Screen(4, 1));
    const bool tweened = row.effect == DragBackEffect::TweenPosition || row.effect == DragBackEffect::TweenScale ||
                         row.effect == DragBackEffect::ScaleDestroy || row.effect == DragBackEffect::FadeOutDestroy;
    // Checked before any further step, while the tween is still running: the piece is disabled and
    // cannot be picked up again until it is back.
    if (tweened) {
      EXPECT_FALSE(d->enabled()) << what;
      EXPECT_FALSE(d->canDrag()) << what;
    }
    if (row.effect == DragBackEffect::FadeOutDestroy) {
      // Piece() adds no CanvasGroup, so the effect itself must have put one there.
      EXPECT_NE(go->GetComponent<engine::ui::CanvasGroup>(), nullptr);
    }
    Step(40);  // past the half second
    EXPECT_EQ(!go, row.gone) << what;
    // Counted rather than searched for, so a back event raised twice fails too. Immediately and
    // Destroy run no tween and raise none.
    EXPECT_EQ(std::count(log.begin(), log.end(), "back"), row.backEvent ? 1 : 0) << what;
    EXPECT_EQ(log.front(), "prev") << what;
    if (!row.gone) {
      EXPECT_TRUE(d->enabled()) << what;
      EXPECT_TRUE(d->canDrag()) << what;
      EXPECT_TRUE(Near3(d->transform()->position(), {1, 1, 0}, 1e-3f)) << what;
      EXPECT_TRUE(Near3(d->transform()->localScale(), {1, 1, 1}, 1e-3f)) << what;
      EXPECT_EQ(r->sortingOrder, 0) << what;
      // Surviving pieces are removed, and a frame passes, so the next row's press at the same spot
      // meets only its own piece.
      engine::Destroy(go.get());
      Step();
    }
  }
}

TEST_F(SpriteDragTest, AScaleChangeIsUndoneAtReleaseEvenWhenItShrankToNothing) {
  // The factor scales the piece while carried; the release tweens back to
  // the size it had whenever the factor changed it, 0 included.
  for (float factor : {2.f, 0.f, 1.f}) {
    SpriteDrag* d = Piece();
    engine::Ref<GameObject> go = d->gameObject();
    // For 0 the old size cannot be won back by dividing by the factor; it has to be remembered
    // from before the drag. A factor of 1 leaves nothing to undo.
    d->dragChangeScale = factor;
    Down(Screen(0, 0));
    Step(20);
    EXPECT_TRUE(Near3(d->transform()->localScale(), Vector3::one * factor, 1e-3f)) << factor;
    Up(Screen(0, 0));
    Step(20);
    EXPECT_TRUE(Near3(d->transform()->localScale(), Vector3::one, 1e-3f)) << factor;
    engine::Destroy(go.get());
    Step();
  }
}

TEST_F(SpriteDragTest, TheValidityCheckHoldsTheDragUntilItAgrees) {
  SpriteDrag* d = Piece();
  bool allowed = false;
  int asked = 0;
  d->DragValidCheckEvent = [&] {
    ++asked;
    return allowed;
  };
  Down(Screen(0, 0));
  MoveTo(Screen(1, 0));
  Step(2);
  // Five frames have passed since the press was queued: two in Down, one in MoveTo and two here.
  // The check is asked once on each of them except the press frame itself.
  EXPECT_EQ(asked, 4);
  EXPECT_FALSE(d->isDragging());
  EXPECT_FALSE(d->canDrag());
  // Not even the event before the begin is raised while the check refuses.
  EXPECT_TRUE(log.empty());
  allowed = true;
  // The press is still held, so the drag starts on the next frame without a new one.
  Step();
  EXPECT_TRUE(d->isDragging());
  EXPECT_TRUE(d->canDrag());
  // Losing the focus lets go.
  d->OnApplicationFocus(false);
  EXPECT_FALSE(d->isDragging());
  EXPECT_EQ(log, (Strings{"prev", "begin", "end"}));
  // Setting canDrag off drops the press as well.
  Up(Screen(1, 0));
  Down(Screen(0.5f, 0));
  EXPECT_TRUE(d->m_isDown);
  d->set_canDrag(false);
  EXPECT_FALSE(d->m_isDown);
}

TEST_F(SpriteDragTest, AScriptCarriesAPieceAndPutsItBack) {
  Piece();
  RegisterToolkitInteractionTypes();
  RegisterToolkitInteractionBindings();
  auto lua = std::make_unique<engine::lua::State>();
  // The globals Drag, Ends and EndX carry the state from this chunk to the later ones; the local
  // is gone when it returns.
  auto r = lua->DoString(R"lua(
    local drag = host.engine.GameObject.Find("Piece"):GetComponent("KPLibraryOrvaneVui.SpriteDrag")
    Drag = drag
    drag.dragChangeScale = 2
    drag.backEffect = host.KPLibraryOrvaneVui.DragBackEffect.Immediately
    drag.DragValidCheckEvent = function() return true end
    Ends = 0
    drag.OnEndDragAction:Add(function(d) Ends = Ends + 1; EndX = d.dragTarget.position.x end)
  )lua", "drag");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  Down(Screen(0, 0));
  MoveTo(Screen(2, 0));
  Step(80);
  EXPECT_TRUE(lua->DoString("Dragging = Drag.isDragging; Scale = Drag.dragTarget.localScale.x", "read").ok());
  EXPECT_TRUE(lua->Get<bool>("Dragging").value());
  EXPECT_NEAR(lua->Get<float>("Scale").value(), 2.f, 1e-4f);
  Up(Screen(2, 0));
  EXPECT_EQ(lua->Get<int>("Ends").value(), 1);
  // EndX was read inside the end callback, so it shows that the piece still stood at the release
  // point when the event was raised.
  EXPECT_NEAR(lua->Get<float>("EndX").value(), 2.f, 1e-3f);
  auto back = lua->DoString("Drag:BackPosition(); X = Drag.dragTarget.position.x; Valid = Drag.DragValidCheckEvent", "back");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_NEAR(lua->Get<float>("X").value(), 0.f, 1e-4f);
  // The script reads the property without calling it, so true here means that the function it
  // assigned comes back as a non-nil value.
  EXPECT_TRUE(lua->Get<bool>("Valid").value());
  // The piece still holds the script's check and its end callback at this point; the state is
  // closed before TearDown takes the scene down.
  lua.reset();
}

}  // namespace sprite_drag_test
