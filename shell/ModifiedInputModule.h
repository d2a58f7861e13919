#pragma once
// The first scene's input module: the stand-alone module's touches, mouse and
// navigation, with one change for small hands: while one finger is down,
// every further finger acts on the object under the first finger (its hits,
// presses and drags go there), so a palm or a second finger resting on the
// screen cannot press something else.
#include <optional>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/math/Vector2.h"
#include "engine/ui/InputModule.h"

class ModifiedInputModule : public engine::ui::StandaloneInputModule {
 public:
  // The input kinds of the engine's UI: this module always reads the mouse kind.
  enum class InputMode { Mouse = 0, Buttons = 1 };

  float m_PrevActionTime = 0.f;
  engine::Vector2 m_LastMoveVector;
  int m_ConsecutiveMoveCount = 0;
  engine::Vector2 m_LastMousePosition;
  engine::Vector2 m_MousePosition;
  std::string m_HorizontalAxis = "Horizontal";
  std::string m_VerticalAxis = "Vertical";
  std::string m_SubmitButton = "Submit";
  std::string m_CancelButton = "Cancel";

  InputMode inputMode() const { return InputMode::Mouse; }
  bool allowActivationOnMobileDevice() const { return forceModuleActive; }
  void set_allowActivationOnMobileDevice(bool v) { forceModuleActive = v; }

  // The object under the mouse in the last frame.
  engine::GameObject* GetCurrentFocusedGameObject() const { return m_CurrentFocusedGameObject.get(); }
  // The last pointer that was pressed or released; null before any.
  engine::ui::PointerEventData* m_InputPointerEvent() const;
  // The first finger while it is down; null otherwise.
  engine::ui::PointerEventData* m_FocusedPointer() const;

  void Process() override;

  static void Describe(engine::Fields<ModifiedInputModule>& f) {
    f.Field("m_HorizontalAxis", &ModifiedInputModule::m_HorizontalAxis)
        .Field("m_VerticalAxis", &ModifiedInputModule::m_VerticalAxis)
        .Field("m_SubmitButton", &ModifiedInputModule::m_SubmitButton)
        .Field("m_CancelButton", &ModifiedInputModule::m_CancelButton)
        .Field("m_InputActionsPerSecond", &ModifiedInputModule::inputActionsPerSecond)
        .Field("m_RepeatDelay", &ModifiedInputModule::repeatDelay)
        .Field("m_ForceModuleActive", &ModifiedInputModule::forceModuleActive);
  }

 protected:
  bool ProcessTouchEvents() override;
  void ProcessTouchPress(engine::ui::PointerEventData& data, bool pressed, bool released) override;

 private:
  engine::Ref<engine::GameObject> m_CurrentFocusedGameObject;
  // Pointers are kept by id: the base drops a pointer's data when it lifts.
  std::optional<int> focusedId_;
  std::optional<int> inputPointerId_;
};
