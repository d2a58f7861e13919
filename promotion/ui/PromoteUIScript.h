#pragma once
// The more-games screen of a menu. First state (P1): a full-screen
// more-games button. Second state (P2): a page sliding in with a row of
// banner pages (advancing by itself every 3 s) above a list of promoted
// apps, from the promotion worker's banners and rows that have their
// pictures. Without such data the button opens its default address. The
// component's second child is kept inside the screen's safe area.
//
//   page->OpenP1(isChinese);            // the button; a tap opens the page
//   page->OnClickMoreGame(onClosed);    // the page at once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "promotion/PromoteRecords.h"

namespace engine {
class ObjectTemplate;
}

namespace MoreGame {

namespace UI {
class PageView;
}
class MoreGameButtonScript;

class PromoteUIScript : public engine::Component {
 public:
  static constexpr float kBannerInterval = 3.f;
  static constexpr float kBannerAspect = 2.7f;
  static constexpr float kRowHeight = 100.f;
  static constexpr float kAway = -2000.f;

  engine::Ref<MoreGameButtonScript> mMoreGameButton;
  engine::Ref<engine::ui::RectTransform> P2;
  engine::Ref<engine::ui::RectTransform> Mask;
  engine::Ref<engine::ui::RectTransform> SafeArea;
  engine::Ref<engine::ui::RectTransform> root;
  engine::Ref<engine::ui::RectTransform> bannerRoot;
  engine::Ref<engine::ui::RectTransform> tableRoot;
  engine::Ref<engine::ui::RectTransform> bannerView;
  engine::Ref<engine::ui::RectTransform> bgPanel;
  engine::Ref<engine::ui::Button> close;
  std::shared_ptr<engine::AudioClip> closeSound;
  std::shared_ptr<engine::AudioClip> clickSound;
  engine::Ref<engine::ui::RectTransform> Panel;
  engine::Rect LastSafeArea;
  bool ConformX = true;
  bool ConformY = true;
  float bannerHeight = 0.f;
  engine::Ref<UI::PageView> mPageView;
  bool isChinese = false;
  std::function<void()> mOnClickClose;
  float t = 0.f;
  std::vector<std::shared_ptr<DisplayModel>> _banners;
  std::vector<std::shared_ptr<DisplayModel>> _tables;

  // The P1 button, made from the built-in template "MoreGameButton" on first use (inactive).
  MoreGameButtonScript* MoreGameButton();

  // The three functions are not used: the page always takes the worker's data.
  void OpenP1(bool chinese);
  void OnClickMoreGame(std::function<void()> onClickClose);
  void CloseAll();
  bool IsDataValid();
  void OpenInterstitial() {}
  void CreateBanner();
  void CreateTable();
  void Refresh();
  engine::Rect GetSafeArea() const;
  void ApplySafeArea(engine::Rect area);

  void Awake() override;
  void Update() override;

  static void Describe(engine::Fields<PromoteUIScript>& f) {
    using S = PromoteUIScript;
    f.Field("P2", &S::P2)
        .Field("Mask", &S::Mask)
        .Field("SafeArea", &S::SafeArea)
        .Field("root", &S::root)
        .Field("bannerRoot", &S::bannerRoot)
        .Field("tableRoot", &S::tableRoot)
        .Field("bannerView", &S::bannerView)
        .Field("bgPanel", &S::bgPanel)
        .Field("close", &S::close)
        .Field("closeSound", &S::closeSound)
        .Field("clickSound", &S::clickSound)
        .Field("ConformX", &S::ConformX)
        .Field("ConformY", &S::ConformY);
  }

 private:
  engine::Routine OpenP2();
  engine::Routine Close();
  // Instantiates a built-in row template under parent; null (logged) when it is missing.
  engine::GameObject* Row(const std::string& name, engine::ui::RectTransform* parent);
  std::shared_ptr<engine::ObjectTemplate> mMoreGameButtonPrefab;
};

}  // namespace MoreGame
