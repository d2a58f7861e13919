/*
 * Fills the notice with the caller's three pictures and animates its "go" button. The manager
 * picks the layout and calls Show, which shrinks the button to nothing and starts the opening.
 * DoBtnActions later brings the button in and keeps it pulsing, so Show has to set btnTran first.
 */
#include "panels/ShowNotify.h"

#include "core/Extensions.h"
#include "core/I18N.h"
#include "engine/core/Screen.h"
#include "engine/tween/TweenExtensions.h"

namespace TAMSEL::MODULE {

void ShowNotifyScript::Show(std::shared_ptr<engine::Texture> mainTex, std::shared_ptr<engine::Texture> titleTex,
                            std::shared_ptr<engine::Texture> infoTex, std::function<void()> onClickGo,
                            engine::Transform* tran) {
  if (mainImage) mainImage->set_texture(std::move(mainTex));
  if (title) title->set_texture(std::move(titleTex));
  if (info) info->set_texture(std::move(infoTex));
  // The label's parent takes the place of a btnTran set by the layout, which stays in use when
  // there is no label.
  if (btnText) btnTran = btnText->transform()->parent();
  if (engine::Transform* button = btnTran.get()) {
    // Hidden by scale until DoBtnActions grows it.
    button->set_localScale(engine::Vector3::zero);
    if (onClickGo)
      TollbrookMain::Extensions::OnUpClick(
          button->gameObject(), [go = std::move(onClickGo)](engine::GameObject*, engine::ui::PointerEventData*) { go(); },
          true);
  }
  mOrigin = tran;
  StartRoutine(Open(tran));
}

engine::Routine ShowNotifyScript::StartUp() {
  if (engine::ui::Text* label = btnText.get()) {
    label->set_text(I18N::Get("GO_NOW"));
    if (auto font = I18N::Font(true)) label->set_font(font);
  }
  co_await BaseStartUp();
}

// Grows the button to 1 in 0.3 seconds, then swings it between 1 and 1.1 without end, one second
// each way.
engine::Routine ShowNotifyScript::DoBtnActions() {
  engine::Transform* button = btnTran.get();
  if (!button) co_return;
  co_await engine::DOScale(button, 1.f, 0.3f).SetEase(engine::Ease::OutBack).WaitForCompletion();
  // Checked again because the button may have been destroyed during the wait.
  if (btnTran)
    engine::DOScale(btnTran.get(), 1.1f, 1.f).SetEase(engine::Ease::InOutSine).SetLoops(-1, engine::LoopType::Yoyo);
}

ShowNotifyScript* ShowNotifyManager::Show(std::shared_ptr<engine::Texture> mainTex, std::shared_ptr<engine::Texture> title,
                                          std::shared_ptr<engine::Texture> info, std::function<void()> onClickGo,
                                          engine::ui::Canvas* renderCanvas, engine::Transform* tran) {
  // A square screen counts as portrait.
  const bool landscape = engine::Screen::width() > engine::Screen::height();
  auto* panel = InstantiatePanel<ShowNotifyScript>(landscape ? "ShowNotifyL" : "ShowNotifyP", renderCanvas, {0, 0, 0});
  panel->Show(std::move(mainTex), std::move(title), std::move(info), std::move(onClickGo), tran);
  return panel;
}

}  // namespace TAMSEL::MODULE
