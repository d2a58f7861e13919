#pragma once
// The more-games buttons and the rows of the more-games page.
//
// MoreGameButtonScript is the full-screen button of the page's first state:
// Chinese and English faces, a default address for when there is nothing to
// show, and the action its owner sets (run on a tap). MoreGameBigButton is a
// big more-games button that content places in menus: while it exists the
// native bridge's more-games show event holds (the promotion coordinator
// counts it). BannerItemScript and TableItemScript fill one banner page and
// one list row, and open the promoted app's page on a tap.
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "promotion/PromoteRecords.h"

namespace engine {
class AudioSource;
}

namespace MoreGame {

class MoreGameButtonScript : public engine::Component, public engine::ui::IPointerClickHandler {
 public:
  engine::Ref<engine::ui::RawImage> zh;
  engine::Ref<engine::ui::RawImage> en;
  std::function<void()> OnClick;
  std::shared_ptr<engine::Texture> DefaultIcon;
  std::string DefaultURL;
  std::shared_ptr<engine::AudioClip> clickSound;
  std::shared_ptr<engine::AudioClip> popupSound;

  // Shows the face of the app's language; the close action is not used.
  MoreGameButtonScript* Show(const std::function<void()>& onClickClose);
  MoreGameButtonScript* Hide();
  void SetupUI(engine::ui::RawImage*, const std::function<void()>&, const std::function<void()>&) {}
  engine::AudioSource* mAudioSource() const;
  bool isChinese() const;

  void OnPointerClick(engine::ui::PointerEventData& e) override;

  static void Describe(engine::Fields<MoreGameButtonScript>& f) {
    f.Field("zh", &MoreGameButtonScript::zh)
        .Field("en", &MoreGameButtonScript::en)
        .Field("DefaultIcon", &MoreGameButtonScript::DefaultIcon)
        .Field("DefaultURL", &MoreGameButtonScript::DefaultURL)
        .Field("clickSound", &MoreGameButtonScript::clickSound)
        .Field("popupSound", &MoreGameButtonScript::popupSound);
  }
};

class MoreGameBigButton : public engine::Component {
 public:
  engine::Ref<engine::ui::RawImage> zh;
  engine::Ref<engine::ui::RawImage> en;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<MoreGameBigButton>& f) {
    f.Field("zh", &MoreGameBigButton::zh).Field("en", &MoreGameBigButton::en);
  }
};

class BannerItemScript : public engine::Component {
 public:
  engine::ui::RawImage* mRawImage();
  void Setup(const DisplayModel& model, int index);

  static void Describe(engine::Fields<BannerItemScript>& f) { f.Field("_rawImage", &BannerItemScript::_rawImage); }

 private:
  engine::Ref<engine::ui::RawImage> _rawImage;
};

class TableItemScript : public engine::Component {
 public:
  engine::Ref<engine::ui::RawImage> icon;
  engine::Ref<engine::ui::Text> appName;
  engine::Ref<engine::ui::Text> desc;
  engine::Ref<engine::ui::Text> buttonText;
  engine::Ref<engine::ui::Button> installButton;

  void Setup(const DisplayModel& model, int index);

  static void Describe(engine::Fields<TableItemScript>& f) {
    f.Field("icon", &TableItemScript::icon)
        .Field("appName", &TableItemScript::appName)
        .Field("desc", &TableItemScript::desc)
        .Field("buttonText", &TableItemScript::buttonText)
        .Field("installButton", &TableItemScript::installButton);
  }
};

// A button's click, replaced by the opening of a promoted app's page.
void OpenOnClick(engine::ui::Button* button, const std::string& link);

}  // namespace MoreGame
