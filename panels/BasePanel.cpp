/*
 * Runs the life of a panel, from wiring its close button through the animated opening and closing
 * to its destruction, and offers helpers that replace a tap handler or build a panel from a
 * layout. Start launches StartUp, which connects the button; a tap then leads through
 * OnCloseBtnClicked to the Close routine, which destroys the game object at its end. Open and
 * Close are routines that wait for their tweens, so both switch the mask layer on first. Open
 * switches it off when it is done, while Close leaves it on.
 */
#include "panels/BasePanel.h"

#include <memory>

#include "core/EventTriggerListener.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace TAMSEL::MODULE {

using engine::Ease;
using engine::Vector3;

engine::ui::RectTransform* BasePanel::mRectTransform() const { return engine::ui::RectOf(this); }

// Looks the source up anew on each call. It is null without a game object or an AudioSource, and
// PlaySound then does nothing.
engine::AudioSource* BasePanel::mAudioSource() const {
  return gameObject() ? gameObject()->GetComponent<engine::AudioSource>() : nullptr;
}

void BasePanel::Start() { StartRoutine(StartUp()); }

engine::Routine BasePanel::StartUp() { co_await BaseStartUp(); }

engine::Routine BasePanel::BaseStartUp() {
  // The handler is kept by the button's listener, so it captures a Ref and not this; once the
  // panel is gone, get() gives null and a tap has no effect.
  engine::Ref<BasePanel> self(this);
  ReplaceOrvaneClick(closeBtn.get(), [self] {
    if (BasePanel* panel = self.get()) panel->OnCloseBtnClicked();
  });
  co_await engine::NextFrame();
}

void BasePanel::OnCloseBtnClicked() {
  PlaySound("close");
  if (engine::ui::Graphic* button = closeBtn.get()) {
    engine::DOKill(button);
    engine::ui::RectTransform* rect = button->rectTransform();
    if (rect) {
      // Ends a shake still running from an earlier tap, so that shakes do not pile up on the
      // button.
      engine::DOKill(rect);
      engine::DOShakeScale(rect, 0.3f, 1.1f, 2, 0.f, true);
    }
  }
  StartRoutine(Close(mOrigin));
}

// Open waits for this between the scale tween and OnOpenReady. The body here just lets one frame
// pass.
engine::Routine BasePanel::DoBtnActions() { co_await engine::NextFrame(); }

engine::Routine BasePanel::Open(engine::Ref<engine::Transform> target) {
  ChangeMask(true, false);
  engine::ui::RectTransform* body = container.get();
  // Starting from zero lets the tween below grow the body up to openScale_; OutBack overshoots
  // that size a little before settling.
  if (body) body->set_localScale(Vector3::zero);
  if (engine::Transform* from = target.get()) {
    if (engine::ui::RectTransform* self = mRectTransform()) {
      // The panel jumps to the target, then slides to anchored position (0, 20). The slide is not
      // awaited and lasts 0.5 s, like the scale tween, so the two run side by side.
      self->set_position(from->position());
      engine::DOAnchorPos(self, engine::Vector2(0, 20), 0.5f);
    }
  }
  // OnOpened fires before the scale tween starts, whereas OnOpenReady waits for that tween and
  // DoBtnActions to finish.
  if (OnOpened) OnOpened();
  PlaySound("popup");
  if (body) co_await engine::DOScale(body, openScale_, 0.5f).SetEase(Ease::OutBack).WaitForCompletion();
  co_await DoBtnActions();
  OnOpenReady();
  ChangeMask(false, false);
}

engine::Routine BasePanel::Close(engine::Ref<engine::Transform> target) {
  PlaySound("popup");
  ChangeMask(true, false);
  if (engine::ui::RectTransform* body = container.get()) {
    // The move is not awaited: it takes the same 0.2 s as the shrink below and runs along with it.
    // Without a target the body shrinks where it is.
    if (engine::Transform* to = target.get()) engine::DOMove(body, to->position(), 0.2f);
    co_await engine::DOScale(body, 0.f, 0.2f).WaitForCompletion();
  }
  if (OnClosed) {
    auto closed = OnClosed;  // the handler may replace itself
    closed();
  }
  // Comes after the handler, so OnClosed still finds the panel's object in place.
  engine::Destroy(gameObject());
}

void BasePanel::Close() { StartRoutine(Close(mOrigin)); }

void BasePanel::ChangeMask(bool isOpen, bool isShowLoading) {
  if (engine::ui::RectTransform* mask = maskLayer.get()) mask->gameObject()->SetActive(isOpen);
  if (engine::ui::RectTransform* loading = maskLoadingLayer.get()) loading->gameObject()->SetActive(isShowLoading);
}

void BasePanel::PlaySound(const std::string& clipName) {
  engine::AudioSource* source = mAudioSource();
  // A sound in progress wins and the new one is dropped. After a tap, for instance, the "popup"
  // that Close asks for is skipped if "close" is still playing.
  if (!source || source->isPlaying()) return;
  if (auto old = source->clip()) {
    // The clip is detached before it is unloaded, so the source does not keep an unloaded one. If
    // the next load fails, the source is left without a clip.
    source->set_clip(nullptr);
    engine::Resources::UnloadAsset(old);
  }
  auto clip = engine::Resources::Load<engine::AudioClip>("Audio/" + clipName);
  if (!clip) return;
  source->set_clip(clip);
  source->set_loop(false);
  source->Play();
}

void ReplaceOrvaneClick(engine::ui::Graphic* control, std::function<void()> onTap) {
  if (control) ReplaceOrvaneClick(control->gameObject(), std::move(onTap));
}

void ReplaceOrvaneClick(engine::GameObject* control, std::function<void()> onTap) {
  if (!control) return;
  auto* listener = EventTriggerListener::Get(control);
  if (!listener->OnOrvaneClick) listener->OnOrvaneClick = std::make_shared<engine::Event<>>();
  // Drops all earlier handlers, so the control ends up with onTap alone however often this is
  // called.
  listener->OnOrvaneClick->Clear();
  listener->OnOrvaneClick->Add(std::move(onTap));
}

engine::GameObject* InstantiatePanelLayout(const std::string& layout, engine::ui::Canvas* renderCanvas,
                                           engine::Vector3 localPosition) {
  auto prefab = engine::Resources::Load<engine::ObjectTemplate>(layout);
  if (!prefab) throw engine::MissingReferenceError("The panel layout \"" + layout + "\" is not in the built-in resources");
  // A null or destroyed canvas is replaced by one found in the scene; if there is none either, the
  // layout is created without a parent.
  if (!engine::IsAlive(renderCanvas)) renderCanvas = engine::FindObjectOfType<engine::ui::Canvas>();
  engine::GameObject* go = engine::Instantiate(*prefab, renderCanvas ? renderCanvas->transform() : nullptr);
  if (!go) throw engine::MissingReferenceError("The panel layout \"" + layout + "\" could not be instantiated");
  engine::Transform* t = go->transform();
  // Set after parenting, so both values are relative to the canvas.
  t->set_localScale(Vector3::one);
  t->set_localPosition(localPosition);
  return go;
}

void ThrowLayoutWithoutPanel(engine::GameObject* go, const std::string& layout, const std::type_info& type) {
  // The instance already exists by now, so it is destroyed before the throw and a failed call
  // leaves no stray object in the scene.
  engine::DestroyImmediate(go);
  throw engine::MissingReferenceError("The panel layout \"" + layout + "\" has no " + engine::SimpleTypeName(type));
}

}  // namespace TAMSEL::MODULE
