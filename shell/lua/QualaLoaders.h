#pragma once
// What the two environments' script loaders share.
#include <algorithm>
#include <string>

#include "engine/core/Log.h"

namespace quala_loaders {

// "ui.menu" -> "ui/menu": module names use dots as separators.
inline std::string ModulePath(std::string module) {
  std::replace(module.begin(), module.end(), '.', '/');
  return module;
}

inline void ReportMissing(const std::string& modulePath) {
  engine::Log::Error("Load lua script error with all paths:" + modulePath + ".lua.txt");
}

}  // namespace quala_loaders
