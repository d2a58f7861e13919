// The more-games page: the first state's button (its default address when
// there is nothing to show), the page sliding in with the banners and rows
// that have their pictures, the banner row advancing by itself, rows opening
// the promoted apps, the close, the safe-area fit, the big buttons' show and
// hide events, and a script driving it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/UrlOpener.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "engine/testing/Sounds.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/UiTypes.h"
#include "promotion/PromoteManager.h"
#include "promotion/PromotionTypes.h"
#include "promotion/lua/PromotionUiBindings.h"
#include "promotion/ui/MoreGameButtons.h"
#include "promotion/ui/PageView.h"
#include "promotion/ui/PromoteUIScript.h"
#include "shell/ZNUtils.h"
#include "tests/promotion/ui/PromotionUiTest.h"

namespace more_games_test {

using namespace engine;
using namespace engine::ui;
using MoreGame::MoreGameBigButton;
using MoreGame::MoreGameButtonScript;
using MoreGame::PromoteManager;
using MoreGame::PromoteUIScript;

// The root has no size of its own; the page has to stretch the button over the screen. A "$ref"
// gives the object's path and, after the colon, the component on it. DefaultURL is the address
// opened when there is no page data.
const char* kButton = R"({"objects": [{"name": "MoreGameButton",
  "components": [{"type": "RectTransform"}, {"type": "Image"},
                 {"type": "MoreGame.MoreGameButtonScript", "zh": {"$ref": "MoreGameButton/Zh:RawImage"},
                  "en": {"$ref": "MoreGameButton/En:RawImage"}, "DefaultURL": "https://example.com/more-games"}],
  "children": [{"name": "Zh", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}, {"type": "RawImage"}]},
               {"name": "En", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}, {"type": "RawImage"}]}]}]})";

// Anchor and pivot are at the left middle, so a banner's x is the distance of its left edge from
// the start of the row: 0 for the first, 400 for the second on a 400 wide screen.
const char* kBanner = R"({"objects": [{"name": "BannerItem",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5]},
                 {"type": "RawImage"}, {"type": "Button"}, {"type": "MoreGame.BannerItemScript"}]}]})";

// Anchor and pivot are at the top left, so rows run downwards with negative y. The install button
// hangs 50 in from the right edge, which puts its middle at x = 350 on a 400 wide row. Its label
// takes no raycasts, so a tap there reaches the button.
const char* kRow = R"({"objects": [{"name": "TableItem",
  "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1]},
                 {"type": "MoreGame.TableItemScript", "icon": {"$ref": "TableItem/Icon:RawImage"},
                  "appName": {"$ref": "TableItem/Name:Text"}, "desc": {"$ref": "TableItem/Desc:Text"},
                  "buttonText": {"$ref": "TableItem/Install/Label:Text"},
                  "installButton": {"$ref": "TableItem/Install:Button"}}],
  "children": [
    {"name": "Icon", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "anchoredPosition": [50, 0], "sizeDelta": [80, 80]}, {"type": "RawImage"}]},
    {"name": "Name", "components": [{"type": "RectTransform", "sizeDelta": [100, 30]}, {"type": "Text"}]},
    {"name": "Desc", "components": [{"type": "RectTransform", "sizeDelta": [100, 30]}, {"type": "Text"}]},
    {"name": "Install", "components": [{"type": "RectTransform", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "anchoredPosition": [-50, 0], "sizeDelta": [80, 40]}, {"type": "Image"}, {"type": "Button"}],
     "children": [{"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [80, 40]}, {"type": "Text", "raycastTarget": false}]}]}]}]})";

// The page over a 400 x 600 screen: background, the safe-area panel holding
// the page (close button, banner row, list) and the input mask.
const char* kPage = R"({"objects": [{"name": "MoreGames",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "AudioSource"},
                 {"type": "MoreGame.PromoteUIScript", "P2": {"$ref": "MoreGames/Safe/P2:RectTransform"},
                  "Mask": {"$ref": "MoreGames/Mask:RectTransform"}, "bgPanel": {"$ref": "MoreGames/Bg:RectTransform"},
                  "root": {"$ref": "MoreGames/Safe/P2/Root:RectTransform"},
                  "bannerView": {"$ref": "MoreGames/Safe/P2/Root/Banners:RectTransform"},
                  "bannerRoot": {"$ref": "MoreGames/Safe/P2/Root/Banners/Pages:RectTransform"},
                  "tableRoot": {"$ref": "MoreGames/Safe/P2/Root/Rows:RectTransform"},
                  "close": {"$ref": "MoreGames/Safe/P2/Close:Button"}, "closeSound": {"$asset": "Audio/close"}}],
  "children": [
    {"name": "Bg", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0], "raycastTarget": false}]},
    {"name": "Safe", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}], "children": [
      {"name": "P2", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}], "children": [
        {"name": "Root", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [400, 0]}], "children": [
          {"name": "Banners", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [400, 10]},
                                             {"type": "Image"}, {"type": "MoreGame.UI.PageView", "content": {"$ref": "MoreGames/Safe/P2/Root/Banners/Pages:RectTransform"},
                                              "vertical": false, "movementType": 0}], "children": [
            {"name": "Pages", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5]}]}]},
          {"name": "Rows", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1]}]}]},
        {"name": "Close", "components": [{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "anchoredPosition": [-30, 30], "sizeDelta": [40, 40]}, {"type": "Image"}, {"type": "Button"}]}]}]},
    {"name": "Mask", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0]}]}]}]})";

// Tests prepare the static page data with SetData, let the worker fetch the pictures with
// CachePictures, and only then open the page. That order matters, since the page leaves out a
// banner whose picture is not there.
class MoreGamesTest : public promotion_test::PromotionUiTest {
 protected:
  void SetUp() override {
    PromotionUiTest::SetUp();
    SetUpScreen(400, 600);
    WriteResource("Audio/close.wav", engine::testing::SilentWav(0.1f));
    WriteResource("MoreGameButton.prefab", kButton);
    WriteResource("BannerItem.prefab", kBanner);
    WriteResource("TableItem.prefab", kRow);
    WriteResource("MoreGamesPage.prefab", kPage);
  }
  void TearDown() override {
    // The page data is static and would stay for the next test. The default address test depends
    // on there being none.
    PromoteManager::mMoreGameData.reset();
    PromotionUiTest::TearDown();
  }

  PromoteUIScript* MakePage() {
    GameObject* go = OpenLayout("MoreGamesPage");
    if (!go) return nullptr;
    // The object takes the name inside the layout, not that of the resource, so that the script
    // test finds it as Canvas/MoreGames.
    go->set_name("MoreGames");
    return go->GetComponent<PromoteUIScript>();
  }

  // Banners and rows by picture name; an empty name is a picture the server does not have.
  void SetData(const std::vector<std::string>& banners, const std::vector<std::string>& rows) {
    auto data = std::make_shared<MoreGame::MoreGameDataModel>();
    for (std::size_t i = 0; i < banners.size(); ++i) {
      MoreGame::BannerItem b;
      b.appName = "Banner " + std::to_string(i);
      // The index keeps the missing addresses apart, so two missing pictures would be two separate
      // requests. No route is added for them, so they never enter the cache.
      b.banPic = banners[i].empty() ? server.url() + "/promote_app/pictures/missing" + std::to_string(i) + ".png"
                                    : routes->AddPicture(banners[i]);
      b.launchUrl = "market://details?id=banner" + std::to_string(i);
      data->appBannerData.push_back(b);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      MoreGame::TableItem r;
      r.appName = "Row " + std::to_string(i);
      r.desc = "A game";
      r.icon = routes->AddPicture(rows[i]);
      r.launchUrl = "market://details?id=row" + std::to_string(i);
      data->appTableData.push_back(r);
    }
    // The list is published once it is complete. The worker and the page both take it from here,
    // so this has to come before CachePictures.
    PromoteManager::mMoreGameData = data;
  }
  // Asks for the pictures once and waits until the worker has cached those the server has.
  void CachePictures(std::size_t expected) {
    // These calls are made for their side effect: asking for the lists starts the downloads of
    // their pictures. The results are not needed.
    worker->GetBanners();
    worker->GetTables();
    // One download may still be open, which allows for a single missing picture that never gets
    // cached. A failed check here leaves this helper but not the calling test.
    ASSERT_TRUE(StepUntil([&] { return worker->mCachedTextures.size() >= expected && worker->mDownloading.size() <= 1; }));
    // Half a second more, in steps of 0.05 s, lets a request still open come to its end before the
    // page is built.
    StepFor(0.5, 0.05f);
  }
  // Looks at the object's own flag and not at its parents, so a part can count as active below an
  // inactive one. An empty reference counts as not active.
  static bool Active(const Ref<RectTransform>& rt) { return rt && rt->gameObject()->activeSelf(); }
};

TEST_F(MoreGamesTest, WithoutPageDataTheButtonOpensItsDefaultAddress) {
  PromoteUIScript* page = MakePage();
  ASSERT_TRUE(page);
  EXPECT_FALSE(Active(page->Mask));
  EXPECT_FALSE(Active(page->bgPanel));
  EXPECT_EQ(canvasGo->GetComponent<CanvasScaler>()->matchWidthOrHeight, 1.f) << "portrait: match the height";
  // Opening twice must not make a second button: the page keeps the one it has, and the search
  // below finds exactly one.
  page->OpenP1(false);
  page->OpenP1(false);
  Step();
  EXPECT_EQ(FindObjectsOfType<MoreGameButtonScript>().size(), 1u);
  MoreGameButtonScript* button = page->MoreGameButton();
  ASSERT_TRUE(button->gameObject()->activeInHierarchy());
  // The English picture is the one shown here, and the Chinese one is switched off.
  EXPECT_FALSE(button->zh->gameObject()->activeSelf());
  EXPECT_TRUE(button->en->gameObject()->activeSelf());
  // The layout gives the button no size, so the full 400 x 600 comes from the page.
  EXPECT_EQ(RectOf(button->gameObject())->rect().size(), Vector2(400, 600));
  EXPECT_FALSE(Active(page->P2));

  Tap({200, 300});
  EXPECT_EQ(engine::UrlOpener::Opened(), std::vector<std::string>({"https://example.com/more-games"}));
  // Long enough for the page to have slid in, had the tap opened it. With no data the tap goes to
  // the default address and the button stays.
  Seconds(1.5f);
  EXPECT_FALSE(Active(page->P2));
  EXPECT_TRUE(button->gameObject()->activeSelf());
}

TEST_F(MoreGamesTest, ThePageShowsTheBannersAndRowsWithPicturesAndAdvancesTheBanners) {
  // Four banners, the second without a picture, and two rows: 3 + 2 = 5 pictures can be cached,
  // the number passed below.
  SetData({"b0", "", "b2", "b3"}, {"r0", "r1"});
  CachePictures(5);
  PromoteUIScript* page = MakePage();
  page->OpenP1(false);
  Step();
  Tap({200, 300});
  // With data present the same button opens the page and no address. It goes away at once, and the
  // mask covers the screen while the page slides in.
  EXPECT_TRUE(engine::UrlOpener::Opened().empty());
  EXPECT_FALSE(page->MoreGameButton()->gameObject()->activeSelf());
  EXPECT_TRUE(Active(page->Mask));
  // By now the slide is over: the page rests at (0, 0) and the mask is gone, so taps get through
  // again.
  Seconds(1.f);
  EXPECT_TRUE(Active(page->P2));
  EXPECT_TRUE(Active(page->bgPanel));
  EXPECT_FALSE(Active(page->Mask));
  EXPECT_EQ(page->P2->anchoredPosition(), Vector2(0, 0));

  // The banner without its picture is left out.
  ASSERT_EQ(page->bannerRoot->childCount(), 3);
  // The banner height follows from the screen width: 400 / 2.7 is about 148.15. The 10 in the
  // layout is overwritten.
  EXPECT_NEAR(page->bannerHeight, 400.f / 2.7f, 1e-3);
  auto* second = RectOf(page->bannerRoot->GetChild(1)->gameObject());
  // Child 1 is the third entry of the data, since the second was left out. The banners close up,
  // so it stands at 400 and leaves no gap.
  EXPECT_EQ(second->anchoredPosition(), Vector2(400, 0));
  EXPECT_NEAR(second->rect().height, 400.f / 2.7f, 1e-3);
  ASSERT_EQ(page->tableRoot->childCount(), 2);
  EXPECT_EQ(RectOf(page->tableRoot->GetChild(1)->gameObject())->anchoredPosition(), Vector2(0, -100));
  // The root grows to fit its content: 148.15 for the banner row plus two rows of 100, about
  // 348.15.
  EXPECT_NEAR(page->root->rect().height, 400.f / 2.7f + 200.f, 1e-3);
  auto* row = page->tableRoot->GetChild(0)->gameObject()->GetComponent<MoreGame::TableItemScript>();
  EXPECT_EQ(row->appName->text(), "Row 0");
  EXPECT_EQ(row->buttonText->text(), "Install");
  EXPECT_TRUE(row->icon->texture());

  // Every 3 s the row turns a page, from the last back to the first.
  std::vector<int> pages;
  page->mPageView->onPageChange.Add([&] { pages.push_back(page->mPageView->currentPage()); });
  // Together with the second spent opening this makes about 10.5 s. Whether the timer began with
  // the page or only now, three turns fit and a fourth does not.
  Seconds(9.5f);
  EXPECT_EQ(pages, std::vector<int>({1, 2, 0}));

  // A row's install button and a banner open their apps.
  engine::native::Bridge::ClearCalls();
  // The middle of the first row: down from the top by the banner row and half a row, 600 - 148.15
  // - 50, about 401.85.
  const float rowY = 600.f - 400.f / 2.7f - 50.f;
  Tap({350, rowY});
  // A pause between the taps, short enough that the next page turn is not reached and the first
  // banner is still in view.
  Seconds(0.5f);
  // 70 below the top is inside the banner row, which reaches down to about 452. The row has just
  // turned back to its first page, so the banner hit is number 0.
  Tap({200, 600.f - 70.f});
  EXPECT_EQ(OpenedLinks(), std::vector<std::string>({"market://details?id=row0", "market://details?id=banner0"}));
}

TEST_F(MoreGamesTest, TheCloseSlidesThePageAwayAndRunsTheCloseAction) {
  SetData({"b0"}, {"r0"});
  CachePictures(2);
  PromoteUIScript* page = MakePage();
  int closed = 0;
  // This way in skips the button and opens the page directly. The action passed is kept and runs
  // when the page has closed, not now.
  page->OnClickMoreGame([&] { ++closed; });
  Seconds(1.f);
  ASSERT_TRUE(Active(page->P2));
  ASSERT_EQ(page->bannerRoot->childCount(), 1);
  Tap({370, 30});  // the close button
  EXPECT_TRUE(Active(page->Mask));
  // Here the page is still on its way down: it has left its place, but the close action must not
  // have run.
  Seconds(0.3f);
  EXPECT_LT(page->P2->anchoredPosition().y, -10.f);
  EXPECT_EQ(closed, 0);
  Seconds(1.f);
  EXPECT_FALSE(Active(page->P2));
  EXPECT_FALSE(Active(page->bgPanel));
  EXPECT_FALSE(Active(page->Mask));
  // The action runs once, after the page, its background and the mask are all switched off.
  EXPECT_EQ(closed, 1);
  // The recorder keeps what was played. One single one-shot means the close sound was played once
  // for the tap.
  auto* rec = engine::Audio::Recorder();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Count(engine::AudioEventType::OneShot), 1);
}

TEST_F(MoreGamesTest, ASafeAreaChangeRefitsThePanelOnceOnTheNextFrame) {
  PromoteUIScript* page = MakePage();
  // The first fit to the full screen happens before the log is captured, so the count below covers
  // the change alone.
  Step();
  engine::testing::LogCapture log;
  Screen::SetSafeArea(Rect(0, 30, 400, 540));
  Step(3);
  // The anchors are the area's edges as parts of the screen: 30 / 600 = 0.05 at the bottom and (30
  // + 540) / 600 = 0.95 at the top. The width is full, so x stays 0 to 1.
  EXPECT_EQ(page->Panel->anchorMin(), Vector2(0, 0.05f));
  EXPECT_EQ(page->Panel->anchorMax(), Vector2(1, 0.95f));
  // Three frames pass after the change but the message comes once: an area that stays the same is
  // not applied again.
  EXPECT_EQ(log.Count("New safe area applied to Safe: x=0, y=30, w=400, h=540 on full extents w=400, h=600"), 1);
  page->ConformY = false;
  // A different area is needed here, since the fit is redone when the area changes. With ConformY
  // off its vertical edges are ignored and the panel takes the full height.
  Screen::SetSafeArea(Rect(0, 40, 400, 520));
  Step();
  EXPECT_EQ(page->Panel->anchorMin(), Vector2(0, 0));
  EXPECT_EQ(page->Panel->anchorMax(), Vector2(1, 1));
}

TEST_F(MoreGamesTest, APageWithoutItsSecondChildRemovesItself) {
  engine::testing::LogCapture log;
  auto* go = GameObject::Create("Broken", canvasGo);
  go->AddComponent<RectTransform>();
  // The page fits its second child to the safe area, which is Safe in the normal layout. With a
  // single child there is nothing to fit.
  GameObject::Create("Only", go)->AddComponent<RectTransform>();
  go->AddComponent<PromoteUIScript>();
  Step();
  EXPECT_TRUE(log.Contains("Cannot apply safe area - no RectTransform found on Broken"));
  // The object is gone after one frame, together with its child, and not left on the screen half
  // set up.
  EXPECT_FALSE(GameObject::Find("Broken"));
}

TEST_F(MoreGamesTest, ABigButtonRaisesTheMoreGamesEventsWhileItLives) {
  int shows = 0, hides = 0;
  ZNUtils::OnMoreGameShow().Add([&] { ++shows; });
  ZNUtils::OnMoreGameHide().Add([&] { ++hides; });
  auto* go = GameObject::Create("Big", canvasGo);
  auto* zh = GameObject::Create("Zh", go)->AddComponent<RawImage>();
  auto* en = GameObject::Create("En", go)->AddComponent<RawImage>();
  auto* big = go->AddComponent<MoreGameBigButton>();
  big->zh = zh;
  big->en = en;
  // The show event comes from adding the component itself, before any frame has run.
  EXPECT_EQ(shows, 1);
  // The two pictures are assigned after the component was added, so the choice of language is
  // checked after the first frame, when they are in place.
  Step();
  EXPECT_TRUE(en->gameObject()->activeSelf());
  EXPECT_FALSE(zh->gameObject()->activeSelf());
  // Destroying at once raises the hide event within this call, so no frame is needed before the
  // count.
  DestroyImmediate(go);
  EXPECT_EQ(hides, 1);
}

TEST_F(MoreGamesTest, AScriptOpensTheButtonAndThePage) {
  SetData({"b0"}, {"r0"});
  CachePictures(2);
  // The pointer is not needed, as the script finds the page by its path.
  MakePage();
  engine::lua::RegisterEngineBindings();
  RegisterPromotionUiBindings();
  engine::lua::State lua;
  // The Lua function given to OnClickMoreGame is called much later, at the close, and leaves its
  // mark in the global Closed. The local page ends with this chunk, so Page keeps hold of it for
  // the next one.
  auto r = lua.DoString(R"lua(
    local page = host.engine.GameObject.Find("Canvas/MoreGames"):GetComponent("MoreGame.PromoteUIScript")
    page:OpenP1(false, nil, nil, nil)
    Url = page.MoreGameButton.DefaultURL
    page:OnClickMoreGame(function() Closed = true end)
    Page = page
  )lua", "more games");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(lua.Get<std::string>("Url").value_or(""), "https://example.com/more-games");
  // The page has to be fully in before it is closed, so that CloseAll starts from the open state.
  Seconds(1.f);
  ASSERT_TRUE(lua.DoString("Page:CloseAll()", "close").ok());
  // CloseAll only starts the slide out. The action runs at its end, so the mark is read after 1.5
  // s.
  Seconds(1.5f);
  EXPECT_TRUE(lua.Get<bool>("Closed").value_or(false));
  // The button is switched off by now and not destroyed. The argument includes inactive objects in
  // the search; without it the button would not be found.
  EXPECT_FALSE(FindObjectOfType<MoreGameButtonScript>(true)->gameObject()->activeSelf());
}

}  // namespace more_games_test
