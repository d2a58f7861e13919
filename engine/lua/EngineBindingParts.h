/*
 * Shares the pieces that the separately compiled binding parts have in common: a large set of
 * engine headers, an empty tag type, a type-name helper and the declarations of the part
 * functions. RegisterEngineBindings calls those functions and uses the tag's presence in the
 * registry to tell whether they have already run.
 */
#pragma once
// The engine's script bindings, registered in parts (one file each, to keep
// each compile small) by RegisterEngineBindings.
#include <any>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/Bind.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/LayerBindings.h"
#include "engine/lua/Registry.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"
#include "engine/net/WebRequest.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Ray.h"
#include "engine/render/Camera.h"

namespace engine::lua::parts {

// Functions placed straight under host.engine (host.engine.WaitForSeconds(1)).
struct EngineFunctions {};

// "Camera", "engine.Camera" and "host.engine.Camera" all name the same class.
inline std::string_view CleanTypeName(std::string_view name) {
  // Drops the five characters of "host.", so "host.engine.Camera" becomes "engine.Camera".
  // "engine.Camera" and "Camera" come back unchanged and still differ as strings. The result is a
  // view into the caller's text, which must outlive it.
  if (name.starts_with("host.")) name.remove_prefix(5);
  return name;
}

// RegisterEngineBindings calls these six in the order declared; a new part needs a call there too.
void BindMath();
void BindShapesAndCurves();
void BindObjects();
void BindFrameAndDevice();
void BindScenesAndAssets();
void BindCameraPhysicsAudio();

}  // namespace engine::lua::parts
