/*
 * Carries the panel from creation to removal: the manager makes the layout, Show fills it and
 * starts the open animation, and StartUp binds the taps and tweens before it runs the base's
 * set-up. Update asks each frame whether a video is ready and redraws the button to match. A tap
 * plays the video under mClaimCoin, and the close event of ZNUtils brings the result back to
 * OnVideoPlayed. The id of that event's handler is kept so that OnDestroy can remove it.
 */
#include "panels/ClaimCoin.h"

#include "core/EventTriggerListener.h"
#include "engine/core/Event.h"
#include "core/I18N.h"
#include "engine/tween/TweenExtensions.h"
#include "panels/VideoButtonLook.h"
#include "shell/ZNUtils.h"

namespace TAMSEL::MODULE {

namespace {

// A null colour or font leaves the label's own in place; a missing label is skipped, so a layout
// may omit any of them.
void SetLabel(engine::ui::Text* label, const std::string& text, const engine::Color* color,
              const std::shared_ptr<engine::Font>& font) {
  if (!label) return;
  label->set_text(text);
  if (color) label->set_color(*color);
  if (font) label->set_font(font);
}

}  // namespace

void ClaimCoinScript::Show(std::shared_ptr<engine::Texture> coinTex, std::function<void(int)> onVideoPlayedCallback,
                           int count, engine::Transform* tran) {
  mOrigin = tran;
  ShowButtonState(false);
  if (coinIcon) {
    coinIcon->set_texture(std::move(coinTex));
    // Comes after the texture is set, because the size is taken from the new picture.
    coinIcon->SetNativeSize();
  }
  OnVideoPlayed = std::move(onVideoPlayedCallback);
  auto font = I18N::Font(true);
  SetLabel(coinText.get(), I18N::Get("WANT_MORE_COINS"), nullptr, font);
  SetLabel(countText.get(), "+" + std::to_string(count), nullptr, nullptr);
  StartRoutine(Open(tran));
}

engine::Routine ClaimCoinScript::StartUp() {
  // Hidden until OnOpenReady turns it on again.
  if (getBtn) getBtn->gameObject()->SetActive(false);
  engine::Ref<ClaimCoinScript> self(this);
  if (engine::ui::Text* close = closeTextBtn.get()) {
    ReplaceOrvaneClick(close, [self] {
      if (ClaimCoinScript* panel = self.get()) panel->OnCloseText();
    });
    SetLabel(close, I18N::Get("NO_THANKS"), nullptr, I18N::Font(true));
    // Starts at nothing, waits 2 s and grows for 0.3 s, so the text reaches full size about 2.3 s
    // after this point.
    close->transform()->set_localScale(engine::Vector3::zero);
    engine::DOScale(close->transform(), 1.f, 0.3f).SetDelay(2.f).SetEase(engine::Ease::OutBack);
  }
  ReplaceOrvaneClick(getBtn.get(), [self] {
    if (ClaimCoinScript* panel = self.get()) panel->OnVideoTapped();
  });
  // Swings between the present scale and 1.2, with the largest int as a practically endless loop
  // count. The tween is kept because ShowButtonState plays and pauses it again and again.
  if (getBtn)
    getBtnAnim = engine::DOScale(getBtn->transform(), 1.2f, 0.3f)
                     .SetEase(engine::Ease::Linear)
                     .SetLoops(2147483647, engine::LoopType::Yoyo)
                     .SetAutoKill(false);
  // The handler passes on 1 when the key counts as unlocked and 0 otherwise.
  videoCloseId_ = ZNUtils::OnGetFreeRewardVideoClose().Add([self](const std::string& key, int) {
    if (ClaimCoinScript* panel = self.get())
      if (panel->OnVideoPlayed) panel->OnVideoPlayed(ZNUtils::IsGetFreeUnlocked(key) ? 1 : 0);
  });
  co_await BaseStartUp();
}

void ClaimCoinScript::OnOpenReady() {
  if (getBtn) getBtn->gameObject()->SetActive(true);
}

void ClaimCoinScript::Update() { ShowButtonState(ZNUtils::IsGetFreeRewardVideoReady(false, "")); }

void ClaimCoinScript::ShowButtonState(bool ready) {
  static const engine::Color brown{0.67f, 0.396f, 0.09f, 1.f};
  static const engine::Color grey{0.286f, 0.286f, 0.286f, 1.f};
  auto font = I18N::Font(true);
  if (ready) {
    SetLabel(btnText.get(), "", nullptr, font);
    SetLabel(btnText1.get(), I18N::Get("GET_FREE1"), &brown, font);
    SetLabel(btnText2.get(), I18N::Get("GET_FREE2"), &brown, font);
  } else {
    SetLabel(btnText.get(), I18N::Get("CONNECTING"), &grey, font);
    SetLabel(btnText1.get(), "", nullptr, font);
    SetLabel(btnText2.get(), "", nullptr, font);
  }
  const bool chinese = I18N::isChinese();
  // Runs every frame, so the texture is fetched only when the icon no longer fits the state or the
  // language.
  if (videoIcon && !VideoIconAgrees(videoIcon.get(), ready, chinese))
    videoIcon->set_texture(VideoIconTexture(ready, chinese));
  if (ready) getBtnAnim.Play();
  else getBtnAnim.Pause();
  if (getBtn) getBtn->set_sprite(VideoButtonSprite(ready));
}

void ClaimCoinScript::OnVideoTapped() {
  // The button stays tappable while it shows the connecting text, so readiness is asked again
  // here.
  if (!ZNUtils::IsGetFreeRewardVideoReady(false, "")) return;
  if (OnStartPlayGetFreeRewardVideo) OnStartPlayGetFreeRewardVideo();
  ZNUtils::PlayGetFreeRewardVideo(mClaimCoin, true);
}

void ClaimCoinScript::OnCloseText() {
  if (engine::ui::Text* close = closeTextBtn.get()) {
    engine::DOKill(close);
    // Stops the delayed growth from StartUp, which would otherwise set the same scale as the
    // shake.
    engine::DOKill(close->transform());
    engine::DOShakeScale(close->transform(), 0.3f, 1.1f, 2, 0.f, true);
  }
  StartRoutine(Close(mOrigin));
}

void ClaimCoinScript::OnDestroy() {
  // Zero means nothing was added, as when StartUp never ran.
  if (videoCloseId_) ZNUtils::OnGetFreeRewardVideoClose().Remove(videoCloseId_);
  videoCloseId_ = 0;
}

ClaimCoinScript* ClaimCoinManager::Show(bool isLandscape, std::shared_ptr<engine::Texture> coinTex, int coinCount,
                                        std::function<void(int)> onVideoPlayed, engine::ui::Canvas* renderCanvas,
                                        engine::Transform* tran) {
  auto* panel = InstantiatePanel<ClaimCoinScript>(isLandscape ? "ClaimCoinL" : "ClaimCoinP", renderCanvas, {0, 20, 0});
  panel->Show(std::move(coinTex), std::move(onVideoPlayed), coinCount, tran);
  return panel;
}

}  // namespace TAMSEL::MODULE
