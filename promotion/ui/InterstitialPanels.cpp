/*
 * Each panel is given its model in SetData and keeps what a tap will need in std::function
 * members. Awake and Start wire the tap handlers, which look those members up at tap time, so
 * wiring and SetData do not depend on each other's order. In the video case InterstitialVideoPanel
 * owns the flow: it gives its two child panels callbacks that lead back to it through a weak
 * reference, and it swaps one child for the other. Images go through the PromoteManager's texture
 * cache, and reports go through the same manager.
 */
#include "promotion/ui/InterstitialPanels.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/Extensions.h"
#include "core/I18N.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/tween/UiTweens.h"
#include "promotion/PromoteManager.h"
#include "shell/ZNUtils.h"

namespace MoreGame {

using engine::GameObject;
using engine::ui::PointerEventData;

void SendInterstitialMessage(int action) {
  ZNUtils::Native_Callback(std::string("0#$#crosspromote#$#") + std::to_string(action));
}

void OpenPromotedLink(const std::string& link) {
  engine::Log::Info("OpenURL:<color=blue>" + link + "</color>");
  ZNUtils::OpenURL(link, false);
}

// Without a PromoteManager the report is dropped. With `withVideo` false the video name and id are
// sent as empty strings, while the picture fields are filled in both cases.
void ReportInterstitial(const DisplayInterstitialModel& model, const std::string& actionType, bool withVideo) {
  PromoteManager* worker = PromoteManager::Instance();
  if (!worker) return;
  worker->ReportAd(model.packageName, actionType, model.pictureId, C::AD_SOURCE_INNER, C::AD_SHOW_TYPE_INTER,
                   C::AD_SOURCE_INNER, "", withVideo ? model.videoName : "", withVideo ? model.videoId : "",
                   model.pictureName);
}

namespace {

// The worker's disk cache first; what the image downloads goes into it.
void UseWorkerCache(WebImage* image, const std::string& address) {
  if (!image) return;
  // Both hooks look the manager up on each call instead of capturing it, so they hold no pointer
  // that could outlive it. A null result stands for "no cached texture".
  image->fetchImageAction = [](const std::string& a) -> std::shared_ptr<engine::Texture2D> {
    PromoteManager* worker = PromoteManager::Instance();
    return worker ? worker->GetTexture(a) : nullptr;
  };
  image->cacheImageAction = [](const std::shared_ptr<engine::Texture2D>& t, const std::string& a, bool release) {
    if (PromoteManager* worker = PromoteManager::Instance()) worker->OnTextureFetched(t, a, release);
  };
  // Assigned after the hooks, so whatever reads the address later finds them in place.
  image->url = address;
}

void SetText(engine::ui::Text* text, const std::string& value) {
  if (text) text->set_text(value);
}

template <typename T>
void SetShown(T* component, bool on) {
  // Switches the whole game object, not just this component. An unassigned reference is skipped,
  // so a layout may leave parts out.
  if (component) component->gameObject()->SetActive(on);
}

// A press button on the component's object running `action` (held weakly through `owner`).
template <typename Owner>
void OnTap(engine::Component* button, Owner* owner, std::function<void(Owner&)> action, bool doScale) {
  if (!button) return;
  // The handler can outlive its owner. Once the owner is destroyed the reference yields null and
  // the tap does nothing.
  engine::Ref<Owner> self(owner);
  TollbrookMain::Extensions::OnUpClick(button->gameObject(), [self, action](GameObject*, PointerEventData*) {
    if (Owner* o = self.get()) action(*o);
  }, doScale);
}

}  // namespace

// ---------------------------------------------------------------- picture

void InterstitialPicPanel::Awake() {
  OnTap<InterstitialPicPanel>(close.get(), this, [](InterstitialPicPanel& p) { p.Close(); }, true);
  // A tap before SetData finds onClickPlay empty and only closes the panel.
  auto play = [](InterstitialPicPanel& p) {
    if (p.onClickPlay) {
      // Runs a copy, because the action could replace or destroy the member while it is still
      // executing.
      auto action = p.onClickPlay;
      action();
    }
    p.Close();
  };
  OnTap<InterstitialPicPanel>(image.get(), this, play, true);
  OnTap<InterstitialPicPanel>(download.get(), this, play, true);
}

void InterstitialPicPanel::SetData(const DisplayInterstitialModel& model) {
  // Captures the model by value, since the tap comes long after the caller's reference may have
  // ended.
  onClickPlay = [model] {
    ReportInterstitial(model, C::AD_ACTION_CLICK, true);
    OpenPromotedLink(model.appLink);
  };
  engine::Ref<GameObject> self(gameObject());
  // Closing() runs this after the slide-out. The weak reference makes it harmless if the object is
  // already gone.
  onClickClose = [self] {
    if (GameObject* go = self.get()) engine::Destroy(go);
  };
  // The mask stays up while the picture moves and is switched off when the slide-in completes.
  SetShown(mask.get(), true);
  UseWorkerCache(image.get(), model.pictureId);
  const bool chinese = I18N::isChinese();
  SetShown(button_en.get(), !chinese);
  SetShown(button_zh.get(), chinese);
  if (engine::ui::RectTransform* slide = container.get()) {
    slide->set_localScale(engine::Vector3::one);
    slide->set_localPosition(engine::Vector3::zero);
    // Comes after the local position reset, which would otherwise overwrite the starting offset.
    // The container starts at y = -1000 and reaches 0 in 0.2 seconds.
    slide->set_anchoredPosition({0, kAway});
    engine::Ref<engine::ui::RectTransform> blocker(mask.get());
    engine::DOAnchorPosY(slide, 0.f, kSlideSeconds)
        .SetEase(engine::Ease::OutCubic)
        .SetId(kTweenId)
        .OnComplete([blocker] {
          // Checked again here because the mask may have been destroyed while the tween ran.
          if (auto* m = blocker.get()) m->gameObject()->SetActive(false);
        });
  }
  // The show report leaves the video fields empty, unlike the click report above.
  ReportInterstitial(model, C::AD_ACTION_SHOW, false);
}

void InterstitialPicPanel::Close() {
  // A second tap during the slide-out would end the interstitial twice.
  if (closing_) return;
  // Set before the routine starts and not cleared again, so a panel can close only once.
  closing_ = true;
  StartRoutine(Closing());
}

// Sends the ended message before the slide-out, so the native side does not wait the 0.2 seconds
// for the animation. Destruction comes last, because the tween still moves the container until
// then.
engine::Routine InterstitialPicPanel::Closing() {
  SendInterstitialMessage(kInterstitialEnded);
  if (engine::ui::RectTransform* slide = container.get())
    co_await engine::DOAnchorPosY(slide, kAway, kSlideSeconds).SetEase(engine::Ease::InCubic).SetId(kTweenId).WaitForCompletion();
  if (onClickClose) {
    // The copy matters here: the action destroys the object whose component holds onClickClose.
    auto action = onClickClose;
    action();
  }
}

// ---------------------------------------------------------------- video part

engine::VideoPlayer* VideoPlayPanel::player() const {
  if (!video) return nullptr;
  return video->GetComponent<engine::VideoPlayer>();
}

// Stores the callbacks and prepares the player. `isInited` is set last, and Update ignores the
// countdown until then, so it does not run with missing callbacks or skip delay.
void VideoPlayPanel::SetData(const DisplayInterstitialModel& m, std::function<void()> finished,
                             std::function<void()> skip, std::function<void()> play) {
  model = m;
  onVideoFinished = std::move(finished);
  onClickSkip = std::move(skip);
  onClickPlay = std::move(play);
  videoUrl = m.videoUrl;
  if (engine::VideoPlayer* p = player()) {
    engine::Ref<VideoPlayPanel> self(this);
    p->onEvent.Add([self](engine::VideoPlayer::EventInfo e) {
      VideoPlayPanel* panel = self.get();
      // Events that carry no error are ignored here; the normal end is detected by the clock in
      // Update.
      if (!panel || e.error == engine::VideoError::None) return;
      SendInterstitialMessage(kInterstitialFailed);
      // An error takes the same way out as a skip. With the callbacks from InterstitialVideoPanel
      // that means the end card, so 121 is followed by the 120 that ShowEndCard sends.
      Run(panel->onClickSkip);
      engine::Log::Error(std::string("Video Play Error===>") + engine::VideoErrorName(e.error));
    });
    if (PromoteManager* worker = PromoteManager::Instance()) {
      // The error_code overload makes a failed lookup return false instead of throwing. The full
      // path is used for this check and the short one goes to the player; when there is no such
      // file, the player's url is left as it was.
      std::error_code ec;
      if (std::filesystem::is_regular_file(worker->GetVideoFullLocalPath(m.videoUrl), ec))
        p->url = worker->GetVideoShortLocalPath(m.videoUrl);
    }
  }
  SetText(gameName.get(), m.gameName);
  SetText(gameDesc.get(), m.gameDesc);
  UseWorkerCache(gameIcon.get(), m.gameIconUrl);
  ReportInterstitial(m, C::AD_ACTION_SHOW, true);
  videoSkipDelay = m.videoSkipDelay;
  isInited = true;
}

void VideoPlayPanel::Play() {
  ReportInterstitial(model, C::AD_ACTION_CLICK, true);
  Run(onClickPlay);
}

void VideoPlayPanel::Start() {
  // Unscaled time keeps the countdown running when the game's time scale is changed or set to
  // zero.
  startTime = engine::Time::unscaledTime();
  // Placeholder text until Update knows the real duration.
  SetText(timeText.get(), "30");
  SetText(skipText.get(), I18N::Get("SKIP"));
  SetText(playText.get(), I18N::Get("TAP_TO_PLAY"));
  SetShown(soundBtnMark.get(), false);
  OnTap<VideoPlayPanel>(blockBtn.get(), this, [](VideoPlayPanel& p) { p.Play(); }, false);
  OnTap<VideoPlayPanel>(video.get(), this, [](VideoPlayPanel& p) { p.Play(); }, false);
  // Stays hidden until Update finds the skip delay has passed.
  SetShown(skipBtn.get(), false);
  OnTap<VideoPlayPanel>(skipBtn.get(), this, [](VideoPlayPanel& p) { Run(p.onClickSkip); }, true);
  OnTap<VideoPlayPanel>(soundBtn.get(), this, [](VideoPlayPanel& p) {
    engine::ui::Image* mark = p.soundBtnMark.get();
    if (!mark) return;
    // The mark's own active flag is the mute state. A hidden mark means sound is on, so this tap
    // gives muted = true, shows the mark and mutes the player; the next tap reverses both.
    const bool muted = !mark->gameObject()->activeSelf();
    mark->gameObject()->SetActive(muted);
    if (engine::VideoPlayer* player = p.player()) player->mute = muted;
  }, true);
}

void VideoPlayPanel::Update() {
  // A duration of about zero means "not known yet", so the player is asked again each frame until
  // it reports a length. For example, 15000 ms becomes 15.0 seconds.
  if (std::fabs(duration) < std::numeric_limits<float>::epsilon()) {
    if (engine::VideoPlayer* p = player()) duration = static_cast<float>(p->mediaDurationMs() / 1000.0);
  }
  if (std::fabs(duration) < std::numeric_limits<float>::epsilon() || !isInited) return;
  t = engine::Time::unscaledTime() - startTime;
  if (duration >= t) {
    // The cast drops the fraction: with a duration of 15 and t = 4.2, the 10.8 seconds left show
    // as "10".
    SetText(timeText.get(), std::to_string(static_cast<int>(duration - t)));
  } else {
    // As wired by InterstitialVideoPanel, this hides the panel's object, which also stops further
    // updates and so keeps the callback from repeating each frame.
    Run(onVideoFinished);
    SetText(timeText.get(), "0");
  }
  // With a delay of 5 the button appears on the first frame where t is at least 5, and only if the
  // model allows skipping.
  if (model.isShowSkip && t >= videoSkipDelay) SetShown(skipBtn.get(), true);
}

// ---------------------------------------------------------------- end card

void FinalPanel::Start() {
  SetText(playText.get(), I18N::Get("TAP_TO_PLAY"));
  OnTap<FinalPanel>(closeBtn.get(), this, [](FinalPanel& p) {
    if (p.onClickClose) {
      auto action = p.onClickClose;
      action();
    }
  }, true);
  // Reports the click before opening the store, and the button and the background share it, so a
  // tap on either counts the same.
  auto play = [](FinalPanel& p) {
    ReportInterstitial(p.model, C::AD_ACTION_CLICK, true);
    if (p.onClickPlay) {
      auto action = p.onClickPlay;
      action();
    }
  };
  OnTap<FinalPanel>(playBtn.get(), this, play, false);
  OnTap<FinalPanel>(bgImage.get(), this, play, false);
}

// Keeps its own copy of the model, because the click report reads it later.
void FinalPanel::SetData(const DisplayInterstitialModel& m, std::function<void()> close, std::function<void()> play) {
  model = m;
  SetText(gameName.get(), m.gameName);
  SetText(gameDesc.get(), m.gameDesc);
  UseWorkerCache(gameIcon.get(), m.gameIconUrl);
  UseWorkerCache(bgImage.get(), m.bgUrl);
  onClickClose = std::move(close);
  onClickPlay = std::move(play);
}

// ---------------------------------------------------------------- video interstitial

void InterstitialVideoPanel::Start() {
  SetShown(videoPanel.get(), true);
  SetShown(finalPanel.get(), false);
}

// Reached when the video finishes, is skipped or fails. The ended message goes out as the card
// appears, not when the card is closed.
void InterstitialVideoPanel::ShowEndCard() {
  SendInterstitialMessage(kInterstitialEnded);
  SetShown(videoPanel.get(), false);
  SetShown(finalPanel.get(), true);
}

void InterstitialVideoPanel::SetData(const DisplayInterstitialModel& m) {
  model = m;
  // One weak reference serves all the callbacks below, so a child that fires after this panel is
  // destroyed does nothing.
  engine::Ref<InterstitialVideoPanel> self(this);
  auto endCard = [self] {
    if (InterstitialVideoPanel* p = self.get()) p->ShowEndCard();
  };
  auto play = [self] {
    if (InterstitialVideoPanel* p = self.get()) p->OnClickPlay();
  };
  // Finishing and skipping get the same callback, so both lead to the end card.
  if (VideoPlayPanel* part = videoPanel.get()) part->SetData(m, endCard, endCard, play);
  if (FinalPanel* card = finalPanel.get()) {
    card->SetData(m, [self] {
      InterstitialVideoPanel* p = self.get();
      if (!p) return;
      SendInterstitialMessage(kInterstitialEnded);
      // Destroys the whole interstitial, both child panels included, and not just the card.
      engine::Destroy(p->gameObject());
    }, play);
  }
}

}  // namespace MoreGame
