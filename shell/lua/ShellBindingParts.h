#pragma once
// The shell's script bindings, registered in parts (one file each, to keep
// each compile small) by RegisterShellBindings. Each adds to host.ZNUtils.
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/Routine.h"
#include "engine/lua/EngineBindings.h"

namespace shell_parts {

void BindNativeCalls();
void BindNativeMessages();
void BindLocalUtils();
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
