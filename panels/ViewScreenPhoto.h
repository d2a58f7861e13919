#pragma once
// The photo viewer: the child's picture with show, save and share buttons.
// Once per calendar day a gift bubble invites a share; the first return to
// the app while a viewer is open (the share sheet leaves the app) raises the
// caller's share-finished callback, which hands out the gift.
#include <functional>
#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "panels/AppReturnWatch.h"
#include "panels/BasePanel.h"
#include "panels/IconTextButton.h"

namespace TAMSEL::MODULE {

class ViewScreenPhotoScript : public BasePanel {
 public:
  using PhotoCallback = std::function<void(std::shared_ptr<engine::Texture>)>;
  static constexpr const char* SHARE_DATE_KEY = "share_date_key";
  static constexpr const char* SHARE_DONE_KEY = "share_done_key";
  // The frame grows with the picture's smaller side over this many pixels.
  static constexpr float kFrameUnit = 800.f;
  // The photo's size in the canvas's units over its pixel size.
  static constexpr float kPhotoScale = 0.68f;

  engine::Ref<engine::ui::RawImage> photo;
  engine::Ref<IconTextButton> showBtn, saveBtn, shareBtn;
  engine::Ref<engine::ui::Image> bubble;  // child 0: a raw image showing the gift
  PhotoCallback mOnShowClicked, mOnSaveClicked, mOnShareClicked;
  std::function<void()> mOnShareFinished;
  std::shared_ptr<engine::Texture> mShowingPhoto;
  bool isShared = false;

  void Show(std::shared_ptr<engine::Texture> showingPhoto, std::shared_ptr<engine::Texture> bubleGift,
            PhotoCallback onShowClicked, PhotoCallback onSaveClicked, PhotoCallback onShareClicked,
            std::function<void()> onShareFinished, engine::Transform* tran);

  void OnDestroy() override;

  static void Describe(engine::Fields<ViewScreenPhotoScript>& f) {
    DescribeBase(f);
    f.Field("photo", &ViewScreenPhotoScript::photo)
        .Field("showBtn", &ViewScreenPhotoScript::showBtn)
        .Field("saveBtn", &ViewScreenPhotoScript::saveBtn)
        .Field("shareBtn", &ViewScreenPhotoScript::shareBtn)
        .Field("bubble", &ViewScreenPhotoScript::bubble);
  }

 protected:
  engine::Routine StartUp() override;

 private:
  void OnForeground();
  void Raise(const PhotoCallback& callback);

  AppReturnWatch watch_;
};

class ViewScreenPhotoManager {
 public:
  // Layout "ViewScreenPhotoL" when the screen is wider than tall, else
  // "ViewScreenPhotoP", under renderCanvas (the scene's first canvas when
  // null), opened from tran.
  static ViewScreenPhotoScript* Show(std::shared_ptr<engine::Texture> photo, std::shared_ptr<engine::Texture> bubleGift,
                                     ViewScreenPhotoScript::PhotoCallback onShowClicked,
                                     ViewScreenPhotoScript::PhotoCallback onSaveClicked,
                                     ViewScreenPhotoScript::PhotoCallback onShareClicked,
                                     std::function<void()> onShareFinished, engine::ui::Canvas* renderCanvas,
                                     engine::Transform* tran);
};

}  // namespace TAMSEL::MODULE
