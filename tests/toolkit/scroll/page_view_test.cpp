// The toolkit's paged view: it counts its pages when it initialises, stops
// at the last one, keeps centred dots in step and turns on a tap on a dot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "scroll_support.h"
#include "toolkit/scroll/PageIndicator.h"
#include "toolkit/scroll/PageView.h"
#include "toolkit/scroll/lua/ScrollBindings.h"

namespace scroll_test {

// Everything here hangs from the object named "Canvas", which the base fixture must have set up
// first. Tests build a view with MakeView, and a row of dots with MakeDots if they need one, then
// join the two through pageIndicator and call Init.
class ToolkitPageViewTest : public ScrollTest {
 protected:
  void SetUp() override {
    ScrollTest::SetUp();
    RegisterToolkitScrollViewTypes();
  }

  // A view of 200 x 100 at the screen's lower left with `pages` pages side by side.
  PageView* MakeView(int pages, bool autoInit = true) {
    auto* go = GameObject::Create("Book", GameObject::Find("Canvas"));
    go->AddComponent<Image>();
    Place(go, {0, 0}, {0, 0}, {200, 100}, {0, 0});
    auto* view = go->AddComponent<PageView>();
    // Set before the Step below, so the view's first frame already sees the choice.
    view->autoInit = autoInit;
    view->vertical = false;
    // Unrestricted movement lets the content run past its ends, so a stop at the last page must
    // come from the paging itself.
    view->movementType = MovementType::Unrestricted;
    auto* content = GameObject::Create("Content", go)->AddComponent<RectTransform>();
    // Anchor and pivot sit at the left edge, so x = 0 shows page 0 and each further page lies 200
    // lower: page 2 of 3 is at -400.
    Place(content->gameObject(), {0, 0.5f}, {0, 0.5f}, {200.f * pages, 100}, {0, 0});
    for (int i = 0; i < pages; ++i) AddPage(content);
    view->content = content;
    view->onPageChange.Add([this] { ++pageChanges; });
    Step();
    return view;
  }

  static void AddPage(RectTransform* content) {
    // The index comes from the children already there, so a later call appends: with three pages
    // the next is "Page3" at x = 600. The content's width is left as it was.
    const int i = content->childCount();
    Place(GameObject::Create("Page" + std::to_string(i), content->gameObject()), {0, 0.5f}, {0, 0.5f}, {200, 100},
          {200.f * i, 0});
  }

  // Dots of 8 x 4 (sprites 0.08 x 0.04 units wide), centred at (600, 300).
  PageIndicator* MakeDots(float space) {
    auto* go = GameObject::Create("Dots", GameObject::Find("Canvas"));
    Place(go, {0, 0}, {0.5f, 0.5f}, {200, 20}, {600, 300});
    auto* dots = go->AddComponent<PageIndicator>();
    auto texture = std::make_shared<Texture2D>(8, 4);
    dots->defaultState = Sprite::Create(texture, Rect(0, 0, 8, 4), {0.5f, 0.5f}, 100.f);
    dots->selectedState = Sprite::Create(texture, Rect(0, 0, 8, 4), {0.5f, 0.5f}, 100.f);
    dots->space = space;
    return dots;
  }

  static float ContentX(PageView* v) { return v->content->anchoredPosition().x; }
  float DotX(PageIndicator* dots, int i) {
    return RectOf(dots->children[static_cast<std::size_t>(i)]->gameObject())->anchoredPosition().x;
  }

  // Summed over every view the test makes, since each MakeView adds a listener to the same
  // counter.
  int pageChanges = 0;
};

TEST_F(ToolkitPageViewTest, ThePageCountIsTakenWhenTheViewInitialises) {
  PageView* view = MakeView(3, false);
  // MakeView has already run one frame, so zero shows that a frame alone counts nothing without
  // autoInit.
  EXPECT_EQ(view->totalPage(), 0);
  EXPECT_FALSE(view->HasNextPage());
  view->Init(0);
  EXPECT_EQ(view->totalPage(), 3);
  EXPECT_TRUE(view->HasNextPage());

  // With autoInit a page added later is counted after the next frame.
  PageView* automatic = MakeView(2);
  EXPECT_EQ(automatic->totalPage(), 2);
  AddPage(automatic->content.get());
  Step();
  EXPECT_EQ(automatic->totalPage(), 3);
}

TEST_F(ToolkitPageViewTest, OnTheLastPageNextAndASwipeOnAreIgnored) {
  PageView* view = MakeView(3);
  Drag({150, 50}, {90, 50}, 3);  // a quick 60-pixel swipe to the left
  // The 60 pixels are less than half of the 200-wide page, and the page number has changed by the
  // lift, before the content has settled.
  EXPECT_EQ(view->currentPage(), 1);
  view->NextPage();
  EXPECT_EQ(view->currentPage(), 2);
  EXPECT_FALSE(view->HasNextPage());
  // Enough frames for the content to come to rest exactly on page 2, at 2 x -200.
  Step(120);
  EXPECT_FLOAT_EQ(ContentX(view), -400.f);
  view->NextPage();
  Drag({150, 50}, {80, 50}, 3);
  Step(120);
  EXPECT_EQ(view->currentPage(), 2);
  // One change for the first swipe and one for the first NextPage; the ignored call and swipe
  // raise no event.
  EXPECT_EQ(pageChanges, 2);
  EXPECT_FLOAT_EQ(ContentX(view), -400.f);
  // A slow drag past half the view on the last page snaps back too.
  Drag({190, 50}, {50, 50}, 14, 16);
  // That drag went 140 pixels in steps of 10 and was held for 16 frames, so it tests distance
  // without the speed of a swipe.
  Step(120);
  EXPECT_EQ(view->currentPage(), 2);
  EXPECT_FLOAT_EQ(ContentX(view), -400.f);
  // And back the other way.
  Drag({50, 50}, {120, 50}, 3);
  EXPECT_EQ(view->currentPage(), 1);
}

TEST_F(ToolkitPageViewTest, TheDotsAreCentredForAnySpaceAndReusedOnARebuild) {
  PageView* view = MakeView(3);
  for (float space : {0.f, 6.f}) {
    SCOPED_TRACE(space);
    PageIndicator* dots = MakeDots(space);
    view->pageIndicator = dots;
    // Init is called again on the same view because the dots are built for the indicator it holds
    // at that moment.
    view->Init(0);
    ASSERT_EQ(dots->children.size(), 3u);
    EXPECT_FLOAT_EQ(dots->m_PageItemWidth, 8.f);  // 0.08 units wide, times 100
    EXPECT_FLOAT_EQ(dots->m_PageItemHeight, 4.f);
    const float step = 8.f + space;
    for (int i = 0; i < 3; ++i) {
      // For three dots the middle one is at 0: a space of 6 gives a step of 14 and places at -14,
      // 0 and 14.
      EXPECT_FLOAT_EQ(DotX(dots, i), step * (i - 1));
      EXPECT_EQ(dots->children[static_cast<std::size_t>(i)]->gameObject()->name(), "PageItem");
    }
    DestroyImmediate(dots->gameObject());
  }

  // A fourth page: the three dots stay, one more is added, the row centres again.
  PageIndicator* dots = MakeDots(2.f);
  view->pageIndicator = dots;
  view->Init(0);
  // Kept as a bare address, only to prove below that the rebuild reused this very dot.
  engine::ui::Image* first = dots->children[0].get();
  AddPage(view->content.get());
  // The view counts the new page by itself during this frame and passes the new count on to the
  // dots.
  Step();
  ASSERT_EQ(dots->children.size(), 4u);
  EXPECT_EQ(dots->children[0].get(), first);
  EXPECT_EQ(dots->transform()->childCount(), 4);
  // The step is 8 + 2 = 10 and four dots centre on index 1.5, so the first is at (0 - 1.5) x 10 =
  // -15 and the last at 15.
  EXPECT_FLOAT_EQ(DotX(dots, 0), -15.f);
  EXPECT_FLOAT_EQ(DotX(dots, 3), 15.f);
  // Without both sprites nothing is built.
  auto* bare = GameObject::Create("Bare", GameObject::Find("Canvas"))->AddComponent<PageIndicator>();
  bare->defaultState = dots->defaultState;
  bare->Build(3);
  EXPECT_TRUE(bare->children.empty());
}

TEST_F(ToolkitPageViewTest, ATapOnADotTurnsToItsPage) {
  PageView* view = MakeView(3);
  PageIndicator* dots = MakeDots(0.f);
  view->pageIndicator = dots;
  view->Init(0);
  // Reads the dot afresh on each call, so it shows the state after the latest turn.
  auto sprite = [&](int i) { return dots->children[static_cast<std::size_t>(i)]->sprite(); };
  EXPECT_EQ(sprite(0), dots->selectedState);
  Play(pointer_support::TapAt(608, 300));  // the third dot
  // The row is centred on x = 600 with dots 8 apart, so the third spans 604 to 612 and the tap at
  // 608 hits its middle.
  EXPECT_EQ(view->currentPage(), 2);
  EXPECT_EQ(sprite(0), dots->defaultState);
  EXPECT_EQ(sprite(2), dots->selectedState);
  Step(120);
  EXPECT_FLOAT_EQ(ContentX(view), -400.f);
  view->PrevPage();
  EXPECT_EQ(sprite(1), dots->selectedState);
}

class ToolkitPageViewLuaTest : public ToolkitPageViewTest {
 protected:
  void SetUp() override {
    ToolkitPageViewTest::SetUp();
    engine::lua::RegisterEngineBindings();
    RegisterToolkitScrollViewBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    // The state goes first, while the scene objects its scripts refer to still exist.
    lua.reset();
    ToolkitPageViewTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(ToolkitPageViewLuaTest, AScriptTurnsPagesAndSeesTheCount) {
  MakeView(3);
  MakeDots(0.f);
  // The listeners are added after Init, so they count only the turns that follow. NextPage goes to
  // page 1, ShowPage(2) to page 2, and the last NextPage is ignored, which makes two changes.
  auto r = lua->DoString(R"lua(
    View = host.engine.GameObject.Find("Book"):GetComponent("PageView")
    Dots = host.engine.GameObject.Find("Dots"):GetComponent("PageIndicator")
    View.pageIndicator = Dots
    View:Init()
    Total, DotCount = View.totalPage, Dots.pageCount
    Changes, Overs = 0, 0
    View.onPageChange:Add(function() Changes = Changes + 1 end)
    View.onScrollOver:Add(function() Overs = Overs + 1 end)
    View:NextPage()
    View:ShowPage(2)
    View:NextPage()
    AtEnd = not View:HasNextPage()
  )lua", "pages");
  ASSERT_TRUE(r.ok()) << r.error().message;
  Step(60);
  // View and Dots are globals of the first script, so this second one can read them once the
  // scroll has ended.
  auto after = lua->DoString("Page, Lit = View.currentPage, Dots.m_prevPage", "after");
  ASSERT_TRUE(after.ok()) << after.error().message;
  EXPECT_EQ(lua->Get<int>("Total").value(), 3);
  EXPECT_EQ(lua->Get<int>("DotCount").value(), 3);
  EXPECT_EQ(lua->Get<int>("Changes").value(), 2);
  // The turns were all asked for within one frame, so only the final scroll runs to its end.
  EXPECT_EQ(lua->Get<int>("Overs").value(), 1);
  EXPECT_TRUE(lua->Get<bool>("AtEnd").value());
  EXPECT_EQ(lua->Get<int>("Page").value(), 2);
  EXPECT_EQ(lua->Get<int>("Lit").value(), 2);
}

}  // namespace scroll_test
