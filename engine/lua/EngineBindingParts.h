#pragma once
// The engine's script bindings, registered in parts (one file each, to keep
// each compile small) by RegisterEngineBindings.
#include <string_view>

namespace engine::lua::parts {

// Functions placed straight under host.engine (host.engine.WaitForSeconds(1)).
struct EngineFunctions {};

// "Camera", "engine.Camera" and "host.engine.Camera" all name the same class.
inline std::string_view CleanTypeName(std::string_view name) {
  if (name.starts_with("host.")) name.remove_prefix(5);
  return name;
}

void BindMath();
void BindShapesAndCurves();
void BindObjects();
void BindFrameAndDevice();
void BindScenesAndAssets();
void BindCameraPhysicsAudio();

}  // namespace engine::lua::parts
