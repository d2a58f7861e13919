#pragma once
// The core subsystem's script bindings, registered in parts (one file each,
// to keep each compile small) by RegisterCoreBindings.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CommonRequests.h"
#include "core/CoroutineManager.h"
#include "core/CryptUtils.h"
#include "core/Extensions.h"
#include "core/G.h"
#include "core/NetWorkUtils.h"
#include "core/RuntimeDebug.h"
#include "core/SettingAsset.h"
#include "core/SettingReader.h"
#include "core/lua/CoreBindings.h"
#include "core/lua/PointerBindings.h"
#include "core/lua/TextBindings.h"
#include "core/lua/UiSupportBindings.h"
#include "engine/core/Routine.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"

namespace core_parts {

void BindSettings();
void BindHelpers();
void BindRequests();

// A Lua table of functions as an action list, read live (see CoreBindings.cpp).
ActionList ToList(const engine::lua::Table& table);
engine::lua::RoutineValue Started(engine::Routine r);

}  // namespace core_parts
