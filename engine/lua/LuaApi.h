#pragma once
// The Lua 5.4 C API (Debian's liblua5.4-dev, built as C: lua_error longjmps).
#include <lua.hpp>
