#pragma once
// The own interstitial advertisement, filled with one interstitial model.
//
// InterstitialPicPanel slides one promoted picture in with a close and a
// download button. InterstitialVideoPanel plays the cached video in its
// VideoPlayPanel (countdown, skip after a delay, mute, tap to open the
// store) and then shows its end card (FinalPanel). Every panel queues "show"
// and "click" reports, opens the promoted app's link through the native
// bridge, and tells the native bridge when the interstitial ends (120; a
// video error 121) so that it restores the sound.
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"
#include "promotion/PromoteRecords.h"
#include "promotion/ui/WebImage.h"

namespace MoreGame {

// Native callback actions of the own interstitial.
constexpr int kInterstitialStarted = 119;
constexpr int kInterstitialEnded = 120;
constexpr int kInterstitialFailed = 121;
// Hands the native bridge's callback entry "0#$#crosspromote#$#<action>".
void SendInterstitialMessage(int action);
// Logs "OpenURL:<color=blue>link</color>" and opens it through the native bridge.
void OpenPromotedLink(const std::string& link);
// Queues an interstitial report ("show" or "click") of the model.
void ReportInterstitial(const DisplayInterstitialModel& model, const std::string& actionType, bool withVideo);

class InterstitialPicPanel : public engine::Component {
 public:
  static constexpr float kAway = -1000.f;
  static constexpr float kSlideSeconds = 0.2f;
  static constexpr const char* kTweenId = "common_move";

  engine::Ref<engine::ui::Graphic> close;
  engine::Ref<engine::ui::Graphic> download;
  engine::Ref<WebImage> image;
  engine::Ref<engine::ui::RawImage> button_en;
  engine::Ref<engine::ui::RawImage> button_zh;
  engine::Ref<engine::ui::RectTransform> container;
  engine::Ref<engine::ui::RectTransform> mask;
  std::function<void()> onClickPlay;
  std::function<void()> onClickClose;

  void SetData(const DisplayInterstitialModel& model);
  void Close();

  void Awake() override;

  static void Describe(engine::Fields<InterstitialPicPanel>& f) {
    using P = InterstitialPicPanel;
    f.Field("close", &P::close)
        .Field("download", &P::download)
        .Field("image", &P::image)
        .Field("button_en", &P::button_en)
        .Field("button_zh", &P::button_zh)
        .Field("container", &P::container)
        .Field("mask", &P::mask);
  }

 private:
  engine::Routine Closing();
  bool closing_ = false;
};

class VideoPlayPanel : public engine::Component {
 public:
  engine::Ref<engine::ui::RawImage> video;
  engine::Ref<engine::ui::Image> timeBtn;
  engine::Ref<engine::ui::Text> timeText;
  engine::Ref<engine::ui::Image> soundBtn;
  engine::Ref<engine::ui::Image> soundBtnMark;
  engine::Ref<engine::ui::Image> skipBtn;
  engine::Ref<engine::ui::Text> skipText;
  engine::Ref<engine::ui::Graphic> blockBtn;
  engine::Ref<WebImage> gameIcon;
  engine::Ref<engine::ui::Text> gameName;
  engine::Ref<engine::ui::Text> gameDesc;
  engine::Ref<engine::ui::Image> playBtn;
  engine::Ref<engine::ui::Text> playText;
  float duration = 0.f;
  float startTime = 0.f;
  float t = 0.f;
  std::string videoUrl;
  float videoSkipDelay = 0.f;
  bool isInited = false;
  DisplayInterstitialModel model;
  std::function<void()> onVideoFinished;
  std::function<void()> onClickSkip;
  std::function<void()> onClickPlay;

  void SetData(const DisplayInterstitialModel& m, std::function<void()> finished, std::function<void()> skip,
               std::function<void()> play);
  // The player of the display surface.
  engine::VideoPlayer* player() const;

  void Start() override;
  void Update() override;

  static void Describe(engine::Fields<VideoPlayPanel>& f) {
    using P = VideoPlayPanel;
    f.Field("video", &P::video)
        .Field("timeBtn", &P::timeBtn)
        .Field("timeText", &P::timeText)
        .Field("soundBtn", &P::soundBtn)
        .Field("soundBtnMark", &P::soundBtnMark)
        .Field("skipBtn", &P::skipBtn)
        .Field("skipText", &P::skipText)
        .Field("blockBtn", &P::blockBtn)
        .Field("gameIcon", &P::gameIcon)
        .Field("gameName", &P::gameName)
        .Field("gameDesc", &P::gameDesc)
        .Field("playBtn", &P::playBtn)
        .Field("playText", &P::playText);
  }

 private:
  void Play();
  static void Run(const std::function<void()>& action) {
    if (action) {
      auto copy = action;
      copy();
    }
  }
};

class FinalPanel : public engine::Component {
 public:
  engine::Ref<WebImage> bgImage;
  engine::Ref<WebImage> gameIcon;
  engine::Ref<engine::ui::Text> gameName;
  engine::Ref<engine::ui::Text> gameDesc;
  engine::Ref<engine::ui::Image> playBtn;
  engine::Ref<engine::ui::Text> playText;
  engine::Ref<engine::ui::Image> closeBtn;
  DisplayInterstitialModel model;
  std::function<void()> onClickClose;
  std::function<void()> onClickPlay;

  void SetData(const DisplayInterstitialModel& m, std::function<void()> close, std::function<void()> play);

  void Start() override;

  static void Describe(engine::Fields<FinalPanel>& f) {
    using P = FinalPanel;
    f.Field("bgImage", &P::bgImage)
        .Field("gameIcon", &P::gameIcon)
        .Field("gameName", &P::gameName)
        .Field("gameDesc", &P::gameDesc)
        .Field("playBtn", &P::playBtn)
        .Field("playText", &P::playText)
        .Field("closeBtn", &P::closeBtn);
  }
};

class InterstitialVideoPanel : public engine::Component {
 public:
  engine::Ref<VideoPlayPanel> videoPanel;
  engine::Ref<FinalPanel> finalPanel;
  engine::Ref<WebImage> bgImage;
  DisplayInterstitialModel model;

  void SetData(const DisplayInterstitialModel& m);
  void OnClickPlay() { OpenPromotedLink(model.appLink); }

  void Start() override;

  static void Describe(engine::Fields<InterstitialVideoPanel>& f) {
    f.Field("videoPanel", &InterstitialVideoPanel::videoPanel)
        .Field("finalPanel", &InterstitialVideoPanel::finalPanel)
        .Field("bgImage", &InterstitialVideoPanel::bgImage);
  }

 private:
  void ShowEndCard();
};

}  // namespace MoreGame
