/*
 * Adds the looped scroll list to the script classes, on top of its ScrollRect base.
 */
#include "engine/lua/LoopScrollBindings.h"

#include <memory>
#include <optional>

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/ui/LoopScrollRect.h"

namespace engine::lua {

void RegisterLoopScrollBindings() {
  using engine::ui::LoopScrollRect;
  // The registered class itself marks that this has run, so a repeated call binds nothing twice.
  if (detail::Registry::Get().FindClass(typeid(LoopScrollRect))) return;
  // Brings in the engine's own classes before this one is bound.
  RegisterEngineBindings();
  Bind<LoopScrollRect>("engine.UI.LoopScrollRect")
      .Base<engine::ui::ScrollRect>()
      .Property("prefabSource", [](const LoopScrollRect& l) { return l.prefabSource; },
                [](LoopScrollRect& l, std::shared_ptr<ObjectTemplate> t) { l.prefabSource = std::move(t); })
      .Field("totalCount", &LoopScrollRect::totalCount)
      .Property("firstIndex", &LoopScrollRect::firstIndex)
      .Method("RefillCells", [](LoopScrollRect& l, std::optional<int> start) { l.RefillCells(start.value_or(0)); });
}

}  // namespace engine::lua
