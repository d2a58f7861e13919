/*
 * Shows a picture scaled to its frame and passes it to the caller's show, save and share
 * callbacks. Show stores the callbacks and the picture, sizes the frame and prepares the gift
 * bubble before it starts the opening. Two stored preferences link a share to its reward: the date
 * of the last share decides whether the bubble appears, and the done flag decides whether a return
 * to the app raises the share-finished callback.
 */
#include "panels/ViewScreenPhoto.h"

#include <algorithm>

#include "core/G.h"
#include "engine/core/Prefs.h"
#include "engine/core/Screen.h"
#include "engine/ui/RectTransform.h"

namespace TAMSEL::MODULE {

void ViewScreenPhotoScript::Show(std::shared_ptr<engine::Texture> showingPhoto,
                                 std::shared_ptr<engine::Texture> bubleGift, PhotoCallback onShowClicked,
                                 PhotoCallback onSaveClicked, PhotoCallback onShareClicked,
                                 std::function<void()> onShareFinished, engine::Transform* tran) {
  mOnShowClicked = std::move(onShowClicked);
  mOnSaveClicked = std::move(onSaveClicked);
  mOnShareClicked = std::move(onShareClicked);
  mOnShareFinished = std::move(onShareFinished);
  mOrigin = tran;
  mShowingPhoto = std::move(showingPhoto);
  engine::ui::RawImage* picture = photo.get();
  if (picture) picture->set_texture(mShowingPhoto);
  // The photo keeps 0.68 of its pixel size on the canvas while the frame
  // grows with the picture's smaller side. An empty picture keeps the layout.
  if (mShowingPhoto && mShowingPhoto->width() > 0 && mShowingPhoto->height() > 0) {
    const float w = static_cast<float>(mShowingPhoto->width());
    const float h = static_cast<float>(mShowingPhoto->height());
    // A 1600 by 1200 picture gives s = 1200 / 800 = 1.5. Its size is then set to about 725 by 544,
    // and the frame's scale of 1.5 brings it to 1088 by 816, which is 0.68 of its pixels.
    const float s = std::min(w, h) / kFrameUnit;
    SetOpenScale(engine::Vector3(s, s, s));
    if (picture)
      if (engine::ui::RectTransform* rect = picture->rectTransform())
        rect->set_sizeDelta(engine::Vector2(w, h) * (kPhotoScale / s));
  }
  if (engine::ui::Image* gift = bubble.get()) {
    // The bubble shows as long as the stored share date is not today's.
    if (engine::Prefs::GetString(SHARE_DATE_KEY) != G::GetDateString()) {
      gift->gameObject()->SetActive(true);
      engine::Transform* t = gift->transform();
      if (t->childCount() > 0) {
        if (auto* shown = t->GetChild(0)->gameObject()->GetComponent<engine::ui::RawImage>()) {
          shown->set_texture(std::move(bubleGift));
          shown->SetNativeSize();
        }
      }
      // Clearing the flag lets OnForeground raise the callback again. On a day with a share
      // already stored the flag is left alone, so opening another viewer does not bring a second
      // reward.
      engine::Prefs::SetInt(SHARE_DONE_KEY, 0);
      engine::Prefs::Save();
    } else {
      gift->gameObject()->SetActive(false);
    }
  }
  StartRoutine(Open(tran));
}

engine::Routine ViewScreenPhotoScript::StartUp() {
  engine::Ref<ViewScreenPhotoScript> self(this);
  // The subscription is ended in OnDestroy, and the handler also checks that the viewer still
  // exists.
  watch_.Subscribe([self] {
    if (ViewScreenPhotoScript* viewer = self.get()) viewer->OnForeground();
  });
  if (IconTextButton* button = showBtn.get())
    button->Set(nullptr, "SHOW_NAME", [self] {
      if (ViewScreenPhotoScript* viewer = self.get()) viewer->Raise(viewer->mOnShowClicked);
    }, 0);
  if (IconTextButton* button = saveBtn.get())
    button->Set(nullptr, "SAVE_PHOTO", [self] {
      if (ViewScreenPhotoScript* viewer = self.get()) viewer->Raise(viewer->mOnSaveClicked);
    }, 0);
  if (IconTextButton* button = shareBtn.get())
    button->Set(nullptr, "SHARE_PHOTO", [self] {
      ViewScreenPhotoScript* viewer = self.get();
      if (!viewer) return;
      // The date is saved before the callback runs, so it is already stored if sharing leaves the
      // app.
      engine::Prefs::SetString(SHARE_DATE_KEY, G::GetDateString());
      engine::Prefs::Save();
      viewer->Raise(viewer->mOnShareClicked);
    }, 0);
  co_await BaseStartUp();
}

void ViewScreenPhotoScript::Raise(const PhotoCallback& callback) {
  if (!callback) return;
  auto copy = callback;  // the callback may replace itself
  // The callback receives the picture given to Show, which may be null.
  copy(mShowingPhoto);
}

void ViewScreenPhotoScript::OnDestroy() { watch_.Unsubscribe(); }

void ViewScreenPhotoScript::OnForeground() {
  // The flag is stored, so a reward already given stays given after a restart. Without a callback
  // the flag is not used up.
  if (engine::Prefs::GetInt(SHARE_DONE_KEY) == 1 || !mOnShareFinished) return;
  isShared = true;
  // Saved before the callback runs, so a further return to the app finds the flag set and raises
  // nothing.
  engine::Prefs::SetInt(SHARE_DONE_KEY, 1);
  engine::Prefs::Save();
  auto finished = mOnShareFinished;
  finished();
}

ViewScreenPhotoScript* ViewScreenPhotoManager::Show(std::shared_ptr<engine::Texture> photo,
                                                    std::shared_ptr<engine::Texture> bubleGift,
                                                    ViewScreenPhotoScript::PhotoCallback onShowClicked,
                                                    ViewScreenPhotoScript::PhotoCallback onSaveClicked,
                                                    ViewScreenPhotoScript::PhotoCallback onShareClicked,
                                                    std::function<void()> onShareFinished,
                                                    engine::ui::Canvas* renderCanvas, engine::Transform* tran) {
  const bool landscape = engine::Screen::width() > engine::Screen::height();
  auto* viewer = InstantiatePanel<ViewScreenPhotoScript>(landscape ? "ViewScreenPhotoL" : "ViewScreenPhotoP",
                                                         renderCanvas, {0, 0, 0});
  viewer->Show(std::move(photo), std::move(bubleGift), std::move(onShowClicked), std::move(onSaveClicked),
               std::move(onShareClicked), std::move(onShareFinished), tran);
  return viewer;
}

}  // namespace TAMSEL::MODULE
