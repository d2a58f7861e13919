// Carrying UI elements with scripted touches through the event system:
// lifted under the canvas while carried, following the finger, telling the
// colliders under it, and back in its place or flying back at release.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/Lua.h"
#include "engine/ui/Graphic.h"
#include "interaction_support.h"
#include "toolkit/interaction/VuiDrag.h"
#include "toolkit/interaction/lua/InteractionBindings.h"

namespace vui_drag_test {

using namespace pointer_support;
using engine::GameObject;
using engine::Input;
using engine::Vector2;
using engine::Vector3;
using engine::ui::PointerEventData;
using interaction_support::SceneTest;
using KPLibraryOrvaneVui::DragBackEffect;
using KPLibraryOrvaneVui::VuiDrag;
const auto B = engine::TouchPhase::Began, M = engine::TouchPhase::Moved, E = engine::TouchPhase::Ended;
using Strings = std::vector<std::string>;

::testing::AssertionResult Near3(Vector3 got, Vector3 want, float tol = 1e-2f) {
  // Compares the length of the difference, so the tolerance of 0.01 applies to the whole vector
  // and not to each axis. On failure both points are printed.
  if ((got - want).magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

// Holds a card inside a tray and records what its VuiDrag reports. Named stages go to the log,
// while drag steps are only counted, because their number depends on how many frames a carry
// takes.
class VuiDragTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    tray = Box("Tray", {0, 0, 100, 100});
    card = ui_support::PlaceAt<engine::ui::Graphic>(tray, "Card", {20, 30, 40, 40})->gameObject();
    // Other is the tray's second child. It makes the sibling index worth checking: a card merely
    // re-attached to the tray would end up behind it at index 1 and not at 0.
    ui_support::PlaceAt<engine::ui::Graphic>(tray, "Other", {60, 30, 20, 20});
    drag = card->AddComponent<VuiDrag>();
    auto note = [this](const char* what) {
      return [this, what](VuiDrag*, PointerEventData*) { log.push_back(what); };
    };
    drag->OnPrevBeginDragAction += note("prev");
    drag->OnBeginDragAction += note("begin");
    drag->OnEndDragAction += note("end");
    drag->OnDragAction += [this](VuiDrag*, PointerEventData* e) {
      ASSERT_NE(e, nullptr);
      ++steps;
    };
    drag->OnTweenOverAction += [this](VuiDrag*) { log.push_back("over"); };
    // The layout is settled before start is read, so that later differences come from dragging
    // alone.
    engine::ui::Canvas::ForceUpdateCanvases();
    Step();
    start = card->transform()->position();
  }
  // Queues one event for finger 0 and runs the given number of frames. Extra frames leave the
  // finger resting where it is, which gives the card time to catch up with it.
  void Touch(engine::TouchPhase phase, Vector2 at, int frames = 1) {
    Input::QueueTouch(0, phase, at);
    Step(frames);
  }
  GameObject *tray = nullptr, *card = nullptr;
  VuiDrag* drag = nullptr;
  Vector3 start;
  int steps = 0;
};

// The card keeps the distance to the finger it had at the press: the finger goes from (25, 35) to
// (135, 45), so the card moves by (110, 10) from its start and its corner does not jump to the
// finger.
TEST_F(VuiDragTest, ThePressLiftsTheCardAndItFollowsTheFinger) {
  Touch(B, {25, 35});
  EXPECT_TRUE(drag->isDragging());
  EXPECT_EQ(card->transform()->parent(), canvasGo->transform());  // lifted under "Canvas"
  EXPECT_EQ(drag->prevParent(), tray->transform());
  // While carried, the card must not catch the pointer itself, or it would hide whatever lies
  // under the finger. The release has to switch this back on.
  EXPECT_FALSE(card->GetComponent<engine::ui::Graphic>()->raycastTarget);
  EXPECT_EQ(steps, 1);  // one step at the press
  Touch(M, {135, 45}, 80);
  EXPECT_TRUE(Near3(card->transform()->position(), start + Vector3(110, 10, 0)));
  EXPECT_TRUE(Near3(drag->dragTargetWorldPos(), start + Vector3(110, 10, 0)));
  Touch(E, {135, 45});
  EXPECT_FALSE(drag->isDragging());
  // Without an automatic return only the place in the hierarchy is restored: tray as parent, index
  // 0. The world position stays where the card was let go.
  EXPECT_EQ(card->transform()->parent(), tray->transform());
  EXPECT_EQ(card->transform()->GetSiblingIndex(), 0);
  EXPECT_TRUE(card->GetComponent<engine::ui::Graphic>()->raycastTarget);
  EXPECT_TRUE(Near3(card->transform()->position(), start + Vector3(110, 10, 0)));
  EXPECT_EQ(log, (Strings{"prev", "begin", "end"}));  // the end of the drag after the up adds nothing
}

// With dragOnPointerDown off, the drag starts once the pointer passes the threshold: 5 pixels is
// too little, 35 is enough. The grab point is taken at (60, 35), so going on to (90, 35) moves the
// card by 30 pixels, not 65.
TEST_F(VuiDragTest, WithoutDraggingOnPressItBeginsWithTheDrag) {
  drag->dragOnPointerDown = false;
  Touch(B, {25, 35});
  EXPECT_FALSE(drag->isDragging());
  Touch(M, {30, 35});  // under the drag threshold
  EXPECT_FALSE(drag->isDragging());
  Touch(M, {60, 35});  // the grab is taken where the drag begins
  EXPECT_TRUE(drag->isDragging());
  Touch(M, {90, 35}, 80);
  EXPECT_TRUE(Near3(card->transform()->position(), start + Vector3(30, 0, 0)));
  Touch(E, {90, 35});
  EXPECT_EQ(log, (Strings{"prev", "begin", "end"}));
}

TEST_F(VuiDragTest, TheCollidersUnderTheTriggerHearHoverAndDrop) {
  auto* slot = ui_support::PlaceAt<engine::ui::Graphic>(canvasGo, "Slot", {130, 30, 40, 40})->gameObject();
  auto* box = slot->AddComponent<engine::BoxCollider2D>();
  box->size = {40, 40};
  // The offset centres the 40 by 40 collider on the slot, whose position is its lower-left corner,
  // so it covers exactly the slot's area.
  box->offset = {20, 20};
  const Vector3 slotCorner = slot->transform()->position();
  auto* heard = Listen(slot, {"OnHover", "OnHoverOut", "OnDrop"});
  auto* own = Listen(card, {"OnHover", "OnHoverOut", "OnDrop"});
  drag->sendHoverEvent = true;
  drag->rayCastMask = ~0;
  Touch(B, {25, 35});
  // The press already runs one drag step. No collider is under the card yet, so the card itself is
  // told OnHoverOut.
  EXPECT_EQ(log.back(), "Card:OnHoverOut");
  // The card's corner (its pivot and trigger point) comes to rest inside the slot.
  log.clear();
  // The finger moves by the gap between the two corners plus (15, 10), which brings the card's
  // corner to rest 15 right of and 10 above the slot's corner, inside the collider.
  Touch(M, {25 + (slotCorner.x - start.x) + 15, 35 + (slotCorner.y - start.y) + 10}, 80);
  // How many hover messages the 80 frames brought is of no interest, so they are dropped. The
  // one-pixel move after this gives a single step with exactly one message each.
  log.clear();
  Touch(M, {25 + (slotCorner.x - start.x) + 16, 35 + (slotCorner.y - start.y) + 10});
  EXPECT_EQ(log, (Strings{"Slot:OnHover", "Card:OnHover"}));
  log.clear();
  Touch(E, {25 + (slotCorner.x - start.x) + 16, 35 + (slotCorner.y - start.y) + 10});
  EXPECT_EQ(log, (Strings{"Slot:OnDrop", "Card:OnDrop", "end"}));
  // The two sides of a drop get different arguments: the slot receives the card, and the card
  // receives the list of colliders it was dropped on.
  EXPECT_EQ(std::any_cast<GameObject*>(heard->args.back()), card);
  EXPECT_NE(std::any_cast<std::vector<engine::Collider2D*>>(&own->args.back()), nullptr);
}

// "end" comes at the release and "over" when the flight is done. The card is back under its tray
// from the start of the flight, so its progress is read as a local position. The component is
// disabled meanwhile and must enable itself again.
TEST_F(VuiDragTest, AFlyBackRunsWithTheComponentOffAndEndsInPlace) {
  drag->releaseAutoBack = true;
  drag->backEffect = DragBackEffect::TweenPosition;
  const Vector3 local = card->transform()->localPosition();
  Touch(B, {25, 35});
  Touch(M, {125, 55}, 80);
  Touch(E, {125, 55});
  EXPECT_FALSE(drag->enabled());
  EXPECT_EQ(card->transform()->parent(), tray->transform());
  // The card starts about 100 pixels from its place. After 15 frames it must still be more than 10
  // away, and 30 frames later it must have arrived.
  Step(15);
  const Vector3 midway = card->transform()->localPosition();
  EXPECT_GT(midway.x, local.x + 10.f);  // still on its way back
  Step(30);
  EXPECT_TRUE(drag->enabled());
  EXPECT_TRUE(drag->canDrag());
  EXPECT_TRUE(Near3(card->transform()->localPosition(), local));
  EXPECT_EQ(card->transform()->GetSiblingIndex(), 0);
  EXPECT_EQ(log, (Strings{"prev", "begin", "end", "over"}));
}

// DragValidCheckEvent can veto a drag, and it is asked again when the drag would begin, so
// refusing the press alone is not enough. A refusal raises no stage, not even "prev", and leaves
// the card where it was.
TEST_F(VuiDragTest, ARefusedCheckStartsNothing) {
  int asked = 0;
  drag->DragValidCheckEvent = [&](PointerEventData* e) {
    EXPECT_NE(e, nullptr);
    ++asked;
    return false;
  };
  Touch(B, {25, 35});
  Touch(M, {60, 35}, 5);
  Touch(E, {60, 35});
  EXPECT_GE(asked, 2);  // at the press and at the drag's beginning
  EXPECT_FALSE(drag->canDrag());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Near3(card->transform()->position(), start));
}

TEST_F(VuiDragTest, AScriptPutsTheCardBackAtOnce) {
  RegisterToolkitInteractionTypes();
  RegisterToolkitInteractionBindings();
  auto lua = std::make_unique<engine::lua::State>();
  auto r = lua->DoString(R"lua(
    Drag = host.engine.GameObject.Find("Canvas/Tray/Card"):GetComponent("KPLibraryOrvaneVui.VuiDrag")
    Ends = 0
    Drag.OnEndDragAction:Add(function(d, data) Ends = Ends + 1 end)
  )lua", "vui");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  const Vector3 local = card->transform()->localPosition();
  Touch(B, {25, 35});
  Touch(M, {125, 55}, 80);
  Touch(E, {125, 55});
  EXPECT_EQ(lua->Get<int>("Ends").value(), 1);
  // No step follows this call, so Immediately has to finish within it. The effect is an argument
  // for this one return and must not overwrite the component's own backEffect.
  auto back = lua->DoString("Drag:BackPosition(host.KPLibraryOrvaneVui.DragBackEffect.Immediately)", "back");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_TRUE(Near3(card->transform()->localPosition(), local));
  EXPECT_EQ(drag->backEffect, DragBackEffect::None);  // the configured effect stays
  lua.reset();
}

}  // namespace vui_drag_test
