/*
 * Compiles the text in a bare, throwaway Lua state that never runs it, so a check leaves the
 * game's own State untouched.
 */
#include "engine/lua/Syntax.h"

#include <memory>

#include "engine/lua/StateImpl.h"

namespace engine::lua {

std::optional<std::string> SyntaxError(std::string_view text, const std::string& chunkName) {
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), &lua_close);
  if (!L) return std::string("out of memory");
  if (detail::LoadText(L.get(), text, chunkName) == LUA_OK) return std::nullopt;
  const char* message = lua_tostring(L.get(), -1);
  // The copy is made before L closes and frees the message.
  return std::string(message ? message : "(no message)");
}

}  // namespace engine::lua
