/*
 * Runs a two-state screen with coroutines: a full-screen button whose tap starts the page, and the
 * page, which slides in, is filled from the promotion worker's records and slides out again.
 * IsDataValid takes the snapshot of records that CreateBanner and CreateTable later lay out, so it
 * has to run before OpenP2. Banners are built before the table, because the table starts below the
 * height they compute. Update keeps the safe area current and turns the banner pages.
 */
#include "promotion/ui/PromoteUIScript.h"

#include <cstdio>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/UrlOpener.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "promotion/PromoteManager.h"
#include "promotion/ui/MoreGameButtons.h"
#include "promotion/ui/PageIndicator.h"
#include "promotion/ui/PageView.h"

namespace MoreGame {

using engine::GameObject;
using engine::Rect;
using engine::Vector2;
using engine::ui::RectTransform;

namespace {

// A null reference is skipped, so callers can pass scene parts that were left unassigned.
void SetActive(RectTransform* rt, bool on) {
  if (rt) rt->gameObject()->SetActive(on);
}

// Sets each axis through the current anchors, so the result is the given size even on a stretched
// rectangle. Unlike SetActive it needs a non-null rt.
void SetSize(RectTransform* rt, Vector2 size) {
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size.x);
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size.y);
}

// The %g format drops trailing zeros, so 1080.0 is logged as 1080.
std::string Number(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

// Without a graphic to fade, the returned wait is already fulfilled, so a routine awaiting it goes
// on instead of stalling.
engine::WaitUntil Fade(RectTransform* rt, float to, float seconds) {
  auto* graphic = rt ? rt->GetComponent<engine::ui::Graphic>() : nullptr;
  if (!graphic) return engine::WaitUntil([] { return true; });
  return engine::DOFade(graphic, to, seconds).WaitForCompletion();
}

}  // namespace

void PromoteUIScript::Awake() {
  mMoreGameButtonPrefab = engine::Resources::Load<engine::ObjectTemplate>("MoreGameButton");
  // Landscape scales the canvas by width (0); portrait and a square screen scale it by height (1).
  if (auto* scaler = gameObject()->GetComponentInParent<engine::ui::CanvasScaler>())
    scaler->matchWidthOrHeight = engine::Screen::height() < engine::Screen::width() ? 0.f : 1.f;
  SetActive(bgPanel.get(), false);
  SetActive(Mask.get(), false);
  if (engine::ui::Button* button = close.get()) {
    engine::Ref<PromoteUIScript> self(this);
    // Dropping earlier handlers first keeps one tap from starting Close twice.
    button->onClick.Clear();
    button->onClick.Add([self] {
      if (PromoteUIScript* page = self.get()) page->StartRoutine(page->Close());
    });
  }
  // Children count from 0, so index 1 is the second one. Without it, or without a RectTransform on
  // it, the whole object is destroyed, since there is nothing to fit.
  engine::Transform* second = transform()->childCount() > 1 ? transform()->GetChild(1) : nullptr;
  Panel = second ? engine::ui::RectOf(second->gameObject()) : nullptr;
  if (!Panel) {
    engine::Log::Error("Cannot apply safe area - no RectTransform found on " + name());
    engine::Destroy(gameObject());
    return;
  }
  Refresh();
}

void PromoteUIScript::Update() {
  Refresh();
  // t sums frame times, so the page turns on the first frame after 3 s have passed, and the last
  // page is followed by page 0. The timer restarts even while there is no paged view yet.
  if (t > kBannerInterval) {
    t = 0.f;
    if (UI::PageView* view = mPageView.get())
      view->GotoPage(view->HasNextPage() ? view->currentPage() + 1 : 0, true);
  }
  t += static_cast<float>(engine::Time::deltaTime());
}

Rect PromoteUIScript::GetSafeArea() const { return engine::Screen::safeArea(); }

void PromoteUIScript::Refresh() {
  const Rect area = GetSafeArea();
  // The comparison spares rewriting the anchors and logging on frames where the area has not
  // changed.
  if (area != LastSafeArea) ApplySafeArea(area);
}

void PromoteUIScript::ApplySafeArea(Rect r) {
  // Stored as passed in, before the axis overrides below, so that Refresh compares one raw screen
  // area with another. Storing the adjusted one would make a non-conforming axis look changed on
  // each frame.
  LastSafeArea = r;
  const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  // An axis that does not conform takes the full screen extent, which puts its anchors at 0 and 1.
  if (!ConformX) {
    r.x = 0;
    r.width = w;
  }
  if (!ConformY) {
    r.y = 0;
    r.height = h;
  }
  RectTransform* panel = Panel.get();
  // No screen yet: nothing to fit to.
  if (!panel || w <= 0.f || h <= 0.f) return;
  // Anchors are fractions of the screen: on a width of 1000, an area starting at 50 and 900 wide
  // gives 0.05 and 0.95.
  panel->set_anchorMin({r.x / w, r.y / h});
  panel->set_anchorMax({(r.x + r.width) / w, (r.y + r.height) / h});
  engine::Log::Info("New safe area applied to " + panel->gameObject()->name() + ": x=" + Number(r.x) + ", y=" +
                    Number(r.y) + ", w=" + Number(r.width) + ", h=" + Number(r.height) + " on full extents w=" +
                    Number(w) + ", h=" + Number(h));
}

// Later calls return the button made by the first. The result is null, after a logged error, when
// the template or its script is missing, so callers must check it.
MoreGameButtonScript* PromoteUIScript::MoreGameButton() {
  if (mMoreGameButton) return mMoreGameButton.get();
  if (!mMoreGameButtonPrefab) {
    engine::Log::Error("The more-games button template \"MoreGameButton\" is not in the built-in resources");
    return nullptr;
  }
  GameObject* go = engine::Instantiate(*mMoreGameButtonPrefab);
  auto* button = go ? go->GetComponent<MoreGameButtonScript>() : nullptr;
  if (!button) {
    engine::Log::Error("The more-games button template \"MoreGameButton\" has no MoreGameButtonScript");
    // An instance without the script is of no use, so it is removed at once rather than left in
    // the scene.
    if (go) engine::DestroyImmediate(go);
    return nullptr;
  }
  go->SetActive(false);
  mMoreGameButton = button;
  return button;
}

void PromoteUIScript::OpenP1(bool chinese) {
  MoreGameButtonScript* button = MoreGameButton();
  // A button that is already active is left as it is; a repeated call does not even change
  // isChinese.
  if (!button || button->gameObject()->activeSelf()) return;
  isChinese = chinese;
  button->Show(nullptr);
  auto* rt = engine::ui::RectOf(button->gameObject());
  if (P2 && P2->parent()) button->transform()->SetParent(P2->parent(), false);
  // Anchors at the parent's corners with zero offsets make the button fill the parent it shares
  // with P2.
  if (rt) {
    rt->set_localScale(engine::Vector3::one);
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    rt->set_offsetMin({0, 0});
    rt->set_offsetMax({0, 0});
  }
  button->gameObject()->SetActive(true);
  // The handler keeps Refs and tests both, because the page or the button may be destroyed before
  // the tap comes.
  engine::Ref<PromoteUIScript> self(this);
  engine::Ref<MoreGameButtonScript> ref(button);
  button->OnClick = [self, ref] {
    PromoteUIScript* page = self.get();
    MoreGameButtonScript* b = ref.get();
    if (!page || !b) return;
    // The records are read again at the tap, so data that arrived after the button was shown still
    // counts. When the address is opened instead, the button stays up.
    if (!page->IsDataValid()) {
      engine::UrlOpener::Open(b->DefaultURL);
      return;
    }
    page->StartRoutine(page->OpenP2());
    b->gameObject()->SetActive(false);
  };
  SetActive(P2.get(), false);
  SetActive(bgPanel.get(), false);
}

// The callback stays stored after Close has run it, and an empty argument leaves the earlier one
// in place. The page opens even when the check finds too little data; its lists are then short or
// empty.
void PromoteUIScript::OnClickMoreGame(std::function<void()> onClickClose) {
  if (onClickClose) mOnClickClose = std::move(onClickClose);
  // The page shows the worker's data as it is now.
  IsDataValid();
  StartRoutine(OpenP2());
}

// The button is hidden without waiting for the page to finish sliding out.
void PromoteUIScript::CloseAll() {
  StartRoutine(Close());
  if (mMoreGameButton) mMoreGameButton->Hide();
}

// Rebuilds both lists from nothing, keeping records whose picture is present. Both must end up
// with an entry: three banners and no rows give false, though the banners stay in the list.
bool PromoteUIScript::IsDataValid() {
  _banners.clear();
  _tables.clear();
  PromoteManager* worker = PromoteManager::Instance();
  if (!worker) return false;
  for (auto& banner : worker->GetBanners())
    if (banner && banner->banner) _banners.push_back(banner);
  for (auto& row : worker->GetTables())
    if (row && row->icon) _tables.push_back(row);
  return !_banners.empty() && !_tables.empty();
}

engine::Routine PromoteUIScript::OpenP2() {
  // The mask stays active until the page has arrived, and the rows are created after that, not
  // during the slide.
  SetActive(Mask.get(), true);
  SetActive(P2.get(), false);
  co_await Fade(bgPanel.get(), 1.f, 0.4f);
  SetActive(bgPanel.get(), true);
  if (RectTransform* page = P2.get()) {
    // The page starts 2000 units below its resting place and slides up to it.
    page->set_anchoredPosition({0, kAway});
    page->gameObject()->SetActive(true);
    co_await engine::DOAnchorPos(page, {0, 0}, 0.5f).SetEase(engine::Ease::OutCubic).WaitForCompletion();
  }
  SetActive(Mask.get(), false);
  // CreateTable reads the bannerHeight that CreateBanner sets, so this order matters.
  CreateBanner();
  CreateTable();
  // The content is as high as both parts together: banners 400 high and five rows of 100 give 900.
  if (root && bannerRoot && tableRoot)
    SetSize(root.get(), {root->rect().width, bannerRoot->rect().height + tableRoot->rect().height});
  co_await engine::NextFrame{};
}

GameObject* PromoteUIScript::Row(const std::string& name, RectTransform* parent) {
  auto prefab = engine::Resources::Load<engine::ObjectTemplate>(name);
  if (!prefab) {
    engine::Log::Error("The more-games template \"" + name + "\" is not in the built-in resources");
    return nullptr;
  }
  GameObject* go = engine::Instantiate(*prefab, parent);
  if (go) go->transform()->set_localScale(engine::Vector3::one);
  return go;
}

void PromoteUIScript::CreateBanner() {
  if (!P2 || !bannerRoot || !bannerView) return;
  const float w = P2->rect().width;
  // The height follows from the page's width: 1080 / 2.7 = 400.
  bannerHeight = w / kBannerAspect;
  // The strip is as wide as all banners side by side, while the view below keeps its own width and
  // shows a part of it.
  SetSize(bannerRoot.get(), {w * static_cast<float>(_banners.size()), bannerHeight});
  SetSize(bannerView.get(), {bannerView->rect().width, bannerHeight});
  mPageView = bannerView->GetComponent<UI::PageView>();
  // At once: the paged view counts its pages from these children.
  while (bannerRoot->childCount() > 0) engine::DestroyImmediate(bannerRoot->GetChild(0)->gameObject());
  for (std::size_t i = 0; i < _banners.size(); ++i) {
    GameObject* go = Row("BannerItem", bannerRoot.get());
    // Row has already logged a missing template, and it would be missing for the remaining records
    // too.
    if (!go) return;
    if (auto* item = go->GetComponent<BannerItemScript>()) item->Setup(*_banners[i], static_cast<int>(i));
    if (auto* rt = engine::ui::RectOf(go)) {
      SetSize(rt, {w, bannerHeight});
      rt->set_anchoredPosition({w * static_cast<float>(i), 0});
    }
  }
}

void PromoteUIScript::CreateTable() {
  if (!P2 || !tableRoot) return;
  const float w = P2->rect().width;
  SetSize(tableRoot.get(), {w, kRowHeight * static_cast<float>(_tables.size())});
  // Negative y goes down, so the list begins where the banners end.
  tableRoot->set_anchoredPosition({0, -bannerHeight});
  while (tableRoot->childCount() > 0) engine::DestroyImmediate(tableRoot->GetChild(0)->gameObject());
  for (std::size_t i = 0; i < _tables.size(); ++i) {
    GameObject* go = Row("TableItem", tableRoot.get());
    if (!go) return;
    // Rows are numbered from 1, while the banners above pass their index from 0.
    if (auto* item = go->GetComponent<TableItemScript>()) item->Setup(*_tables[i], static_cast<int>(i) + 1);
    if (auto* rt = engine::ui::RectOf(go)) {
      SetSize(rt, {w, kRowHeight});
      // Row 0 sits at the top and row 2 at -200.
      rt->set_anchoredPosition({0, -kRowHeight * static_cast<float>(i)});
    }
  }
}

// Undoes OpenP2 in reverse: the page slides down first, then the background fades. The stored
// callback runs after everything is hidden.
engine::Routine PromoteUIScript::Close() {
  if (auto* source = GetComponent<engine::AudioSource>(); source && closeSound) source->PlayOneShot(closeSound);
  SetActive(Mask.get(), true);
  if (RectTransform* page = P2.get())
    co_await engine::DOAnchorPos(page, {0, kAway}, 0.5f).SetEase(engine::Ease::InCubic).WaitForCompletion();
  SetActive(P2.get(), false);
  co_await Fade(bgPanel.get(), 0.f, 0.4f);
  SetActive(bgPanel.get(), false);
  SetActive(Mask.get(), false);
  if (mOnClickClose) {
    // The copy keeps the running function alive if it replaces mOnClickClose itself, for instance
    // by calling OnClickMoreGame.
    auto done = mOnClickClose;
    done();
  }
  engine::Resources::UnloadUnusedAssets();
}

}  // namespace MoreGame
