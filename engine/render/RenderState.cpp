/*
 * Keeps the single drawing state, put back to defaults by a world reset, which also re-arms the
 * one-time warnings.
 */
#include "engine/render/RenderState.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/RenderTexture.h"

namespace engine::render_state {

RenderState& State() {
  static RenderState state;
  // A static initialiser runs once, so the hook is added only once.
  static const bool hooked = [] {
    World::hooks().reset.Add([] { state = RenderState{}; });
    return true;
  }();
  (void)hooked;
  return state;
}

void WarnOnce(const std::string& key, const std::string& message) {
  if (State().warned.insert(key).second) Log::Warning(message);
}

}  // namespace engine::render_state
