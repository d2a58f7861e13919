/*
 * Keeps one replaceable action for the Escape key, raised by LateUpdate. Start publishes the
 * handler in _instance, through which the static SetEscapeAction reaches it. A scene load discards
 * the action set before, so a script has to set its own again afterwards.
 */
#include "shell/KeyBoardEventsHandler.h"

#include "engine/core/Input.h"
#include "engine/core/SceneManager.h"
#include "shell/ZNUtils.h"

namespace MainApp::Scripts::Common {

engine::Ref<KeyBoardEventsHandler> KeyBoardEventsHandler::_instance;

KeyBoardEventsHandler::~KeyBoardEventsHandler() {
  // The id is 0 until Start has subscribed.
  if (sceneLoadedId_) engine::SceneManager::sceneLoaded().Remove(sceneLoadedId_);
}

void KeyBoardEventsHandler::SetEscapeAction(std::function<void()> callback) {
  KeyBoardEventsHandler* handler = _instance.get();
  if (!handler) return;
  handler->OnEscapeUp.Clear();
  // An empty callback leaves no action at all, so the key does nothing.
  if (callback) handler->OnEscapeUp.Add([callback = std::move(callback)] { callback(); });
}

void KeyBoardEventsHandler::QuitGame() { ZNUtils::CallAction_Void(16, ""); }

void KeyBoardEventsHandler::Start() {
  _instance = this;
  engine::Ref<KeyBoardEventsHandler> self(this);
  sceneLoadedId_ = engine::SceneManager::sceneLoaded().Add([self](engine::Scene*, engine::LoadSceneMode) {
    if (!self) return;
    self->OnEscapeUp.Clear();
    self->OnEscapeUp.Add(&KeyBoardEventsHandler::QuitGame);
  });
}

void KeyBoardEventsHandler::LateUpdate() {
  if (engine::Input::GetKeyUp(engine::KeyCode::Escape)) OnEscapeUp.Raise();
}

}  // namespace MainApp::Scripts::Common
