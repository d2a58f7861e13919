#pragma once
// The shell's script bindings, registered in parts (one file each, to keep
// each compile small) by RegisterShellBindings. Each adds to host.ZNUtils.
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/lua/CoreBindings.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "shell/ZNAdUtils.h"
#include "shell/ZNApplication.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNSound2D.h"
#include "shell/ZNUtils.h"

namespace shell_parts {

namespace lua = engine::lua;
using engine::lua::EventOf;
using engine::lua::Out;

using engine::Camera;
using engine::GameObject;
using engine::Quaternion;
using engine::RaycastHit;
using engine::Vector2;
using engine::Vector3;

using Callback = ZNUtils::OnActionCallbackDelegate;

void BindNativeCalls();
void BindNativeMessages();
void BindLocalUtils();
void BindRootAndSound();
void BindFileAndMathUtils();

// The native part's one-character codes (ad sizes, text colours) are
// one-character strings in Lua.
inline std::string CharText(char c) { return std::string(1, c); }
inline char OneChar(std::string_view text, const char* what) {
  if (text.size() != 1) throw std::invalid_argument(std::string(what) + ": a one-character string expected");
  return text.front();
}

inline engine::lua::RoutineValue Started(engine::Routine r) { return engine::lua::RoutineValue(std::move(r)); }

}  // namespace shell_parts
