#pragma once
// The Android back key (the engine's Escape key): when it is released, the
// current back-key action runs. The action is empty until the first scene
// load after the handler's first frame; every scene load sets it to the
// native quit prompt, and scripts replace it with SetEscapeAction.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace MainApp::Scripts::Common {

class KeyBoardEventsHandler : public engine::Component {
 public:
  ~KeyBoardEventsHandler() override;

  // The handler, set on its first frame.
  static engine::Ref<KeyBoardEventsHandler> _instance;
  // The back-key action.
  engine::Event<> OnEscapeUp;

  // Replaces the back-key action by callback (dropping all others) until the
  // next scene load; nothing happens before the handler's first frame.
  static void SetEscapeAction(std::function<void()> callback);
  // Asks the native part for its quit prompt (action 16); it quits the app when the user confirms.
  static void QuitGame();

  void Start() override;
  void LateUpdate() override;

 private:
  engine::HandlerId sceneLoadedId_ = 0;
};

}  // namespace MainApp::Scripts::Common
