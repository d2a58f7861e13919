#pragma once
// Compiles a script without running it, as a check before it ships.
#include <optional>
#include <string>
#include <string_view>

namespace engine::lua {

// Lua's own message ("Page.lua.txt:12: unexpected symbol near 'x'") when the
// text does not compile as a text chunk named chunkName; nullopt when it does.
std::optional<std::string> SyntaxError(std::string_view text, const std::string& chunkName);

}  // namespace engine::lua
