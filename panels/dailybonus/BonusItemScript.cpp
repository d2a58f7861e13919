/*
 * Runs one tile of the daily bonus and the finger that hints at a tap. Awake hides the parts, Show
 * fills them and grows the tile in, and SetState changes the look afterwards. A tap is answered by
 * the state: a normal tile shakes, and a claimable one raises the claim callback and sends its
 * picture to the gift root. The finger runs a separate endless loop that reads its flag and
 * checker anew in each round.
 */
#include "panels/dailybonus/BonusItemScript.h"

#include <stdexcept>

#include "panels/BasePanel.h"
#include "panels/dailybonus/DailyBonusLook.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Canvas.h"

namespace TAMSEL::MODULE::DailyBonus {

using engine::Ease;
using engine::Vector3;


// The zero scales are the starting points of the growth in Show and of the check mark in
// SetGotState.
void BonusItemScript::Awake() {
  transform()->set_localScale(Vector3::zero);
  if (rightMark) rightMark->transform()->set_localScale(Vector3::zero);
  if (item) item->transform()->set_localScale(Vector3::zero);
  SetShown(lightBg.get(), false);
  SetShown(mask.get(), false);
  SetShown(blockBgGlow.get(), false);
  SetShown(item.get(), true);
}

// Uses layerName, which Show stores before it gets here.
void BonusItemScript::ShowGiftDay() {
  if (SortLayerHelperScript* effect = giftDay.get()) {
    effect->gameObject()->SetActive(true);
    effect->set_LayerName(layerName);
    effect->set_LayerValue(50);
  }
}

// Swings the picture between its current scale and 0.93, one second each way. The loop count is so
// large that the swing in effect lasts until it is killed.
void BonusItemScript::Breathe() {
  if (item)
    engine::DOScale(item->transform(), 0.93f, 1.f).SetEase(Ease::InOutSine).SetLoops(2147483647, engine::LoopType::Yoyo);
}

// The arguments are taken by value because the routine goes on after the caller has returned, and
// references could be dangling by then.
engine::Routine BonusItemScript::Show(std::string layer, std::shared_ptr<engine::Font> font, std::string dayName,
                                      std::shared_ptr<engine::Texture> itemIcon, ItemState state,
                                      std::shared_ptr<engine::Sprite> highlightBlock,
                                      std::shared_ptr<engine::Sprite> highlightItem, engine::Color nameOfDayColor,
                                      engine::Ref<engine::ui::RectTransform> giftRoot,
                                      std::function<void()> clickCallback,
                                      std::function<engine::Routine()> onGiftFinishMove,
                                      std::function<void()> onShowFinished) {
  layerName = std::move(layer);
  if (engine::ui::Text* name = nameOfDay.get()) {
    if (font) name->set_font(font);
    name->set_text(dayName);
    name->set_color(nameOfDayColor);
  }
  if (engine::ui::RawImage* picture = item.get()) {
    picture->set_texture(itemIcon);
    const engine::Rect box = itemBg ? itemBg->rectTransform()->rect() : engine::Rect();
    if (auto* rect = picture->rectTransform()) rect->set_sizeDelta(FitInto(picture, {box.width, box.height}, 0.95f));
  }
  mTargetRoot = giftRoot;
  mState = state;
  mOnClickRightGift = std::move(clickCallback);
  mOnGiftFinishMove = std::move(onGiftFinishMove);
  engine::Ref<BonusItemScript> self(this);
  ReplaceOrvaneClick(gameObject(), [self] {
    if (BonusItemScript* tile = self.get()) tile->OnClick();
  });
  // The tile's own sprites are remembered before the highlighted ones replace them, as SetGotState
  // puts them back. Show must therefore run before SetState.
  blockBgSprite = blockBg ? blockBg->sprite() : nullptr;
  itemBgSprite = itemBg ? itemBg->sprite() : nullptr;
  hBlockBgSprite = std::move(highlightBlock);
  hItemBgSpriteSprite = std::move(highlightItem);
  if (state == ItemState::PreGot) {
    SetShown(blockBgGlow.get(), true);
    if (blockBg) blockBg->set_sprite(hBlockBgSprite);
    if (itemBg) itemBg->set_sprite(hItemBgSpriteSprite);
    ShowGiftDay();
  }
  engine::DOScale(transform(), 1.f, 0.35f).SetEase(Ease::OutBack);
  // The wait is for the picture alone, while the tile's growth of 0.35 seconds runs beside it.
  // Breathing starts after the wait so that two tweens do not drive the picture's scale at once.
  if (item) co_await engine::DOScale(item->transform(), 1.f, 0.25f).SetEase(Ease::OutCubic).WaitForCompletion();
  Breathe();
  if (state == ItemState::PreGot && lightBg) {
    SetShown(lightBg.get(), true);
    engine::DOLocalRotate(lightBg->transform(), Vector3(0, 0, 360), 2.f, engine::RotateMode::FastBeyond360)
        .SetEase(Ease::Linear)
        .SetLoops(-1, engine::LoopType::Restart);
  } else if (state == ItemState::Got) {
    // For a tile already claimed, onShowFinished waits until the check mark has grown in.
    co_await SetGotState();
  }
  if (onShowFinished) onShowFinished();
}

engine::Routine BonusItemScript::SetGotState() {
  if (itemBg) itemBg->set_sprite(itemBgSprite);
  if (blockBg) blockBg->set_sprite(blockBgSprite);
  SetShown(mask.get(), true);
  if (rightMark)
    co_await engine::DOScale(rightMark->transform(), 1.f, 0.25f).SetEase(Ease::OutBounce).WaitForCompletion();
}

// Got starts the check mark without waiting for it. PreGot takes back the mask and the mark and
// puts on the highlight, and Normal is recorded without a change of look. A value outside the enum
// throws.
void BonusItemScript::SetState(ItemState state) {
  switch (state) {
    case ItemState::Got:
      mState = state;
      SetShown(giftDay.get(), false);
      StartRoutine(SetGotState());
      return;
    case ItemState::PreGot:
      mState = state;
      if (blockBg) blockBg->set_sprite(hBlockBgSprite);
      if (itemBg) itemBg->set_sprite(hItemBgSpriteSprite);
      SetShown(mask.get(), false);
      if (rightMark) rightMark->transform()->set_localScale(Vector3::zero);
      ShowGiftDay();
      return;
    case ItemState::Normal:
      mState = state;
      return;
  }
  throw std::invalid_argument("BonusItemScript.SetState: no such state " + std::to_string(static_cast<int>(state)));
}

void BonusItemScript::OnClick() {
  switch (mState) {
    case ItemState::Normal: {
      if (!takesTaps_ || !item) return;
      // Taps are refused until the shake ends, so shakes cannot pile up on the picture.
      takesTaps_ = false;
      engine::Ref<BonusItemScript> self(this);
      engine::DOShakeScale(item->transform(), 0.3f, 0.3f, 50, 0.f, true).SetEase(Ease::InOutBack).OnComplete([self] {
        if (BonusItemScript* tile = self.get()) tile->takesTaps_ = true;
      });
      return;
    }
    case ItemState::PreGot:
      if (mOnClickRightGift) {
        // Called through a copy, so the callback may replace the member while it runs. The state
        // is not changed here; it becomes Got through SetState.
        auto claim = mOnClickRightGift;
        claim();
      }
      if (lightBg) {
        // The light turns in an endless loop, so its tween is killed before it is hidden.
        engine::DOKill(lightBg->transform());
        SetShown(lightBg.get(), false);
      }
      StartRoutine(DoGotEffect());
      SetShown(giftDay.get(), false);
      return;
    case ItemState::Got:
      SetShown(giftDay.get(), false);
      return;
  }
}

// Moves the picture to the gift root, lights the root up and then awaits onGiftFinishMove. Without
// a root or a picture it ends at once and that callback is not called.
engine::Routine BonusItemScript::DoGotEffect() {
  engine::ui::RectTransform* root = mTargetRoot.get();
  engine::ui::RawImage* picture = item.get();
  if (!root || !picture) co_return;
  engine::Ref<engine::ui::Graphic> rootGraphic = root->gameObject()->GetComponent<engine::ui::Graphic>();
  if (rootGraphic) rootGraphic->set_color(engine::Color::clear);
  engine::ui::RectTransform* rect = picture->rectTransform();
  rect->SetParent(root, true);
  auto* canvas = picture->gameObject()->GetComponent<engine::ui::Canvas>();
  // A canvas of its own lets the picture be sorted apart from its new parent. Its order of 5 puts
  // it above the flying effect, which gets 4 on the same layer.
  if (!canvas) canvas = picture->gameObject()->AddComponent<engine::ui::Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingLayerName = layerName;
  canvas->set_sortingOrder(5);
  if (SortLayerHelperScript* fly = giftFly.get()) {
    fly->gameObject()->SetActive(true);
    fly->set_LayerName(layerName);
    fly->set_LayerValue(4);
  }
  // Size and position both take 0.7 seconds, so waiting for the position covers the two.
  engine::DOSizeDelta(rect, FitInto(picture, C::ITEM_BOUND), 0.7f).SetEase(Ease::Linear);
  co_await engine::DOAnchorPos(rect, engine::Vector2(0, 35), 0.7f).SetEase(Ease::OutExpo).WaitForCompletion();
  // The picture may have been destroyed during the flight, so it is looked up again.
  if (!item) co_return;
  rect = item->rectTransform();
  engine::DOKill(rect);  // the breathing of the tile
  // The killed breathing can stop anywhere between 0.93 and 1, so the scale is reset before a new
  // one starts from it.
  rect->set_localScale(Vector3::one);
  Breathe();
  SetShown(giftFly.get(), false);
  if (rootGraphic) {
    co_await engine::DOColor(rootGraphic.get(), engine::Color::white, 0.3f).WaitForCompletion();
    if (rootGraphic)
      engine::DOColor(rootGraphic.get(), engine::Color(0.7f, 0.7f, 0.7f, 0.7f), 1.f)
          .SetEase(Ease::InOutSine)
          .SetLoops(2147483647, engine::LoopType::Yoyo);
  }
  if (mOnGiftFinishMove) {
    // The copy lives in this routine until the awaited one ends, so the function and what it
    // captured stay alive even if the member is replaced.
    auto next = mOnGiftFinishMove;
    co_await next();
  }
}

// With no target the finger stays where the layout put it.
void FingerHintScript::Start() { StartRoutine(ShowFingerHint(nullptr)); }

// Replaces both callbacks, so an empty argument removes the earlier one. A null target leaves the
// position unchanged.
void FingerHintScript::SetFingerClickTarget(engine::Transform* target, engine::Vector3 offset,
                                            std::function<void(bool)> onHint, std::function<bool()> checker) {
  isShowFinger = true;
  if (target) transform()->set_position(target->position() + offset);
  onFingerHint = std::move(onHint);
  checkShouldShow = std::move(checker);
}

// Hides the finger at once and clears the flag. The loop keeps running, so a later
// SetFingerClickTarget shows the finger again in its next round.
void FingerHintScript::HideFinger() {
  isShowFinger = false;
  if (graphic) graphic->set_enabled(false);
}

engine::Routine FingerHintScript::ShowFingerHint(engine::Ref<engine::Transform> target) {
  // The current callbacks are passed back in, so that giving a target does not drop them.
  if (engine::Transform* t = target.get()) SetFingerClickTarget(t, Vector3::zero, onFingerHint, checkShouldShow);
  for (;;) {
    const bool visible = isShowFinger && (checkShouldShow ? checkShouldShow() : true);
    if (graphic) graphic->set_enabled(visible);
    // Told in every round, also when the finger stays hidden. The pause that follows SHOWTIME is
    // not reported.
    if (onFingerHint) onFingerHint(visible);
    co_await engine::WaitForSeconds(SHOWTIME);
    if (graphic) graphic->set_enabled(false);
    co_await engine::WaitForSeconds(HIDETIME);
  }
}

}  // namespace TAMSEL::MODULE::DailyBonus
