// Pages built from a template in a scroll view: a drag of 100 turns one page,
// shorter ones snap back, commands turn pages, a deletion shrinks and slides
// before the rest close up, and scripts drive it all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "scroll_support.h"
#include "toolkit/scroll/PageScrollRect.h"
#include "toolkit/scroll/lua/ScrollBindings.h"

namespace scroll_test {

// A page of 300 x 200 whose picture is its first child.
const char* kPage = R"({"objects": [{"name": "Page",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5],
                  "sizeDelta": [300, 200]}],
  "children": [{"name": "Picture", "components": [{"type": "RectTransform", "sizeDelta": [280, 180]}]}]}]})";

// The callbacks installed by MakePages write into the three vectors below, so a test can check
// which calls came and in what order. A test that is only interested in later calls clears them
// after InitData.
class PageScrollRectTest : public ScrollTest {
 protected:
  void SetUp() override {
    ScrollTest::SetUp();
    RegisterToolkitScrollViewTypes();
    WriteResource("Pages/Page.prefab", kPage);
  }

  // The view covers the screen's left half (0..400 x 0..200); its origin is its centre.
  PageScrollRect* MakePages() {
    // Every call builds another album at the same place, so a test that makes several and drags
    // them must remove the old one first.
    auto* go = GameObject::Create("Album", GameObject::Find("Canvas"));
    go->AddComponent<Image>();
    Place(go, {0, 0}, {0.5f, 0.5f}, {400, 200}, {200, 100});
    auto* view = go->AddComponent<ScrollRect>();
    view->vertical = false;
    // With inertia off and free movement, the scroll view itself adds neither drift nor elastic
    // return. Whatever the content does after a drag is the work of PageScrollRect.
    view->inertia = false;
    view->movementType = MovementType::Unrestricted;
    auto* content = GameObject::Create("Content", go)->AddComponent<RectTransform>();
    // The content hangs from the view's centre by its left edge, so its local x is the position of
    // the row's left end measured from the centre. PageX relies on this.
    Place(content->gameObject(), {0.5f, 0.5f}, {0, 0.5f}, {0, 200}, {0, 0});
    view->content = content;
    // Added after the ScrollRect and its content, because it picks up the scroll view of its own
    // object as rect.
    auto* pages = go->AddComponent<PageScrollRect>();
    pages->itemPrefab = Resources::Load<ObjectTemplate>("Pages/Page");
    // This callback counts pages from 1, whereas the turn and delete callbacks below pass an index
    // that starts at 0.
    pages->InstantiateCallBack = [this](int number, GameObject* page) {
      made.push_back(number);
      page->set_name("Page " + std::to_string(number));
    };
    pages->TurnPageCallBack = [this](int index) { turns.push_back(index); };
    pages->DeleteCallBack = [this](int index) { deletes.push_back(index); };
    return pages;
  }

  static float ContentX(PageScrollRect* p) { return p->rect->content->localPosition().x; }
  // Page i's centre sits at the view's centre: pages are 300 wide, 100 apart.
  static float PageX(int i) { return -(400.f * i + 150.f); }

  std::vector<int> made, turns, deletes;
};

TEST_F(PageScrollRectTest, InitDataShowsTheChosenPageAtOnceAndWaitsForADrag) {
  PageScrollRect* pages = MakePages();
  ASSERT_TRUE(pages->rect);
  pages->InitData(5, 2);
  EXPECT_EQ(made, (std::vector<int>{1, 2, 3, 4, 5}));
  // InitData reports the page it opens on, just like a turn.
  EXPECT_EQ(turns, (std::vector<int>{2}));
  EXPECT_EQ(pages->pageCount, 5);
  EXPECT_EQ(pages->pageSize, Vector2(300, 200));
  RectTransform* content = pages->rect->content.get();
  // Gaps lie only between pages: 5 * 300 + 4 * 100 = 1900.
  EXPECT_EQ(content->sizeDelta(), Vector2(300 * 5 + 100 * 4, 200));
  ASSERT_EQ(content->childCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(content->GetChild(i)->localPosition().x, 400.f * i);
    // The page list holds the content position that centres each page, so its values are negative
    // and fall by 400 per page: -150, -550, -950 and so on.
    EXPECT_FLOAT_EQ(pages->page[static_cast<std::size_t>(i)], PageX(i));
  }
  EXPECT_EQ(content->GetChild(3)->gameObject()->name(), "Page 4");
  EXPECT_FLOAT_EQ(ContentX(pages), PageX(2));
  // While isDrag is true the glide is held back. InitData leaves it so, since the content already
  // stands where it belongs.
  EXPECT_TRUE(pages->isDrag);
  // Moved by hand, the content stays until a drag or a command.
  content->set_localPosition({0, 0, 0});
  Step(30);
  EXPECT_FLOAT_EQ(ContentX(pages), 0.f);
}

TEST_F(PageScrollRectTest, ADragOfAHundredTurnsAndShorterOnesSnapBack) {
  struct Case {
    float drag;
    int expected;
  };
  // From page 2 of 5: the content follows the finger exactly.
  const Case cases[] = {{-100, 3}, {-99, 2}, {100, 1}, {99, 2}, {-350, 3}, {20, 2}};
  // A drag to the left goes forward. The threshold of 100 is inclusive, and the distance beyond it
  // does not matter: -350 still turns a single page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    PageScrollRect* pages = MakePages();
    pages->InitData(5, 2);
    // Drops the entry InitData made, so that only the drag's own callback is compared.
    turns.clear();
    DragBy({200, 100}, c.drag);
    EXPECT_FALSE(pages->isDrag);
    EXPECT_FLOAT_EQ(pages->startBeginDragX, PageX(2));
    EXPECT_EQ(pages->currentPageIndex, c.expected);
    // Snapping back also calls the turn callback, with the index of the page that was showing.
    EXPECT_EQ(turns, (std::vector<int>{c.expected}));
    EXPECT_FLOAT_EQ(pages->targetHorizontal, PageX(c.expected));
    // Two seconds at 60 frames. Each frame leaves five sixths of the distance, so the remainder is
    // far below the tolerance.
    Step(120);
    EXPECT_NEAR(ContentX(pages), PageX(c.expected), 0.01f);
    // Removed at once, so that the next case's drag meets only its own album.
    DestroyImmediate(pages->gameObject());
  }
}

TEST_F(PageScrollRectTest, AtTheEndsALongDragSnapsBackWithoutACallback) {
  PageScrollRect* pages = MakePages();
  pages->InitData(3, 2);
  turns.clear();
  std::vector<std::string> logged;
  // The hook writes to a local vector and is therefore removed straight after the drag, before
  // that vector goes out of scope.
  const auto hook = Log::MessageReceived().Add(
      [&logged](const std::string& message, const std::string&, LogType) { logged.push_back(message); });
  DragBy({300, 100}, -250);
  Log::MessageReceived().Remove(hook);
  // The only message gives the content position at the start of the drag, which for page 2 is
  // -(400 * 2 + 150) = -950.
  EXPECT_EQ(logged, (std::vector<std::string>{"start:-950"}));
  EXPECT_EQ(pages->currentPageIndex, 2);
  // A long drag past the end leaves the index alone and makes no callback, unlike a short drag
  // that snaps back.
  EXPECT_TRUE(turns.empty());
  Step(120);
  EXPECT_NEAR(ContentX(pages), PageX(2), 0.01f);

  pages->NextPage();
  EXPECT_TRUE(turns.empty());
  // Each command changes the index at once, without waiting for the glide. From page 2 the first
  // two lead to 1 and 0, and the third finds no page in front and is ignored.
  pages->FrontPage();
  pages->FrontPage();
  pages->FrontPage();
  EXPECT_EQ(turns, (std::vector<int>{1, 0}));
  Step(120);
  EXPECT_NEAR(ContentX(pages), PageX(0), 0.01f);
  DragBy({100, 100}, 250);
  EXPECT_EQ(pages->currentPageIndex, 0);
  EXPECT_EQ(turns, (std::vector<int>{1, 0}));
}

TEST_F(PageScrollRectTest, TheGlideCoversTenTimesTheFrameTimeOfTheRestEachFrame) {
  PageScrollRect* pages = MakePages();
  pages->InitData(4, 0);
  pages->NextPage();
  float x = ContentX(pages);
  for (int frame = 0; frame < 5; ++frame) {
    Step();
    // The share covered is the default smooting of 10 times the frame time: 10 / 60, a sixth. From
    // -150 towards -550 the first frame reaches about -216.7 and the second about -272.2.
    const float expected = x + (PageX(1) - x) * 10.f / 60.f;
    EXPECT_NEAR(ContentX(pages), expected, 1e-3f);
    x = ContentX(pages);
  }
  // A faster glide at 30 frames a second.
  pages->smooting = 15.f;
  pages->FrontPage();
  x = ContentX(pages);
  // 15 times 1/30 of a second is 0.5, so one frame covers half of what is left.
  Step(1, 1.f / 30.f);
  EXPECT_NEAR(ContentX(pages), x + (PageX(0) - x) * 0.5f, 1e-3f);
}

TEST_F(PageScrollRectTest, DeletingTheLastPageShowsTheOneBefore) {
  PageScrollRect* pages = MakePages();
  pages->InitData(3, 2);
  turns.clear();
  RectTransform* content = pages->rect->content.get();
  // The picture is fetched before the deletion, as it is the page's first child that shrinks and
  // not the page object.
  Transform* picture = content->GetChild(2)->GetChild(0);
  pages->DeletePage();
  // The deletion moves the content itself, so isDrag stays true to keep the ordinary glide from
  // pulling at it as well.
  EXPECT_TRUE(pages->isDrag);
  Step(15);  // a quarter second: shrinking, on the way to the page before
  EXPECT_GT(picture->localScale().x, 0.f);
  EXPECT_LT(picture->localScale().x, 1.f);
  EXPECT_GT(ContentX(pages), PageX(2));
  EXPECT_LT(ContentX(pages), PageX(1));
  // The page remains in the row until the animation has finished; the counts change only then.
  EXPECT_EQ(content->childCount(), 3);
  Step(20);
  ASSERT_EQ(content->childCount(), 2);
  EXPECT_EQ(pages->pageCount, 2);
  EXPECT_EQ(pages->currentPageIndex, 1);
  EXPECT_EQ(turns, (std::vector<int>{1}));
  // The callback passes the index shown afterwards, 1, and not the index 2 of the page that was
  // removed.
  EXPECT_EQ(deletes, (std::vector<int>{1}));
  EXPECT_EQ(content->sizeDelta(), Vector2(700, 200));
  // The list is rebuilt to match the two pages left, and the content stands exactly on the second
  // one without gliding there.
  EXPECT_EQ(pages->page, (std::vector<float>{PageX(0), PageX(1)}));
  EXPECT_FLOAT_EQ(ContentX(pages), PageX(1));
  // No glide until the next command.
  content->set_localPosition({-10, 0, 0});
  Step(10);
  EXPECT_FLOAT_EQ(ContentX(pages), -10.f);
  pages->FrontPage();
  Step(120);
  EXPECT_NEAR(ContentX(pages), PageX(0), 0.01f);
}

TEST_F(PageScrollRectTest, DeletingAMiddlePageClosesTheRowUp) {
  PageScrollRect* pages = MakePages();
  pages->InitData(4, 1);
  RectTransform* content = pages->rect->content.get();
  pages->DeletePage();
  pages->DeletePage();  // already running: no second deletion
  pages->NextPage();    // waits for the deletion
  Step(40);
  ASSERT_EQ(content->childCount(), 3);
  // The index stays at 1 but now means the former third page. The NextPage sent during the
  // deletion has not moved it on.
  EXPECT_EQ(pages->currentPageIndex, 1);
  EXPECT_EQ(deletes, (std::vector<int>{1}));
  // The names were given when the pages were built, so they tell which ones survived.
  const char* names[] = {"Page 1", "Page 3", "Page 4"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(content->GetChild(i)->gameObject()->name(), names[i]);
    // The rest close the gap: Page 3 moves from 800 to 400 and Page 4 from 1200 to 800.
    EXPECT_FLOAT_EQ(content->GetChild(i)->localPosition().x, 400.f * i);
  }
  EXPECT_FLOAT_EQ(ContentX(pages), PageX(1));

  // The only page stays.
  PageScrollRect* single = MakePages();
  single->InitData(1, 0);
  single->DeletePage();
  Step(40);
  EXPECT_EQ(single->rect->content->childCount(), 1);
  EXPECT_EQ(single->pageCount, 1);
  // Deleting the only page is refused outright, so no deletion is left running that would block
  // later commands.
  EXPECT_FALSE(single->deleting());
}

TEST_F(PageScrollRectTest, WithoutATemplateOrWithABadIndexNothingIsBuilt) {
  PageScrollRect* pages = MakePages();
  // Three pages have the indices 0 to 2, so 3 is just outside. With no pages at all, as in the
  // next call, even index 0 is invalid.
  pages->InitData(3, 3);
  pages->InitData(0, 0);
  EXPECT_TRUE(made.empty());
  // Count and index are valid this time, so the missing template alone has to stop the build.
  pages->itemPrefab.reset();
  pages->InitData(3, 0);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(pages->rect->content->childCount(), 0);
}

// The album as content places it: a scroll view with its page row and settings from the template.
const char* kAlbum = R"({"objects": [{"name": "Album",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "sizeDelta": [400, 200],
                  "anchoredPosition": [200, 100]},
                 {"type": "Image"},
                 {"type": "ScrollRect", "content": {"$ref": "Album/Content:RectTransform"}, "vertical": false,
                  "inertia": false, "movementType": 0},
                 {"type": "PageScrollRect", "itemPrefab": {"$asset": "Pages/Page"}, "smooting": 30, "spacing": 20}],
  "children": [{"name": "Content", "components": [{"type": "RectTransform", "pivot": [0, 0.5]}]}]}]})";

TEST_F(PageScrollRectTest, ATemplatePlacesTheRowWithItsSettings) {
  WriteResource("Pages/Album.prefab", kAlbum);
  auto album = Resources::Load<ObjectTemplate>("Pages/Album");
  ASSERT_TRUE(album);
  GameObject* go = Instantiate(*album, GameObject::Find("Canvas")->transform());
  ASSERT_TRUE(go);
  auto* pages = go->GetComponent<PageScrollRect>();
  ASSERT_TRUE(pages);
  EXPECT_FLOAT_EQ(pages->smooting, 30.f);
  EXPECT_FLOAT_EQ(pages->spacing, 20.f);
  ASSERT_TRUE(pages->itemPrefab);
  ASSERT_TRUE(pages->rect);
  pages->InitData(3, 0);
  EXPECT_EQ(pages->rect->content->childCount(), 3);
  // The template's spacing of 20 makes the step 300 + 20 = 320, which puts page 1 at -(320 + 150)
  // = -470.
  EXPECT_FLOAT_EQ(pages->page[1], -(320.f + 150.f));
  DragBy({300, 100}, -120);
  EXPECT_EQ(pages->currentPageIndex, 1);
}

class PageScrollRectLuaTest : public PageScrollRectTest {
 protected:
  void SetUp() override {
    PageScrollRectTest::SetUp();
    engine::lua::RegisterEngineBindings();
    RegisterToolkitScrollViewBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  // The state is released first, while the pages and other engine objects its globals refer to
  // still exist.
  void TearDown() override {
    lua.reset();
    PageScrollRectTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(PageScrollRectLuaTest, AScriptFillsTurnsAndDeletesPages) {
  PageScrollRect* pages = MakePages();
  // The recorders from MakePages are removed so that the script's own functions are the only ones
  // called.
  pages->InstantiateCallBack = nullptr;
  pages->TurnPageCallBack = nullptr;
  pages->DeleteCallBack = nullptr;
  // The script produces three turns: InitData reports 0, NextPage reports 1, and a drag that
  // begins and ends on the spot snaps back and reports 1 again.
  auto r = lua->DoString(R"lua(
    Pages = host.engine.GameObject.Find("Album"):GetComponent("PageScrollRect")
    Pages.itemPrefab = host.engine.Resources.Load("Pages/Page", "GameObject")
    Pages.spacing = 50
    Pages.smooting = 20
    Made, Turns, Deleted = {}, {}, {}
    Pages.InstantiateCallBack = function(number, page) Made[#Made + 1] = number .. ":" .. page.name end
    Pages.TurnPageCallBack = function(index) Turns[#Turns + 1] = index end
    Pages.DeleteCallBack = function(index) Deleted[#Deleted + 1] = index end
    HasCallback = Pages.TurnPageCallBack
    Pages:InitData(3, 0)
    Count, Width = Pages.pageCount, Pages.pageSize.x
    Pages:NextPage()
    Pages:OnBeginDrag()
    Pages:OnEndDrag()
    Made3, TurnCount, Turn3 = Made[3], #Turns, Turns[3]
  )lua", "pages");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The page still has the name of a fresh copy, since the script's callback does not rename it as
  // the recorder in MakePages would.
  EXPECT_EQ(lua->Get<std::string>("Made3").value(), "3:Page(Clone)");
  EXPECT_TRUE(lua->Get<bool>("HasCallback").value());
  EXPECT_EQ(lua->Get<int>("Count").value(), 3);
  EXPECT_FLOAT_EQ(lua->Get<float>("Width").value(), 300.f);
  // The spacing set by the script is used: 3 * 300 + 2 * 50 = 1000.
  EXPECT_EQ(pages->rect->content->sizeDelta(), Vector2(1000, 200));
  EXPECT_EQ(lua->Get<int>("TurnCount").value(), 3);
  EXPECT_EQ(lua->Get<int>("Turn3").value(), 1);
  Step(60);
  // The step between pages is now 350, so page 1 is centred at -(350 + 150) = -500.
  EXPECT_NEAR(ContentX(pages), -(350.f + 150.f), 0.01f);
  // Globals last from one chunk to the next, so Pages and the callback tables of the first script
  // are still there.
  auto d = lua->DoString("Pages:DeletePage()", "delete");
  ASSERT_TRUE(d.ok()) << d.error().message;
  Step(40);
  auto after = lua->DoString("Index, Left, Deleted1 = Pages.currentPageIndex, Pages.pageCount, Deleted[1]", "after");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(lua->Get<int>("Deleted1").value(), 1);
  // The middle page of three is gone; index 1 now stands for the last of the two that remain.
  EXPECT_EQ(lua->Get<int>("Index").value(), 1);
  EXPECT_EQ(lua->Get<int>("Left").value(), 2);
}

}  // namespace scroll_test
