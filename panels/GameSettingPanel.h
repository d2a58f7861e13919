#pragma once
// The parents' settings panel: home, music on and off, follow us, contact
// us, rate us, for parents, terms of use, privacy policy and the award page.
// The layout decides which entries exist; the panel binds each entry of its
// container by object name and reports every tap by name (OnClickedBtn).
#include <functional>
#include <memory>
#include <string>

#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "panels/BasePanel.h"

namespace TAMSEL::MODULE {

class GameSettingPanelScript : public BasePanel {
 public:
  engine::Ref<engine::ui::Image> homeBtn, musicBtn, followBtn, contactBtn, rateUsBtn, forparentsBtn, usertermsBtn,
      privacyBtn, showBtn;
  engine::Ref<engine::ui::Image> musicIcon;   // the music entry's child 2
  engine::Ref<engine::ui::Image> followIcon;  // the follow entry's child 0
  std::shared_ptr<engine::Sprite> mMusicOn, mMusicOff;
  std::string mAppId;
  std::string mFollowUrl, mContactUrl, mRateUsUrl, mForParentsUrl, mUserTermsUrl, mPrivacyUrl;
  std::function<void()> mOnClickHome;
  engine::Ref<engine::ui::Canvas> mRenderCanvas;
  std::function<void(const std::string&)> OnClickedBtn;  // the tapped entry's object name

  // Finds the container (child 1), the mask (child 2) and the entries, and
  // adds an audio source when the layout has none.
  void Awake() override;
  void Show(engine::ui::Canvas* renderCanvas, const std::string& appId, const std::string& followUrl,
            const std::string& contactUrl, const std::string& rateUrl, const std::string& forparentsUrl,
            const std::string& usertermsUrl, const std::string& privacyUrl, std::function<void()> onClickHome,
            engine::Transform* tran);

  static void Describe(engine::Fields<GameSettingPanelScript>& f) { DescribeBase(f); }

 private:
  void BindEntry(engine::GameObject* entry);
  void CommonStep(engine::GameObject* entry, bool closing);
  void ToggleMusic();
  void ShowMusicIcon();
  // The base binds the close button's own click too; its close comes first
  // and removes the button before this press-scale click arrives.
  void OnCloseEntry();
};

class GameSettingManager {
 public:
  // Where the maker's award page lives (a deployment setting).
  static inline std::string awardPageHost = "https://www.tamsel.invalid";
  static constexpr const char* kAwardPagePath = "/award/award_show.action";
  static std::string AwardPageUrl();

  // The layout for the entries present: "GameSetting_" and a 1 or 0 each for
  // home, show (the award page), rate and follow, then "l" (wider than tall)
  // or "p": "GameSetting_1011l".
  static std::string LayoutName(bool home, bool show, bool rate, bool follow, bool landscape);

  // Puts the chosen layout under renderCanvas (the scene's first canvas when
  // null) and opens it in place.
  static GameSettingPanelScript* Show(const std::string& privacyUrl, const std::string& userTermsUrl,
                                      const std::string& forparentsUrl, std::function<void()> onClickHome,
                                      engine::ui::Canvas* renderCanvas, const std::string& appId,
                                      const std::string& rateUrl, const std::string& followUrl,
                                      const std::string& contactUrl);
};

}  // namespace TAMSEL::MODULE
