/*
 * Gives the two choices their labels in the current language and sends a tap on either one to the
 * callback stored for it. The manager creates the panel and hands it the callbacks through Show.
 * StartUp binds the taps to the members, not to the functions held at that time, so calling Show
 * again changes what a tap does without a new binding.
 */
#include "panels/LoadFromAlbum.h"

#include "core/Extensions.h"
#include "core/I18N.h"

namespace TAMSEL::MODULE {

void LoadFromAlbumScript::Show(std::function<void()> onClickLoad, std::function<void()> onClickTake,
                               std::function<std::shared_ptr<engine::Texture2D>()> onFinished, engine::Transform* tran) {
  mOnClickLoad = std::move(onClickLoad);
  mOnClickTake = std::move(onClickTake);
  mOnFinished = std::move(onFinished);
  mOrigin = tran;
}

engine::Routine LoadFromAlbumScript::StartUp() {
  const bool chinese = I18N::isChinese();
  auto font = I18N::Font(true);
  for (auto [label, key] : {std::pair{loadText.get(), "LOAD_FROM_ALBUM"}, std::pair{takeText.get(), "TAKE_PHOTO"}}) {
    if (!label) continue;
    label->set_text(I18N::Get(key));
    if (font) label->set_font(font);
    label->set_alignment(chinese ? engine::TextAnchor::MiddleCenter : engine::TextAnchor::MiddleLeft);
    // Other languages keep the font size and position of the layout.
    if (chinese) {
      label->set_fontSize(36);
      label->rectTransform()->set_anchoredPosition({60, 0});
    }
  }
  // The tap handlers hold this reference and resolve it at tap time, so a tap that comes after the
  // panel has gone does nothing.
  engine::Ref<LoadFromAlbumScript> self(this);
  auto bind = [self](engine::ui::Image* button, std::function<void()> LoadFromAlbumScript::*action) {
    if (!button) return;
    TollbrookMain::Extensions::OnUpClick(
        button->gameObject(),
        [self, action](engine::GameObject*, engine::ui::PointerEventData*) {
          LoadFromAlbumScript* panel = self.get();
          // An empty callback makes the tap do nothing.
          if (panel && panel->*action) (panel->*action)();
        },
        true);
  };
  bind(loadBtn.get(), &LoadFromAlbumScript::mOnClickLoad);
  bind(takeBtn.get(), &LoadFromAlbumScript::mOnClickTake);
  co_await BaseStartUp();
}

LoadFromAlbumScript* LoadFromAlbumManager::Show(std::function<void()> onClickLoad, std::function<void()> onClickTake,
                                                std::function<std::shared_ptr<engine::Texture2D>()> onFinish,
                                                engine::ui::Canvas* renderCanvas, engine::Transform* tran) {
  auto* panel = InstantiatePanel<LoadFromAlbumScript>("LoadFromAlbumP", renderCanvas, {0, 20, 0});
  panel->Show(std::move(onClickLoad), std::move(onClickTake), std::move(onFinish), tran);
  return panel;
}

}  // namespace TAMSEL::MODULE
