/*
 * Runs the daily bonus panel from its creation to its destruction. DailyBonusManager::Show builds
 * and fills it, then Start runs Opening, which chooses the day tiles or the gift box by the stored
 * day index. A tile's tap leads through Claim to GiftArrived, the box's tap to BoxGift, and a
 * watched video to ExtraDay or a further BoxGift. Hide and Closing end the panel and pass on the
 * gift last kept in mTheGift. The longer sequences raise the panel mask and must lower it on each
 * way out that leaves the panel open.
 */
#include "panels/dailybonus/DailyBonusMainScript.h"

#include "core/EventTriggerListener.h"
#include "panels/BasePanel.h"
#include "panels/VideoButtonLook.h"
#include "panels/dailybonus/DailyBonusLook.h"
#include "core/I18N.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/tween/UiTweens.h"
#include "shell/ZNUtils.h"

namespace TAMSEL::MODULE::DailyBonus {

using engine::Ease;
using engine::Vector3;

namespace {

bool ActiveInScene(const engine::Component* c) { return c && c->gameObject() && c->gameObject()->activeInHierarchy(); }

void SetAlpha(engine::ui::Graphic* g, float alpha) {
  if (!g) return;
  engine::Color c = g->color();
  c.a = alpha;
  g->set_color(c);
}

bool VideoReady() { return ZNUtils::IsGetFreeRewardVideoReady(false, ""); }

const engine::Color kGrey{0.286f, 0.286f, 0.286f, 1.f};
const engine::Color kBrown{0.67f, 0.396f, 0.09f, 1.f};


}  // namespace

void DailyBonusMainScript::Describe(engine::Fields<DailyBonusMainScript>& f) {
  using S = DailyBonusMainScript;
  f.Field("blockBg", &S::blockBg)
      .Field("itemBg", &S::itemBg)
      .Field("boxAnim", &S::boxAnim)
      .Field("boxCloseBtn", &S::boxCloseBtn)
      .Field("successParticle", &S::successParticle)
      .Field("boxGetMoreBtn", &S::boxGetMoreBtn)
      .Field("boxVideoIcon", &S::boxVideoIcon)
      .Field("boxBtnText", &S::boxBtnText)
      .Field("boxBtnText1", &S::boxBtnText1)
      .Field("boxBtnText2", &S::boxBtnText2)
      .Field("boxGiftRoot", &S::boxGiftRoot)
      .Field("boxPanel", &S::boxPanel)
      .Field("boxPanelTitle", &S::boxPanelTitle)
      .Field("boxThanksBtn", &S::boxThanksBtn)
      .Field("boxCoinText", &S::boxCoinText)
      .Field("charRoot", &S::charRoot)
      .Field("closeBtn", &S::closeBtn)
      .Field("dayPanel", &S::dayPanel)
      .Field("days", &S::days)
      .Field("fingerHint", &S::fingerHint)
      .Field("getMoreBtn", &S::getMoreBtn)
      .Field("videoIcon", &S::videoIcon)
      .Field("btnText", &S::btnText)
      .Field("btnText1", &S::btnText1)
      .Field("btnText2", &S::btnText2)
      .Field("giftItem", &S::giftItem)
      .Field("giftPanel", &S::giftPanel)
      .Field("giftRoot", &S::giftRoot)
      .Field("itemIcons", &S::itemIcons)
      .Field("boxGiftIcons", &S::boxGiftIcons)
      .Field("coinNums", &S::coinNums)
      .Field("panelMask", &S::panelMask)
      .Field("panelTitle", &S::panelTitle)
      .Field("thanksBtn", &S::thanksBtn)
      .Field("isLandscape", &S::isLandscape);
}

void DailyBonusMainScript::SetCamera(engine::Camera* camera) {
  if (auto* canvas = gameObject()->GetComponent<engine::ui::Canvas>()) canvas->worldCamera = camera;
}

// The name is also stored because the tiles and the success particle are given it later.
void DailyBonusMainScript::set_LayerName(const std::string& name) {
  _layerName = name;
  for (auto* canvas : gameObject()->GetComponentsInChildren<engine::ui::Canvas>(false)) canvas->sortingLayerName = name;
}

// One audio source serves the whole panel. While it is playing, a new sound is dropped rather than
// queued, and a missing clip is silently skipped.
void DailyBonusMainScript::PlaySound(const std::string& name) {
  auto clip = engine::Resources::Load<engine::AudioClip>("Sounds/" + name);
  if (!clip) return;
  auto* source = gameObject()->GetComponent<engine::AudioSource>();
  if (!source) source = gameObject()->AddComponent<engine::AudioSource>();
  if (source->isPlaying()) return;
  source->set_loop(false);
  source->set_clip(clip);
  source->Play();
}

// Runs every frame from Update, so it leaves a button alone when its icon already agrees with the
// video state and language. With force it redraws regardless, which the gift sequences use right
// after they show a button.
void DailyBonusMainScript::UpdateState(bool force) {
  const bool ready = VideoReady();
  struct Button {
    engine::ui::Image* button;
    engine::ui::RawImage* icon;
    engine::ui::Text* labels[3];
    engine::Tween* pulse;
  } buttons[] = {
      {getMoreBtn.get(), videoIcon.get(), {btnText.get(), btnText1.get(), btnText2.get()}, &getBtnAnim},
      {boxGetMoreBtn.get(), boxVideoIcon.get(), {boxBtnText.get(), boxBtnText1.get(), boxBtnText2.get()}, &boxGetBtnAnim},
  };
  const bool chinese = I18N::isChinese();
  for (Button& b : buttons) {
    // Only the button visible at the moment is touched, so the day and box buttons can share this
    // loop.
    if (!ActiveInScene(b.button)) continue;
    if (!force && VideoIconAgrees(b.icon, ready, chinese)) continue;
    if (b.icon) b.icon->set_texture(VideoIconTexture(ready, chinese));
    auto font = I18N::Font(true);
    for (engine::ui::Text* label : b.labels)
      if (label && font) label->set_font(font);
    auto setLabel = [](engine::ui::Text* label, const std::string& text) {
      if (label) label->set_text(text);
    };
    if (!ready) {
      setLabel(b.labels[0], I18N::Get("CONNECTING"));
      // The label's own alpha is kept, so a recolour does not undo a fade; the brown below does
      // the same.
      if (b.labels[0]) b.labels[0]->set_color(engine::Color(kGrey.r, kGrey.g, kGrey.b, b.labels[0]->color().a));
      setLabel(b.labels[1], "");
      setLabel(b.labels[2], "");
      // The pointer leads to the panel's own tween member, so this acts on whatever Pulse stored
      // there last.
      b.pulse->Pause();
      b.button->set_sprite(VideoButtonSprite(false));
    } else {
      setLabel(b.labels[0], "");
      setLabel(b.labels[1], I18N::Get("GET_FREE1"));
      setLabel(b.labels[2], I18N::Get("GET_FREE2"));
      if (b.labels[1]) {
        const engine::Color brown(kBrown.r, kBrown.g, kBrown.b, b.labels[1]->color().a);
        b.labels[1]->set_color(brown);
        if (b.labels[2]) b.labels[2]->set_color(brown);
      }
      b.pulse->Play();
      b.button->set_sprite(VideoButtonSprite(true));
    }
  }
}

void DailyBonusMainScript::Start() { StartRoutine(Opening()); }

void DailyBonusMainScript::Update() { UpdateState(false); }

void DailyBonusMainScript::OnDestroy() {
  // Opening registers the handler only near its end, so the id is still zero if the panel goes
  // before that.
  if (videoCloseId_) ZNUtils::OnGetFreeRewardVideoClose().Remove(videoCloseId_);
  videoCloseId_ = 0;
}

void DailyBonusMainScript::Mask(bool shown) {
  if (panelMask) panelMask->gameObject()->SetActive(shown);
}

engine::Vector2 DailyBonusMainScript::ItemBound() const {
  return isLandscape ? C::ITEM_BOUND : C::ITEM_BOUND_PORTRAIT;
}

// Plays the opening under the mask and listens for closed videos only once it is over.
engine::Routine DailyBonusMainScript::Opening() {
  // Keeps the video button invisible by scale until Pulse sets it back to one.
  if (getMoreBtn) getMoreBtn->transform()->set_localScale(Vector3::zero);
  Mask(true);
  PlaySound(C::GetSoundName("AUDIO_COME_TOMORROW"));
  // Index 4 means that all five days are claimed, so the box comes. With index 3 the fifth tile is
  // still to be claimed and the tiles are shown.
  if (C::GotDayInx() > 3) co_await BoxOpening();
  else co_await DaysOpening();
  Mask(false);
  co_await engine::NextFrame();
  // The handler holds a Ref and checks it at each call, because the event lives outside the panel
  // and can fire after the panel is gone.
  engine::Ref<DailyBonusMainScript> self(this);
  videoCloseId_ = ZNUtils::OnGetFreeRewardVideoClose().Add([self](const std::string& key, int rewarded) {
    if (DailyBonusMainScript* panel = self.get()) panel->OnVideoClosed(key, rewarded);
  });
  if (OnPanelOpen) OnPanelOpen();
}

// Wires the three buttons alike for both layouts; box decides which layout Hide fades and which
// video key is played.
void DailyBonusMainScript::SetPanelBtnActions(engine::ui::Graphic* close, engine::ui::Graphic* thanks,
                                              engine::ui::Graphic* getMore, bool box) {
  engine::Ref<DailyBonusMainScript> self(this);
  auto bind = [](engine::ui::Graphic* control, std::function<void()> onTap) { ReplaceOrvaneClick(control, std::move(onTap)); };
  for (engine::ui::Graphic* control : {close, thanks}) {
    engine::Ref<engine::ui::Graphic> tapped(control);
    bind(control, [self, tapped, box] {
      engine::ui::Graphic* g = tapped.get();
      if (!g) return;
      // Clearing the handlers before the shake keeps a second tap on the same control from
      // starting Hide again during its 0.2 s.
      if (auto* listener = g->gameObject()->GetComponent<EventTriggerListener>())
        if (listener->OnOrvaneClick) listener->OnOrvaneClick->Clear();
      engine::DOShakeScale(g->transform(), 0.2f, 0.3f, 50, 90.f, true).OnComplete([self, box] {
        if (DailyBonusMainScript* panel = self.get()) panel->StartRoutine(panel->Hide(box));
      });
    });
  }
  bind(getMore, [self, box] {
    DailyBonusMainScript* panel = self.get();
    if (!panel) return;
    if (panel->fingerHint) panel->fingerHint->HideFinger();
    // Readiness is asked again at the tap, since it can have changed since the button was last
    // drawn. Without a video the tap only hides the finger.
    if (!VideoReady()) return;
    // Stays up while the video plays; OnVideoClosed, or the sequence it starts, lowers it.
    panel->Mask(true);
    if (panel->OnStartPlayGetFreeRewardVideo) panel->OnStartPlayGetFreeRewardVideo(box ? 1 : 0);
    ZNUtils::PlayGetFreeRewardVideo(box ? mBoxGetFreeKey : mDayGetFreeKey, true);
  });
}

// Fills the tiles and reveals them one after another, then marks today's gift. The buttons stay
// hidden until GiftArrived.
engine::Routine DailyBonusMainScript::DaysOpening() {
  if (dayPanel) {
    dayPanel->gameObject()->SetActive(true);
    engine::Transform* t = dayPanel->transform();
    if (t->childCount() > 0)
      if (auto* canvas = t->GetChild(0)->gameObject()->GetComponent<engine::ui::Canvas>())
        canvas->sortingLayerName = _layerName;
  }
  auto font = C::GetFont();
  for (auto [text, value] : {std::pair{panelTitle.get(), C::PanelTitle()}, std::pair{thanksBtn.get(), C::BtnThanksText()}}) {
    if (!text) continue;
    text->set_text(value);
    if (font) text->set_font(font);
  }
  SetPanelBtnActions(closeBtn.get(), thanksBtn.get(), getMoreBtn.get(), false);
  if (giftPanel) giftPanel->SetActive(false);
  SetShown(closeBtn.get(), false);
  SetShown(thanksBtn.get(), false);
  SetShown(getMoreBtn.get(), false);
  engine::Ref<DailyBonusMainScript> self(this);
  for (std::size_t i = 0; i < days.size(); ++i) {
    BonusItemScript* tile = days[i].get();
    if (!tile) continue;
    const int index = static_cast<int>(i);
    const ItemState state = C::GetItemState(index);
    // At most one tile can be PreGot, the one right after the stored index, so theDay is never
    // overwritten by a later tile.
    if (state == ItemState::PreGot) theDay = tile;
    // The reveal runs as a routine of the tile and is not awaited, so the reveals overlap and
    // start 0.25 s apart: the fifth begins about one second after the first.
    tile->StartRoutine(tile->Show(
        _layerName, I18N::Font(true), C::GetNameOfDay(index), i < itemIcons.size() ? itemIcons[i] : nullptr, state,
        blockBg, itemBg, C::GetNameOfDayColor(index), giftRoot,
        [self] {
          if (DailyBonusMainScript* panel = self.get()) panel->Claim();
        },
        [self]() -> engine::Routine {
          // Hands the tile the panel's follow-up to wait on once its gift has landed; if the panel
          // is gone, the tile gets an empty routine.
          if (DailyBonusMainScript* panel = self.get()) return panel->GiftArrived();
          return engine::Routine();
        },
        nullptr));
    co_await C::QuarterSecond();
  }
  if (BonusItemScript* today = theDay.get()) {
    // Closing hands over mTheGift, so it has to point at the picture of the gift being claimed.
    mTheGift = today->item.get();
    if (fingerHint && today->item) fingerHint->SetFingerClickTarget(today->item->transform(), {0.3f, -0.4f, 0}, {}, {});
  }
  co_await engine::NextFrame();
}

// Takes each state afresh from the stored calendar, so a claim must be saved before this is
// called.
void DailyBonusMainScript::RefreshTiles() {
  for (std::size_t i = 0; i < days.size(); ++i)
    if (days[i]) days[i]->SetState(C::GetItemState(static_cast<int>(i)));
}

// Called through the callback each tile was given. The mask raised here stays up until GiftArrived
// lowers it or closes the panel.
void DailyBonusMainScript::Claim() {
  Mask(true);
  // Must come before the callback and the refresh, which both read the new index. On the first
  // claim the index goes from -1 to 0, and the callback gets 0 and ClaimFrom::Day.
  C::SetItemGot();
  if (OnSaveGiftClaimed) OnSaveGiftClaimed(C::GotDayInx(), static_cast<int>(ClaimFrom::Day));
  RefreshTiles();
  if (giftPanel) giftPanel->SetActive(true);
  PlaySound("bling1");
  if (fingerHint) fingerHint->HideFinger();
}

// Starts an endless pulse between scale 1 and 1.2, with 0.3 s each way. Killing the old tween and
// resetting the scale first keeps repeated calls from stacking or starting from a half-grown size.
// The tween is stored in anim so that UpdateState can pause and resume it.
void DailyBonusMainScript::Pulse(engine::ui::Image* button, engine::Tween& anim) {
  engine::DOKill(button->transform());
  button->transform()->set_localScale(Vector3::one);
  anim = engine::DOScale(button->transform(), 1.2f, 0.3f)
             .SetEase(Ease::Linear)
             .SetLoops(-1, engine::LoopType::Yoyo)
             .SetAutoKill(false);
}

void DailyBonusMainScript::PointFingerAtVideo(engine::ui::Graphic* button) {
  if (!fingerHint || !button) return;
  const Vector3 offset = isLandscape ? Vector3(2.4f, -0.2f, 0) : Vector3(1.f, -0.2f, 0);
  // The predicate is asked as the finger blinks, so it points at the button only while a video is
  // ready.
  fingerHint->SetFingerClickTarget(button->transform(), offset, {}, [] { return VideoReady(); });
}

// Goes on after today's gift has reached the gift root. If another day is left, it offers the
// video first and the ways out a little later; after the last day it closes the panel by itself.
engine::Routine DailyBonusMainScript::GiftArrived() {
  PlaySound(C::GetSoundName("AUDIO_CHEERS_GIFT"));
  // The index already counts today's claim. With five tiles, 0 to 3 leave a day to offer and 4
  // goes to Closing.
  if (C::GotDayInx() < static_cast<int>(days.size()) - 1) {
    SetShown(closeBtn.get(), true);
    SetShown(thanksBtn.get(), true);
    SetShown(getMoreBtn.get(), true);
    if (getMoreBtn) Pulse(getMoreBtn.get(), getBtnAnim);
    if (closeBtn) closeBtn->transform()->set_localScale(Vector3::zero);
    // Forced because the button was hidden until now, so the per-frame calls have passed it over.
    UpdateState(true);
    SetAlpha(thanksBtn.get(), 0.f);
    if (getMoreBtn) getMoreBtn->set_color(engine::Color::white);
    PointFingerAtVideo(getMoreBtn.get());
    // The thanks text is transparent and the close button scaled to zero during this wait, so the
    // video offer stands alone for two seconds.
    co_await engine::WaitForSeconds(2.f);
    if (thanksBtn) co_await engine::DOFade(thanksBtn.get(), 1.f, 0.5f).WaitForCompletion();
    if (closeBtn) engine::DOScale(closeBtn->transform(), 1.f, 0.5f).SetEase(Ease::OutBack);
    co_await engine::NextFrame();
    // Taps count again only now, about 2.5 s after the buttons appeared, when the thanks text has
    // faded in.
    Mask(false);
  } else {
    SetShown(closeBtn.get(), false);
    SetShown(thanksBtn.get(), false);
    SetShown(getMoreBtn.get(), false);
    co_await Closing();
  }
}

// Gives the following day's gift as the video's reward, on the same date. With index 1 stored it
// claims tile 2, stores 2 and reports 2 with ClaimFrom::DayMore.
engine::Routine DailyBonusMainScript::ExtraDay() {
  if (getMoreBtn) getMoreBtn->transform()->set_localScale(Vector3::zero);
  if (thanksBtn) co_await engine::DOFade(thanksBtn.get(), 0.f, 0.2f).WaitForCompletion();
  co_await engine::NextFrame();
  const int today = C::GotDayInx();
  // Needs a claimed day, a day after it and a tile for the claimed day. This exit and the next
  // must lower the mask, since OnVideoClosed left it up.
  if (today < 0 || today + 1 >= static_cast<int>(days.size()) || !days[static_cast<std::size_t>(today)]) {
    Mask(false);
    co_return;
  }
  BonusItemScript* tile = days[static_cast<std::size_t>(today)].get();
  engine::ui::RawImage* picture = tile->item.get();
  if (!picture) {
    Mask(false);
    co_return;
  }
  // Puts today's picture back into the middle of its own tile, fitted to the item size, before the
  // next gift has its turn.
  engine::ui::RectTransform* rect = picture->rectTransform();
  rect->SetParent(tile->itemBg ? tile->itemBg->transform() : tile->transform(), false);
  rect->set_localPosition(Vector3::zero);
  rect->set_sizeDelta(FitInto(picture, ItemBound()));
  // Back in the tile, the picture is to sort with its surroundings again instead of by its own
  // canvas order.
  if (auto* canvas = picture->gameObject()->GetComponent<engine::ui::Canvas>()) canvas->overrideSorting = false;
  engine::Ref<BonusItemScript> next = days[static_cast<std::size_t>(today + 1)];
  C::SetItemGot();
  if (OnSaveGiftClaimed) OnSaveGiftClaimed(C::GotDayInx(), static_cast<int>(ClaimFrom::DayMore));
  // The effect is awaited before RefreshTiles sets the final states, and next is checked again
  // afterwards because the tile may have gone meanwhile.
  if (next) co_await next->DoGotEffect();
  // From here on Closing hands over this gift instead of the earlier one.
  if (next) mTheGift = next->item.get();
  RefreshTiles();
  Mask(false);
}

// Springs the closed box in and makes it tappable. Its buttons are hidden here and come back in
// BoxGift.
engine::Routine DailyBonusMainScript::BoxOpening() {
  auto font = C::GetFont();
  for (auto [text, value] :
       {std::pair{boxPanelTitle.get(), C::PanelTitle()}, std::pair{boxThanksBtn.get(), C::BtnThanksText()}}) {
    if (!text) continue;
    text->set_text(value);
    if (font) text->set_font(font);
  }
  if (fingerHint) fingerHint->HideFinger();
  if (boxGiftRoot) boxGiftRoot->gameObject()->SetActive(false);
  if (boxPanel) boxPanel->SetActive(true);
  SetShown(boxAnim.get(), true);
  SetShown(boxCloseBtn.get(), false);
  SetShown(boxThanksBtn.get(), false);
  SetShown(boxGetMoreBtn.get(), false);
  if (engine::ui::SkeletonGraphic* box = boxAnim.get()) {
    box->transform()->set_localScale(Vector3::zero);
    co_await engine::DOScale(box->transform(), 0.8f, 0.3f).SetEase(Ease::OutBack).WaitForCompletion();
    engine::Ref<DailyBonusMainScript> self(this);
    auto* listener = EventTriggerListener::Get(box->gameObject());
    // The event is created on demand, so a listener without handlers yet can still take this one.
    if (!listener->OnOrvaneClick) listener->OnOrvaneClick = std::make_shared<engine::Event<>>();
    listener->OnOrvaneClick->Add([self] {
      if (DailyBonusMainScript* panel = self.get()) panel->OnBoxTapped();
    });
    box->SetAnimation(1, "aniIdle", true);
    if (fingerHint) fingerHint->SetFingerClickTarget(box->transform(), Vector3::zero, {}, {});
  }
  // The panel's own buttons get their actions only after this pause, while the box already has its
  // tap handler.
  co_await engine::WaitForSeconds(2.f);
  SetPanelBtnActions(boxCloseBtn.get(), boxThanksBtn.get(), boxGetMoreBtn.get(), true);
}

// Takes a single tap for the panel's lifetime; further box gifts come from videos through
// OnVideoClosed.
void DailyBonusMainScript::OnBoxTapped() {
  if (boxOpened_) return;
  boxOpened_ = true;
  if (OnSaveGiftClaimed) OnSaveGiftClaimed(mToOpenIndex, static_cast<int>(ClaimFrom::Box));
  PlaySound("Common_021");
  // Saves only the date and leaves the day index at its last value, so the next calendar day
  // brings the box again.
  C::SaveClaimedDate();
  // Box index 0 opens at once, while any other index first lets the box idle for 1.3 s.
  StartRoutine(BoxGift(mToOpenIndex != 0 ? 1.3f : 0.f));
}

// Shows one box gift, for the first tap and again after each rewarded video. t is how many seconds
// the box idles before it opens; zero skips that step.
engine::Routine DailyBonusMainScript::BoxGift(float t) {
  SetShown(boxThanksBtn.get(), true);
  SetShown(boxCloseBtn.get(), true);
  // The two ways out are active but fully transparent from here and fade in at the end.
  if (boxThanksBtn) {
    engine::Color c = boxThanksBtn->color();
    c.a = 0.f;
    boxThanksBtn->set_color(c);
    if (boxCloseBtn) boxCloseBtn->set_color(c);
  }
  SetShown(boxGetMoreBtn.get(), true);
  UpdateState(true);
  if (boxGetMoreBtn) Pulse(boxGetMoreBtn.get(), boxGetBtnAnim);
  if (boxGiftRoot) boxGiftRoot->set_localScale(Vector3::zero);
  if (fingerHint) fingerHint->HideFinger();
  PlaySound("bling1");
  // Wraps round when more boxes are opened than there are icons: with 3 icons, index 4 shows icon
  // 1. The coin amount below uses the wrapped index too.
  const int openIndex = boxGiftIcons.empty() ? 0 : mToOpenIndex % static_cast<int>(boxGiftIcons.size());
  if (engine::ui::RawImage* gift = giftItem.get()) {
    gift->gameObject()->SetActive(true);
    gift->set_texture(boxGiftIcons.empty() ? nullptr : boxGiftIcons[static_cast<std::size_t>(openIndex)]);
    gift->SetNativeSize();
    gift->set_color(engine::Color::white);
    // Has to follow set_texture, because the fit takes its aspect from the current picture.
    if (auto* rect = gift->rectTransform()) rect->set_sizeDelta(FitInto(gift, ItemBound()));
  }
  // A gift without an entry in coinNums counts as 0 coins, and any amount below 1 hides the coin
  // text.
  const int coins = openIndex < static_cast<int>(coinNums.size()) ? coinNums[static_cast<std::size_t>(openIndex)] : 0;
  if (engine::ui::Text* coinText = boxCoinText.get()) {
    if (coins < 1) {
      coinText->gameObject()->SetActive(false);
    } else {
      coinText->gameObject()->SetActive(true);
      coinText->set_text("+ " + std::to_string(coins));
      if (auto font = C::GetFont()) coinText->set_font(font);
    }
  }
  if (boxGiftRoot) boxGiftRoot->gameObject()->SetActive(true);
  engine::ui::SkeletonGraphic* box = boxAnim.get();
  // The previous gift left the box slid far down, so it is brought back before it opens again.
  if (box) box->rectTransform()->set_anchoredPosition({0, 0});
  if (t != 0.f) {
    if (box) box->SetAnimation(1, "aniIdle", false);
    co_await engine::WaitForSeconds(t);
  }
  if (boxAnim) boxAnim->SetAnimation(1, "aniOpen", false);
  if (boxGiftRoot) co_await engine::DOScale(boxGiftRoot.get(), 1.f, 0.83f).SetEase(Ease::OutBack).WaitForCompletion();
  // Lowered as soon as the gift has grown to full size; the box's slide and the fades go on
  // without it.
  Mask(false);
  mTheGift = giftItem.get();
  if (giftItem)
    engine::DOScale(giftItem->transform(), 0.93f, 1.f).SetEase(Ease::InOutSine).SetLoops(-1, engine::LoopType::Yoyo);
  if (boxAnim)
    co_await engine::DOAnchorPosY(boxAnim->rectTransform(), -2000.f, 0.5f)
        .SetEase(Ease::InBack)
        .SetDelay(0.2f)
        .WaitForCompletion();
  PlaySound(C::GetSoundName("AUDIO_CHEERS_BOX"));
  if (boxGetMoreBtn) {
    boxGetMoreBtn->transform()->set_localScale(Vector3::one);
    boxGetMoreBtn->set_color(engine::Color::white);
  }
  engine::Tween fade;
  for (engine::ui::Graphic* g : {boxCloseBtn.get(), static_cast<engine::ui::Graphic*>(boxThanksBtn.get())})
    if (g) fade = engine::DOFade(g, 1.f, 0.5f).SetDelay(0.4f);
  // Both fades have the same delay and length, so waiting for the last one covers both, 0.9 s in
  // all.
  co_await fade.WaitForCompletion();
  PointFingerAtVideo(boxGetMoreBtn.get());
}

// Decides by whether the key is unlocked, not by the event's second argument. The callbacks are
// told of the video even when nothing was unlocked.
void DailyBonusMainScript::OnVideoClosed(const std::string& key, int /*rewarded*/) {
  const bool unlocked = ZNUtils::IsGetFreeUnlocked(key);
  if (OnVideoPlayed) OnVideoPlayed(unlocked ? 1 : 0);
  if (OnVideoPlayedCallback) {
    // Runs before any index moves, so it reports the gift already held. For the box at index 0 it
    // passes 0, while the claim saved below passes 1. The 1 and 3 equal ClaimFrom::DayMore and
    // ClaimFrom::BoxMore.
    if (key == mDayGetFreeKey) OnVideoPlayedCallback(1, C::GotDayInx(), unlocked);
    else OnVideoPlayedCallback(3, mToOpenIndex, unlocked);
  }
  // A video of another panel's key gives nothing here, so it lifts the mask too.
  if (!unlocked || (key != mDayGetFreeKey && key != mBoxGetFreeKey)) {
    Mask(false);
    return;
  }
  // ExtraDay or BoxGift lowers the mask again when its gift is in place.
  Mask(true);
  if (fingerHint) fingerHint->HideFinger();
  if (key == mDayGetFreeKey) {
    StartRoutine(ExtraDay());
  } else {
    ++mToOpenIndex;
    if (OnSaveGiftClaimed) OnSaveGiftClaimed(mToOpenIndex, static_cast<int>(ClaimFrom::BoxMore));
    StartRoutine(BoxGift(0.6f));
  }
}

// Fades out one layout's controls and gift and closes the panel. The fades are not awaited, so
// they run alongside the start of Closing.
engine::Routine DailyBonusMainScript::Hide(bool box) {
  if (fingerHint) fingerHint->HideFinger();
  engine::ui::Graphic* close = box ? boxCloseBtn.get() : closeBtn.get();
  engine::ui::Text* thanks = box ? boxThanksBtn.get() : thanksBtn.get();
  engine::ui::Image* video = box ? boxGetMoreBtn.get() : getMoreBtn.get();
  for (engine::ui::Graphic* g : {close, static_cast<engine::ui::Graphic*>(thanks), static_cast<engine::ui::Graphic*>(video)})
    if (g) EventTriggerListener::Remove(g);
  std::vector<engine::ui::Graphic*> faded{close, thanks, video};
  if (box) {
    faded.insert(faded.end(), {boxVideoIcon.get(), boxBtnText.get(), boxBtnText1.get(), boxBtnText2.get(),
                               boxPanelTitle.get()});
  } else {
    faded.insert(faded.end(), {videoIcon.get(), btnText.get(), btnText1.get(), btnText2.get()});
  }
  for (engine::ui::Graphic* g : faded)
    if (g) engine::DOFade(g, 0.f, 0.5f);
  engine::ui::RectTransform* root = box ? boxGiftRoot.get() : giftRoot.get();
  if (root)
    if (auto* g = root->gameObject()->GetComponent<engine::ui::Graphic>()) {
      // Ends tweens still running on the gift graphic, so that none of them works against the
      // fade.
      engine::DOKill(g);
      engine::DOFade(g, 0.f, 0.5f);
    }
  co_await Closing();
}

// Reached from Hide and, after the last day, straight from GiftArrived. With a day panel it takes
// about 2.7 s, a 0.5 s fade and then a 2.2 s wait, before the object is destroyed.
engine::Routine DailyBonusMainScript::Closing() {
  PlaySound("bling2");
  if (SortLayerHelperScript* particle = successParticle.get()) {
    particle->gameObject()->SetActive(true);
    particle->set_LayerName(_layerName);
    particle->set_LayerValue(200);
  }
  if (OnHideCharacter) OnHideCharacter();
  if (dayPanel) co_await engine::DOFade(dayPanel.get(), 0.f, 0.5f).WaitForCompletion();
  co_await engine::WaitForSeconds(2.2f);
  if (dayPanel) dayPanel->gameObject()->SetActive(false);
  // Must come before Destroy, while the gift picture still exists to be handed over.
  if (DoGiftToLoot) DoGiftToLoot(mTheGift.get());
  // The callback and the finger are copied to locals because the panel's members must not be
  // relied on after Destroy.
  auto closed = OnDailyPanelClose;
  engine::Ref<FingerHintScript> finger = fingerHint;
  engine::Destroy(gameObject());
  if (finger) finger->HideFinger();
  if (closed) closed();
}

// Returns null without building anything when today's claim is already made, so callers must check
// the result. A missing layout, or one without the panel script, throws instead. Callbacks not
// passed in here, such as OnPanelOpen or DoGiftToLoot, are for the caller to assign on the
// returned panel.
DailyBonusMainScript* DailyBonusManager::Show(std::vector<std::shared_ptr<engine::Texture>> itemIcons,
                                              std::vector<std::shared_ptr<engine::Texture>> boxGiftIcons,
                                              std::vector<int> coins, const std::string& layerName,
                                              std::function<void(engine::ui::RectTransform*)> charCallback,
                                              std::function<void(int, int)> onSaveGiftClaimed, bool isLandscape,
                                              std::function<void()> onDailyPanelClose, engine::Camera* panelCamera) {
  if (!C::IsShouldClaimed()) {
    engine::Log::Info("daily gift NOT ready for claim !");
    return nullptr;
  }
  // A null or destroyed camera is replaced by the main one.
  if (!engine::IsAlive(panelCamera)) panelCamera = engine::Camera::main();
  const std::string layout = isLandscape ? "DailyBonusPanel" : "DailyBonusPanel_Portrait";
  auto prefab = engine::Resources::Load<engine::ObjectTemplate>(layout);
  if (!prefab) throw engine::MissingReferenceError("The panel layout \"" + layout + "\" is not in the built-in resources");
  engine::GameObject* go = engine::Instantiate(*prefab);
  auto* panel = go ? go->GetComponent<DailyBonusMainScript>() : nullptr;
  if (!panel) {
    // Removes the instance before throwing, so a failed call leaves no stray panel in the scene.
    if (go) engine::DestroyImmediate(go);
    throw engine::MissingReferenceError("The panel layout \"" + layout + "\" has no DailyBonusMainScript");
  }
  // Everything from here on must be set before Opening runs, which reads the orientation, icons,
  // coins and layer name.
  panel->isLandscape = isLandscape;
  panel->SetCamera(panelCamera);
  panel->itemIcons = std::move(itemIcons);
  panel->boxGiftIcons = std::move(boxGiftIcons);
  panel->OnDailyPanelClose = std::move(onDailyPanelClose);
  panel->OnSaveGiftClaimed = std::move(onSaveGiftClaimed);
  panel->set_LayerName(layerName);
  panel->coinNums = std::move(coins);
  if (charCallback) charCallback(panel->charRoot.get());
  return panel;
}

}  // namespace TAMSEL::MODULE::DailyBonus
