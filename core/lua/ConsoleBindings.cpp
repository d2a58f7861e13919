/*
 * Publishes the developer views, the commands behind them and the animation curve asset to Lua as
 * one group. A single call binds the whole group, and the registry entry of its first class stands
 * for the rest, so a repeated call changes nothing. Instances are reached through bound fields and
 * methods, while the command class and the static entries are used through the class itself.
 */
#include "core/lua/ConsoleBindings.h"

#include "core/AnimationCurveAsset.h"
#include "core/ConsoleLogWindow.h"
#include "core/Daddy.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace lua = engine::lua;

void RegisterConsoleBindings() {
  using W = ConsoleLogWindow;
  // ConsoleLogWindow is the first class bound below, so finding it means the group is already
  // registered. Once the registry has been reset the lookup fails and the bindings are made again.
  // A binding placed above this check would run on every call.
  if (lua::detail::Registry::Get().FindClass(typeid(W))) return;
  // m_logEntries is a static field, so scripts see one shared set of entries, whichever window
  // they look at.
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
  using D = Daddy;
  // Instance is read through a lambda, so each access asks Daddy again instead of keeping the
  // pointer that was current at registration.
  lua::Bind<D>("Daddy")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return D::Instance(); })
      .StaticMethod("Create", &D::Create)
      .Field("isOpen", &D::isOpen)
      .Field("isLogWindowOpen", &D::isLogWindowOpen)
      .Field("inputStrs", &D::inputStrs)
      .Field("errorLog", &D::errorLog)
      .Field("warningLog", &D::warningLog)
      .Field("normalLog", &D::normalLog)
      .Field("allLog", &D::allLog)
      .Method("OpenOrCloseWindow", &D::OpenOrCloseWindow);
  lua::Bind<DaddyCommands>("DaddyCommands")
      .StaticMethod("ShowLogWindow", &DaddyCommands::ShowLogWindow)
      .StaticMethod("HideMainWindow", &DaddyCommands::HideMainWindow)
      .StaticMethod("LoadScene", &DaddyCommands::LoadScene)
      .StaticMethod("ShowPlayingSound", &DaddyCommands::ShowPlayingSound)
      .StaticMethod("WriteKeyStringValue", &DaddyCommands::WriteKeyStringValue)
      .StaticMethod("WriteKeyIntValue", &DaddyCommands::WriteKeyIntValue)
      .StaticMethod("WriteKeyFloatValue", &DaddyCommands::WriteKeyFloatValue)
      .StaticMethod("CheckGameObjectExist", &DaddyCommands::CheckGameObjectExist);
  using A = TAMSEL::MODULE::AnimationCurveAsset;
  // ToCurve works on a raw pointer, so the lambda takes the shared_ptr from Lua and lends out
  // asset.get(); ownership stays with the shared_ptr, and an empty one arrives as null.
  lua::Bind<A>("TAMSEL.MODULE.AnimationCurveAsset")
      .Base<engine::ScriptableObject>()
      .Field("curve", &A::curve)
      .StaticMethod("ToCurve", [](const std::shared_ptr<A>& asset) { return A::ToCurve(asset.get()); })
      .StaticMethod("FromCurve", &A::FromCurve)
      .Method("ToString", &A::ToString);
}
