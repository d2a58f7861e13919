#pragma once
// The want-more-coins panel: a coin picture, "+N" and a video button; the
// script hears whether each rewarded video was watched and hands out the
// coins itself. Its closing text appears only after a delay, so the video
// button is seen first.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/render/Texture.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "panels/BasePanel.h"

namespace TAMSEL::MODULE {

class ClaimCoinScript : public BasePanel {
 public:
  static inline const std::string mClaimCoin = "claimCoinKey";

  engine::Ref<engine::ui::Image> getBtn;
  engine::Ref<engine::ui::Text> btnText, btnText1, btnText2;
  engine::Ref<engine::ui::Text> countText;
  engine::Ref<engine::ui::Text> coinText;
  engine::Ref<engine::ui::Text> closeTextBtn;
  engine::Ref<engine::ui::RawImage> videoIcon;
  engine::Ref<engine::ui::RawImage> coinIcon;
  std::function<void(int)> OnVideoPlayed;
  std::function<void()> OnStartPlayGetFreeRewardVideo;
  engine::Tween getBtnAnim;

  void Show(std::shared_ptr<engine::Texture> coinTex, std::function<void(int)> onVideoPlayedCallback, int count,
            engine::Transform* tran);
  void OnOpenReady() override;
  void Update() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<ClaimCoinScript>& f) {
    DescribeBase(f);
    f.Field("getBtn", &ClaimCoinScript::getBtn)
        .Field("btnText", &ClaimCoinScript::btnText)
        .Field("btnText1", &ClaimCoinScript::btnText1)
        .Field("btnText2", &ClaimCoinScript::btnText2)
        .Field("countText", &ClaimCoinScript::countText)
        .Field("coinText", &ClaimCoinScript::coinText)
        .Field("closeTextBtn", &ClaimCoinScript::closeTextBtn)
        .Field("videoIcon", &ClaimCoinScript::videoIcon)
        .Field("coinIcon", &ClaimCoinScript::coinIcon);
  }

 protected:
  engine::Routine StartUp() override;

 private:
  void ShowButtonState(bool ready);
  void OnVideoTapped();
  void OnCloseText();
  engine::HandlerId videoCloseId_ = 0;
};

class ClaimCoinManager {
 public:
  // Layout "ClaimCoinL" or "ClaimCoinP" under renderCanvas (the scene's first
  // canvas when null), opened from tran.
  static ClaimCoinScript* Show(bool isLandscape, std::shared_ptr<engine::Texture> coinTex, int coinCount,
                               std::function<void(int)> onVideoPlayed, engine::ui::Canvas* renderCanvas,
                               engine::Transform* tran);
};

}  // namespace TAMSEL::MODULE
