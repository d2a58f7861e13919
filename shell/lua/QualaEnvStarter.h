#pragma once
// Sits on the built-in template "LuaEnvStarter". When an environment manager
// instantiates it, it registers the host's Lua bindings, so that the state
// made right after sees them; on its first frame it removes its own object.
#include "engine/core/Component.h"

class QualaEnvStarter : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
};
