#pragma once
// One day tile of the daily bonus: fills and reveals itself, shows its state
// (claimed, today's, later), takes the tap that claims today's gift and flies
// the gift to the panel's gift root.
#include <functional>
#include <memory>
#include <string>

#include "core/UiSupport.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "panels/dailybonus/DailyBonusCalendar.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class Font;
}

namespace TAMSEL::MODULE::DailyBonus {

class BonusItemScript : public engine::Component {
 public:
  engine::Ref<engine::ui::Image> blockBg;
  engine::Ref<engine::ui::Image> blockBgGlow;
  engine::Ref<engine::ui::RawImage> item;
  engine::Ref<engine::ui::Image> itemBg;
  engine::Ref<engine::ui::RawImage> lightBg;  // optional
  engine::Ref<engine::ui::Image> mask;
  engine::Ref<engine::ui::Text> nameOfDay;
  engine::Ref<engine::ui::Image> rightMark;
  engine::Ref<SortLayerHelperScript> giftFly;
  engine::Ref<SortLayerHelperScript> giftDay;
  std::shared_ptr<engine::Sprite> blockBgSprite, itemBgSprite;
  std::shared_ptr<engine::Sprite> hBlockBgSprite, hItemBgSpriteSprite;
  std::string layerName;
  std::function<void()> mOnClickRightGift;
  std::function<engine::Routine()> mOnGiftFinishMove;
  ItemState mState = ItemState::Normal;
  engine::Ref<engine::ui::RectTransform> mTargetRoot;

  // Fills the tile and reveals it; ends once the reveal (and, for a claimed
  // tile, the claimed look) is done.
  engine::Routine Show(std::string layerName, std::shared_ptr<engine::Font> font, std::string nameOfDay,
                       std::shared_ptr<engine::Texture> itemIcon, ItemState state,
                       std::shared_ptr<engine::Sprite> blockBgSprite, std::shared_ptr<engine::Sprite> itemBgSprite,
                       engine::Color nameOfDayColor, engine::Ref<engine::ui::RectTransform> giftRoot,
                       std::function<void()> clickCallback, std::function<engine::Routine()> onGiftFinishMove,
                       std::function<void()> onShowFinished);
  // Throws std::invalid_argument for a value outside the states.
  void SetState(ItemState state);
  engine::Routine SetGotState();
  void OnClick();
  engine::Routine DoGotEffect();
  bool takesTaps() const { return takesTaps_; }

  void Awake() override;

  static void Describe(engine::Fields<BonusItemScript>& f) {
    f.Field("blockBg", &BonusItemScript::blockBg)
        .Field("blockBgGlow", &BonusItemScript::blockBgGlow)
        .Field("item", &BonusItemScript::item)
        .Field("itemBg", &BonusItemScript::itemBg)
        .Field("lightBg", &BonusItemScript::lightBg)
        .Field("mask", &BonusItemScript::mask)
        .Field("nameOfDay", &BonusItemScript::nameOfDay)
        .Field("rightMark", &BonusItemScript::rightMark)
        .Field("giftFly", &BonusItemScript::giftFly)
        .Field("giftDay", &BonusItemScript::giftDay);
  }

 private:
  void ShowGiftDay();
  void Breathe();
  bool takesTaps_ = true;
};

// The pointing finger: blinks over its target (shown 1.666 s, hidden 3 s)
// while it is to be shown and its predicate, when given, agrees.
class FingerHintScript : public engine::Component {
 public:
  engine::Ref<engine::ui::Graphic> graphic;
  bool isShowFinger = false;
  std::function<void(bool)> onFingerHint;
  std::function<bool()> checkShouldShow;
  static constexpr float SHOWTIME = 1.666f;
  static constexpr float HIDETIME = 3.f;

  void SetFingerClickTarget(engine::Transform* target, engine::Vector3 offset, std::function<void(bool)> onHint,
                            std::function<bool()> checker);
  void HideFinger();
  engine::Routine ShowFingerHint(engine::Ref<engine::Transform> target);

  void Start() override;

  static void Describe(engine::Fields<FingerHintScript>& f) {
    f.Field("graphic", &FingerHintScript::graphic).Field("isShowFinger", &FingerHintScript::isShowFinger);
  }
};

}  // namespace TAMSEL::MODULE::DailyBonus
