/*
 * Makes two input components available to scripts: their properties, events and calls. One
 * function registers it all, and a lookup of the first class lets it be called again without harm.
 */
#include "shell/lua/InputBindings.h"

#include "engine/lua/Lua.h"
#include "shell/KeyBoardEventsHandler.h"
#include "shell/ModifiedInputModule.h"

namespace lua = engine::lua;

void RegisterInputBindings() {
  using M = ModifiedInputModule;
  // This one class stands for the whole set: if it is already registered, nothing below is bound a
  // second time.
  if (lua::detail::Registry::Get().FindClass(typeid(M))) return;
  // The enum is registered ahead of the class whose inputMode property follows.
  lua::Enum<M::InputMode>("ModifiedInputModule.InputMode")
      .Value("Mouse", M::InputMode::Mouse)
      .Value("Buttons", M::InputMode::Buttons);
  lua::Bind<M>("ModifiedInputModule")
      .Base<engine::ui::StandaloneInputModule>()
      .Property("inputMode", &M::inputMode)
      .Property("allowActivationOnMobileDevice", &M::allowActivationOnMobileDevice,
                &M::set_allowActivationOnMobileDevice)
      .Field("horizontalAxis", &M::m_HorizontalAxis)
      .Field("verticalAxis", &M::m_VerticalAxis)
      .Field("submitButton", &M::m_SubmitButton)
      .Field("cancelButton", &M::m_CancelButton)
      .Property("m_FocusedPointer", &M::m_FocusedPointer)
      .Property("m_InputPointerEvent", &M::m_InputPointerEvent)
      .Method("GetCurrentFocusedGameObject", &M::GetCurrentFocusedGameObject);
  using K = MainApp::Scripts::Common::KeyBoardEventsHandler;
  // QuitGame is bound twice, so it works on an instance as well as on the class; the instance form
  // ignores its object. _instance is fetched anew on each read.
  lua::Bind<K>("MainApp.Scripts.Common.KeyBoardEventsHandler")
      .Base<engine::Component>()
      .StaticProperty("_instance", [] { return K::_instance.get(); })
      .Event("OnEscapeUp", &K::OnEscapeUp)
      .StaticMethod("SetEscapeAction", &K::SetEscapeAction)
      .Method("QuitGame", [](K&) { K::QuitGame(); })
      .StaticMethod("QuitGame", &K::QuitGame);
}
