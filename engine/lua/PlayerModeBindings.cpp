/*
 * Binds Application to Lua with a single static property that has only a getter.
 */
#include "engine/lua/PlayerModeBindings.h"

#include "engine/core/Application.h"
#include "engine/lua/Lua.h"

namespace engine::lua {

void RegisterPlayerModeBindings() {
  Bind<Application>("engine.Application").StaticProperty("isBatchMode", &Application::isBatchMode);
}

}  // namespace engine::lua
