#include "core/lua/ConsoleBindings.h"

#include "core/ConsoleLogWindow.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace lua = engine::lua;

void RegisterConsoleBindings() {
  using W = ConsoleLogWindow;
  if (lua::detail::Registry::Get().FindClass(typeid(W))) return;
  lua::Bind<W>("ConsoleLogWindow")
      .Base<engine::Component>()
      .Field("m_IsVisible", &W::m_IsVisible)
      .Field("contentGo", &W::contentGo)
      .Field("panelGo", &W::panelGo)
      .Field("clearBtn", &W::clearBtn)
      .Field("closeBtn", &W::closeBtn)
      .Field("currentLogText", &W::currentLogText)
      .StaticField("m_logEntries", &W::m_logEntries)
      .Method("SetVisible", &W::SetVisible);
  using F = FPSCounter;
  lua::Bind<F>("FPSCounter")
      .Base<engine::Component>()
      .Field("m_CurrentFps", &F::m_CurrentFps)
      .Field("m_Text", &F::m_Text);
}
