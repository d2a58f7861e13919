#pragma once
// The daily bonus panel: its own canvas drawn by a camera. While fewer than
// five days are claimed it shows the day tiles, then a gift box; the child
// takes today's gift and may watch a rewarded video for one more. Every claim
// is written to the calendar at once and reported to the script, which hands
// out the reward.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/UiSupport.h"
#include "engine/core/Event.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"
#include "panels/dailybonus/BonusItemScript.h"

namespace TAMSEL::MODULE::DailyBonus {

class DailyBonusMainScript : public engine::Component {
 public:
  static inline const std::string mBoxGetFreeKey = "BoxGetGift";
  static inline const std::string mDayGetFreeKey = "DayGetGift";

  std::shared_ptr<engine::Sprite> blockBg;
  std::shared_ptr<engine::Sprite> itemBg;
  engine::Ref<engine::ui::SkeletonGraphic> boxAnim;
  engine::Ref<engine::ui::Graphic> boxCloseBtn;
  engine::Ref<SortLayerHelperScript> successParticle;
  engine::Ref<engine::ui::Image> boxGetMoreBtn;
  engine::Ref<engine::ui::RawImage> boxVideoIcon;
  engine::Ref<engine::ui::Text> boxBtnText, boxBtnText1, boxBtnText2;
  engine::Ref<engine::ui::RectTransform> boxGiftRoot;
  engine::Ref<engine::GameObject> boxPanel;
  engine::Ref<engine::ui::Text> boxPanelTitle;
  engine::Ref<engine::ui::Text> boxThanksBtn;
  engine::Ref<engine::ui::Text> boxCoinText;
  engine::Ref<engine::ui::RectTransform> charRoot;
  engine::Ref<engine::ui::Graphic> closeBtn;
  engine::Ref<engine::ui::CanvasGroup> dayPanel;
  std::vector<engine::Ref<BonusItemScript>> days;
  std::function<void(engine::ui::Graphic*)> DoGiftToLoot;
  engine::Ref<FingerHintScript> fingerHint;
  engine::Ref<engine::ui::Image> getMoreBtn;
  engine::Ref<engine::ui::RawImage> videoIcon;
  engine::Ref<engine::ui::Text> btnText, btnText1, btnText2;
  engine::Ref<engine::ui::RawImage> giftItem;
  engine::Ref<engine::GameObject> giftPanel;
  engine::Ref<engine::ui::RectTransform> giftRoot;
  std::vector<std::shared_ptr<engine::Texture>> itemIcons;
  std::vector<std::shared_ptr<engine::Texture>> boxGiftIcons;
  std::vector<int> coinNums;
  engine::Ref<engine::ui::RectTransform> panelMask;
  engine::Ref<engine::ui::Text> panelTitle;
  engine::Ref<engine::ui::Text> thanksBtn;
  std::function<void()> OnHideCharacter;
  std::function<void()> OnPanelOpen;
  std::function<void()> OnDailyPanelClose;
  std::function<void(int)> OnStartPlayGetFreeRewardVideo;
  std::function<void(int, int)> OnSaveGiftClaimed;
  std::function<void(int)> OnVideoPlayed;
  std::function<void(int, int, bool)> OnVideoPlayedCallback;
  std::string _layerName;
  engine::Tween getBtnAnim, boxGetBtnAnim;
  engine::Ref<BonusItemScript> theDay;
  engine::Ref<engine::ui::Graphic> mTheGift;
  int mToOpenIndex = 0;
  bool isLandscape = true;

  void SetCamera(engine::Camera* camera);
  const std::string& LayerName() const { return _layerName; }
  // Stores the name and gives it to every canvas among the active descendants.
  void set_LayerName(const std::string& name);
  // A built-in clip "Sounds/" + name, once, unless the panel's source is busy.
  void PlaySound(const std::string& name);
  // Brings the two video buttons' looks up to date with the video's readiness.
  void UpdateState(bool force);

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<DailyBonusMainScript>& f);

 private:
  engine::Routine Opening();
  engine::Routine DaysOpening();
  engine::Routine BoxOpening();
  engine::Routine GiftArrived();
  engine::Routine ExtraDay();
  engine::Routine BoxGift(float t);
  engine::Routine Hide(bool box);
  engine::Routine Closing();
  void SetPanelBtnActions(engine::ui::Graphic* close, engine::ui::Graphic* thanks, engine::ui::Graphic* getMore,
                          bool box);
  void Claim();
  void OnBoxTapped();
  void OnVideoClosed(const std::string& key, int rewarded);
  void PointFingerAtVideo(engine::ui::Graphic* button);
  void Mask(bool shown);
  void Pulse(engine::ui::Image* button, engine::Tween& anim);
  void RefreshTiles();
  engine::Vector2 ItemBound() const;

  engine::HandlerId videoCloseId_ = 0;
  bool boxOpened_ = false;  // the box gives its tap once; later gifts come from videos
};

class DailyBonusManager {
 public:
  // The panel, or null when today's gift has been taken. A null camera
  // means the scene's main camera.
  static DailyBonusMainScript* Show(std::vector<std::shared_ptr<engine::Texture>> itemIcons,
                                    std::vector<std::shared_ptr<engine::Texture>> boxGiftIcons, std::vector<int> coins,
                                    const std::string& layerName,
                                    std::function<void(engine::ui::RectTransform*)> charCallback,
                                    std::function<void(int, int)> onSaveGiftClaimed, bool isLandscape,
                                    std::function<void()> onDailyPanelClose, engine::Camera* panelCamera);
};

}  // namespace TAMSEL::MODULE::DailyBonus
