/*
 * Chooses between Chinese and English button faces and turns taps into actions or opened links.
 * The language comes from the PromoteManager, and rows get their content from a DisplayModel
 * through Setup, which also rewires their button. Links open through ZNUtils, the same bridge that
 * is told when a big button appears or goes away.
 */
#include "promotion/ui/MoreGameButtons.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "promotion/PromoteManager.h"
#include "shell/ZNUtils.h"

namespace MoreGame {

namespace {

// Without a manager the answer is false, so the English face is shown.
bool WorkerIsChinese() {
  PromoteManager* worker = PromoteManager::Instance();
  return worker && worker->isChinese();
}

void ShowFace(engine::ui::RawImage* zh, engine::ui::RawImage* en, bool chinese) {
  if (zh) zh->gameObject()->SetActive(chinese);
  if (en) en->gameObject()->SetActive(!chinese);
}

}  // namespace

MoreGameButtonScript* MoreGameButtonScript::Show(const std::function<void()>&) {
  ShowFace(zh.get(), en.get(), isChinese());
  return this;
}

MoreGameButtonScript* MoreGameButtonScript::Hide() {
  gameObject()->SetActive(false);
  return this;
}

engine::AudioSource* MoreGameButtonScript::mAudioSource() const { return GetComponent<engine::AudioSource>(); }

bool MoreGameButtonScript::isChinese() const { return WorkerIsChinese(); }

void MoreGameButtonScript::OnPointerClick(engine::ui::PointerEventData& e) {
  // Other pointer buttons are ignored.
  if (e.button != engine::ui::InputButton::Left) return;
  if (OnClick) {
    auto action = OnClick;  // the action may replace itself
    action();
  }
}

// Paired with OnDestroy, so each true is matched by a false. Merely deactivating the object does
// not send the false.
void MoreGameBigButton::Awake() { ZNUtils::InvokeMoreGameEvent(true); }

void MoreGameBigButton::Start() { ShowFace(zh.get(), en.get(), WorkerIsChinese()); }

void MoreGameBigButton::OnDestroy() { ZNUtils::InvokeMoreGameEvent(false); }

void OpenOnClick(engine::ui::Button* button, const std::string& link) {
  if (!button) return;
  // Clearing first lets a row be set up again for another model; otherwise one tap would open the
  // old link as well.
  button->onClick.Clear();
  button->onClick.Add([link] {
    // The click sound is optional: without a manager the link still opens.
    if (PromoteManager* worker = PromoteManager::Instance()) worker->PlayClickSound();
    ZNUtils::OpenURL(link, false);
  });
}

engine::ui::RawImage* BannerItemScript::mRawImage() {
  // Looks the component up only when the layout assigned none, and keeps the result for later
  // calls.
  if (!_rawImage) _rawImage = GetComponent<engine::ui::RawImage>();
  return _rawImage.get();
}

void BannerItemScript::Setup(const DisplayModel& model, int) {
  OpenOnClick(GetComponent<engine::ui::Button>(), model.launchUrl);
  if (engine::ui::RawImage* image = mRawImage()) image->set_texture(model.banner);
}

void TableItemScript::Setup(const DisplayModel& model, int) {
  OpenOnClick(installButton.get(), model.launchUrl);
  if (icon) icon->set_texture(model.icon);
  if (appName) appName->set_text(model.appName);
  if (desc) desc->set_text(model.desc);
  if (buttonText) buttonText->set_text(model.buttonText);
}

}  // namespace MoreGame
