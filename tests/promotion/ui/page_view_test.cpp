// The paged banner row: swipes and drags turn one page, the content glides
// to it, the dots follow and turn pages on a tap, and scripts drive it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Touches.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "promotion/PromotionTypes.h"
#include "promotion/lua/PromotionUiBindings.h"
#include "promotion/ui/PageIndicator.h"
#include "promotion/ui/PageView.h"

namespace page_view_test {

using namespace engine;
using namespace engine::ui;
using MoreGame::UI::PageIndicator;
using MoreGame::UI::PageView;

// Both anchors are set to the same point, so the size given is the real size and `at` is the
// offset of the pivot from that anchor. With anchor and pivot {0, 0} at {0, 0}, a rectangle of 200
// x 100 covers x 0 to 200 and y 0 to 100 of its parent.
RectTransform* Place(GameObject* go, Vector2 anchor, Vector2 pivot, Vector2 size, Vector2 at) {
  auto* rt = RectOf(go);
  // Adding an Image may already have given the object its RectTransform, while a bare page or
  // content object still needs one.
  if (!rt) rt = go->AddComponent<RectTransform>();
  rt->set_anchorMin(anchor);
  rt->set_anchorMax(anchor);
  rt->set_pivot(pivot);
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition(at);
  return rt;
}

// MakeView hooks its view's two events to the counters here. GoogleTest builds a fresh fixture for
// each test, so both start at 0.
class PageViewTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    RegisterPromotionTypes();
    Screen::SetResolution(400, 200);
    // Queued touches reach the view and the dots through the event system, its input module and
    // the canvas's raycaster, so the tests that use a finger need all three.
    auto* es = GameObject::Create("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<StandaloneInputModule>();
    auto* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    Canvas::ForceUpdateCanvases();
  }

  // A view of 200 x 100 at the screen's lower left with `pages` pages side by
  // side (or stacked downwards for a vertical view).
  PageView* MakeView(int pages, bool horizontal = true) {
    auto* go = GameObject::Create("Banners", GameObject::Find("Canvas"));
    // The raycaster finds graphics, so the Image is what makes the whole view area touchable.
    go->AddComponent<Image>();
    Place(go, {0, 0}, {0, 0}, {200, 100}, {0, 0});
    auto* view = go->AddComponent<PageView>();
    view->horizontal = horizontal;
    view->vertical = !horizontal;
    // Unrestricted movement keeps the scroll view from pulling content back to its edges, so where
    // the content comes to rest is the page logic's doing.
    view->movementType = MovementType::Unrestricted;
    auto* content = GameObject::Create("Content", go)->AddComponent<RectTransform>();
    // Content and view share the left edge, so content x 0 shows page 0 and x -200 * i shows page
    // i. In a vertical view they share the top edge, and y +100 * i shows page i.
    if (horizontal) Place(content->gameObject(), {0, 0.5f}, {0, 0.5f}, {200.f * pages, 100}, {0, 0});
    else Place(content->gameObject(), {0.5f, 1}, {0.5f, 1}, {200, 100.f * pages}, {0, 0});
    for (int i = 0; i < pages; ++i) {
      auto* page = GameObject::Create("Page" + std::to_string(i), content->gameObject());
      if (horizontal) Place(page, {0, 0.5f}, {0, 0.5f}, {200, 100}, {200.f * i, 0});
      else Place(page, {0.5f, 1}, {0.5f, 1}, {200, 100}, {0, -100.f * i});
    }
    view->content = content;
    // The counters are hooked up before the first frame, so an event raised while the view starts
    // would be counted too. The tests that expect exact counts therefore also show that starting
    // raises none.
    view->onPageChange.Add([this] { ++pageChanges; });
    view->onScrollOver.Add([this] { ++scrollOvers; });
    // One frame lets the view start with its content and pages in place; tests read totalPage
    // right after this.
    Step();
    return view;
  }

  // Needs a view from MakeView. The row is centred on (300, 150), clear of the view's 200 x 100
  // area, so a tap on a dot cannot land on the view.
  PageIndicator* MakeDots(PageView* view, float space) {
    auto* go = GameObject::Create("Dots", GameObject::Find("Canvas"));
    Place(go, {0, 0}, {0.5f, 0.5f}, {200, 20}, {300, 150});
    auto* dots = go->AddComponent<PageIndicator>();
    // 8 x 4 pixels at 10 pixels per unit make a sprite of 0.8 x 0.4 units, from which the dot size
    // of 12 x 6 follows (times 15). The two states are separate sprites over one texture, so
    // comparing pointers tells them apart.
    auto texture = std::make_shared<Texture2D>(8, 4);
    dots->defaultState = Sprite::Create(texture, Rect(0, 0, 8, 4), {0.5f, 0.5f}, 10.f);
    dots->selectedState = Sprite::Create(texture, Rect(0, 0, 8, 4), {0.5f, 0.5f}, 10.f);
    dots->space = space;
    // Must be set before Init below: an indicator without this flag builds no dots.
    dots->isInit = true;
    view->pageIndicator = dots;
    // The view has already run a frame without an indicator, so it is initialised again on page 0.
    // The dots exist as soon as this returns, with no step needed.
    view->Init(0);
    return dots;
  }

  // A finger from `from` to `to` in `moves` frames, held `holdFrames` frames before it lifts.
  void Swipe(Vector2 from, Vector2 to, int moves, int holdFrames = 0) {
    // The helper runs the frames itself through the callback, so on return the finger is up and
    // its frames are done, but a glide may still be under way.
    engine::testing::SwipeFinger(from, to, moves, holdFrames, [this] { Step(); });
  }

  // 0 on the first page and 200 lower for each page further on.
  float ContentX(PageView* v) { return v->content->anchoredPosition().x; }

  int pageChanges = 0;
  int scrollOvers = 0;
};

TEST_F(PageViewTest, AQuickSwipeTurnsOnePageAndTheContentGlidesThere) {
  PageView* view = MakeView(3);
  // totalPage is the index of the last page, not the number of pages: three pages give 2.
  EXPECT_EQ(view->totalPage(), 2);
  Swipe({150, 50}, {90, 50}, 3);  // 60 pixels in four frames
  // The page number changes when the finger lifts, ahead of the picture. The content is still
  // gliding, which is why scrollOvers stays 0 until it arrives.
  EXPECT_EQ(view->currentPage(), 1);
  EXPECT_EQ(pageChanges, 1);
  EXPECT_EQ(scrollOvers, 0);
  float before = ContentX(view);
  Step();
  EXPECT_LT(ContentX(view), before);  // on its way to -200
  // 120 frames are ample for the glide to end; it must land exactly on the page, and onScrollOver
  // is raised once on arrival.
  Step(120);
  EXPECT_FLOAT_EQ(ContentX(view), -200.f);
  EXPECT_EQ(scrollOvers, 1);

  // A quick swipe to the right goes back.
  Swipe({50, 50}, {120, 50}, 3);
  Step(120);
  EXPECT_EQ(view->currentPage(), 0);
  EXPECT_FLOAT_EQ(ContentX(view), 0.f);
}

TEST_F(PageViewTest, ASlowShortDragSnapsBackAndALongOneTurns) {
  PageView* view = MakeView(3);
  // The same 60 pixels over 0.3 s: no swipe, and the content moved less than half the view.
  Swipe({150, 50}, {90, 50}, 3, 16);
  EXPECT_EQ(view->currentPage(), 0);
  EXPECT_EQ(pageChanges, 0);
  // Right after the lift the content is still displaced by the drag. This proves that the drag
  // moved it and that the 0 below comes from gliding back.
  EXPECT_LT(ContentX(view), -10.f);
  Step(120);
  EXPECT_FLOAT_EQ(ContentX(view), 0.f);
  // Snapping back to the same page also ends with onScrollOver, although onPageChange was not
  // raised.
  EXPECT_EQ(scrollOvers, 1);

  // Slowly past half the view (the content follows 120 pixels of the finger).
  Swipe({190, 50}, {50, 50}, 14, 16);
  // The finger travels 140 pixels and the content 120 of them, past half of the 200-pixel view, so
  // the page turns although the hold rules out a swipe.
  EXPECT_EQ(view->currentPage(), 1);
  Step(120);
  EXPECT_FLOAT_EQ(ContentX(view), -200.f);
}

TEST_F(PageViewTest, AVerticalViewTurnsForwardOnAnUpwardSwipe) {
  PageView* view = MakeView(2, false);
  // 65 pixels upwards in a few frames. The pages are stacked downwards, so the content has to rise
  // to bring up the next one, and page 1 rests at y +100.
  Swipe({100, 20}, {100, 85}, 3);
  EXPECT_EQ(view->currentPage(), 1);
  Step(120);
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().y, 100.f);
  Swipe({100, 85}, {100, 20}, 3);
  EXPECT_EQ(view->currentPage(), 0);
}

TEST_F(PageViewTest, TurningStopsAtTheEndsAndTheCurrentPageIsNoChange) {
  PageView* view = MakeView(3);
  view->PrevPage();
  EXPECT_EQ(view->currentPage(), 0);
  // Going to the page already shown raises no event, even with the glide asked for; the 30 frames
  // give a late one time to appear.
  view->GotoPage(0, true);
  Step(30);
  EXPECT_EQ(pageChanges, 0);
  EXPECT_FLOAT_EQ(ContentX(view), 0.f);

  // Without the glide the content is in place when the call returns, so no step comes before the
  // check.
  view->GotoPage(2, false);  // at once
  EXPECT_FLOAT_EQ(ContentX(view), -400.f);
  EXPECT_EQ(pageChanges, 1);
  // Page 2 equals totalPage, so there is no next page and NextPage below leaves the number alone.
  EXPECT_FALSE(view->HasNextPage());
  view->NextPage();
  EXPECT_EQ(view->currentPage(), 2);
  // A page that is not there changes nothing.
  view->GotoPage(7, true);
  view->GotoPage(-1, true);
  EXPECT_EQ(view->currentPage(), 2);
  EXPECT_EQ(pageChanges, 1);
  // A quick swipe past the last page stays on it.
  Swipe({150, 50}, {80, 50}, 3);
  // The number never changed, but the drag may have pulled the content beyond the last page, so it
  // needs time to come back to -400.
  Step(120);
  EXPECT_EQ(view->currentPage(), 2);
  EXPECT_FLOAT_EQ(ContentX(view), -400.f);
}

TEST_F(PageViewTest, LosingFocusMidDragEndsTheDragWhereTheFingerWas) {
  PageView* view = MakeView(3);
  Input::QueueTouch(0, TouchPhase::Began, {190, 50});
  Step();
  // Nine moves of 20 pixels take the finger from 190 to 10, well past half the view.
  for (float x = 170; x >= 10; x -= 20) {
    Input::QueueTouch(0, TouchPhase::Moved, {x, 50});
    Step();
  }
  Step(15);  // held: no swipe
  // These two are preconditions: without a live drag and content beyond -100, the checks after the
  // focus loss would prove nothing.
  ASSERT_TRUE(view->m_drag);
  ASSERT_LT(ContentX(view), -100.f);
  // No Ended touch is ever queued. The focus loss alone must finish the drag, clear both flags and
  // choose the page, all before the call returns.
  World::ApplicationFocus(false);
  EXPECT_FALSE(view->m_drag);
  EXPECT_FALSE(view->m_isIn);
  EXPECT_EQ(view->currentPage(), 1) << "the content had moved past half the view";
  World::ApplicationFocus(true);
  Step(120);
  EXPECT_FLOAT_EQ(ContentX(view), -200.f);
}

TEST_F(PageViewTest, TheDotsAreCentredFollowThePageAndTurnItOnATap) {
  PageView* view = MakeView(3);
  PageIndicator* dots = MakeDots(view, 0.f);
  ASSERT_EQ(dots->children.size(), 3u);
  EXPECT_FLOAT_EQ(dots->m_PageItemWidth, 12.f);  // 0.8 units wide, times 15
  EXPECT_FLOAT_EQ(dots->m_PageItemHeight, 6.f);
  for (int i = 0; i < 3; ++i) {
    auto* rt = RectOf(dots->children[static_cast<std::size_t>(i)]->gameObject());
    EXPECT_EQ(rt->gameObject()->name(), "PageItem");
    // Three dots of width 12 without extra space stand at -12, 0 and 12 around the row's centre.
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 12.f * (i - 1));
  }
  // Reads the sprite afresh on each call, so the same lambda serves before and after a page turn.
  auto sprite = [&](int i) { return dots->children[static_cast<std::size_t>(i)]->sprite(); };
  EXPECT_EQ(sprite(0), dots->selectedState);
  EXPECT_EQ(sprite(1), dots->defaultState);

  // The dots change within the call itself; no frame runs before they are checked.
  view->NextPage();
  EXPECT_EQ(sprite(0), dots->defaultState);
  EXPECT_EQ(sprite(1), dots->selectedState);

  // A tap on the third dot (centred on x 300 + 12, y 150).
  Input::QueueTouch(0, TouchPhase::Began, {312, 150});
  Step();
  Input::QueueTouch(0, TouchPhase::Ended, {312, 150});
  Step();
  // The tap goes straight to the tapped dot's page. The third dot covers x 306 to 318, so 312 hits
  // its middle.
  EXPECT_EQ(view->currentPage(), 2);
  EXPECT_EQ(sprite(2), dots->selectedState);
  Step(120);
  EXPECT_FLOAT_EQ(ContentX(view), -400.f);
}

// The space counts five times in the step from dot to dot but once in the shift of the row. With
// space 2 the step is 22 and the shift 14: 0 - 14, 22 - 14 and 44 - 14 give the positions
// expected.
TEST_F(PageViewTest, SpacedDotsStepWideButCentreNarrow) {
  PageView* view = MakeView(3);
  PageIndicator* dots = MakeDots(view, 2.f);
  ASSERT_EQ(dots->children.size(), 3u);
  // x = i * (12 + 5 * 2) - 2 * (12 + 2) / 2
  const float expected[] = {-14.f, 8.f, 30.f};
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(RectOf(dots->children[static_cast<std::size_t>(i)]->gameObject())->anchoredPosition().x, expected[i]);
  // Fewer pages later: the surplus dot is hidden, one tap still turns once.
  DestroyImmediate(view->content->GetChild(2)->gameObject());
  // Nobody tells the view that a page was destroyed; it must notice by itself within these two
  // frames.
  Step(2);
  EXPECT_TRUE(dots->children[0]->gameObject()->activeSelf());
  // The surplus dot stays in `children` and is only switched off, so index 2 is still valid here.
  EXPECT_FALSE(dots->children[2]->gameObject()->activeSelf());
  EXPECT_EQ(view->totalPage(), 1);
}

TEST_F(PageViewTest, WithoutTheLayoutsInitTheIndicatorBuildsNothing) {
  PageView* view = MakeView(3);
  PageIndicator* dots = MakeDots(view, 0.f);
  // This indicator gets both sprites but never isInit, so missing sprites cannot be why Build(3)
  // leaves it empty.
  auto* other = GameObject::Create("Other", GameObject::Find("Canvas"))->AddComponent<PageIndicator>();
  other->defaultState = dots->defaultState;
  other->selectedState = dots->selectedState;
  other->Build(3);
  EXPECT_TRUE(other->children.empty());
}

// Adds a Lua state to the view fixture. The bindings are registered before the state is created,
// and the state is dropped before the base fixture tears down, the reverse of the set-up order.
class PageViewLuaTest : public PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    engine::lua::RegisterEngineBindings();
    RegisterPromotionUiBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    lua.reset();
    PageViewTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(PageViewLuaTest, AScriptTurnsPagesAndHearsTheChanges) {
  // The returned pointer is not needed: the script finds the view by the name "Banners" that
  // MakeView gives it.
  MakeView(3);
  // NextPage and ShowPage(2) run in one chunk with no frame between them. The page goes 0, 1, 2,
  // which makes two changes, but only the last glide gets to finish, hence a single onScrollOver.
  auto r = lua->DoString(R"lua(
    View = host.engine.GameObject.Find("Banners"):GetComponent("MoreGame.UI.PageView")
    Changes, Overs = 0, 0
    View.onPageChange:Add(function() Changes = Changes + 1 end)
    View.onScrollOver:Add(function() Overs = Overs + 1 end)
    Total = View.totalPage
    View:NextPage()
    View:ShowPage(2)
    AtEnd = not View:HasNextPage()
    View.pageDamp = 0.5
  )lua", "pages");
  ASSERT_TRUE(r.ok()) << r.error().message;
  Step(60);
  EXPECT_EQ(lua->Get<int>("Total").value(), 2);
  EXPECT_EQ(lua->Get<int>("Changes").value(), 2);
  EXPECT_EQ(lua->Get<int>("Overs").value(), 1);
  EXPECT_TRUE(lua->Get<bool>("AtEnd").value());
  // currentPage belongs to the view and is no Lua global, so a second chunk copies it into one.
  // The global View set by the first chunk is still there.
  auto page = lua->DoString("Page = View.currentPage", "page");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(lua->Get<int>("Page").value(), 2);
}

}  // namespace page_view_test
