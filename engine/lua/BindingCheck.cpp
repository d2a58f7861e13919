#include "engine/lua/BindingCheck.h"

namespace engine::lua {
namespace {

// Raw lookups only: nothing here can raise a Lua error.
bool Reachable(lua_State* L, const BindingRow& row) {
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, 6)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushliteral(L, "host");
  lua_rawget(L, -2);
  std::size_t start = 0;
  bool ok = true;
  while (ok) {
    std::size_t dot = row.className.find('.', start);
    std::string seg = row.className.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (lua_type(L, -1) != LUA_TTABLE) {
      ok = false;
      break;
    }
    lua_pushlstring(L, seg.data(), seg.size());
    lua_rawget(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (ok && lua_type(L, -1) == LUA_TTABLE) {
    const int cls = lua_gettop(L);
    lua_pushlstring(L, row.member.data(), row.member.size());
    ok = lua_rawget(L, cls) != LUA_TNIL;
    if (!ok && lua_getmetatable(L, cls)) {
      lua_pushliteral(L, "__members");
      if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pushlstring(L, row.member.data(), row.member.size());
        ok = lua_rawget(L, -2) == LUA_TBOOLEAN;
      }
    }
  } else {
    ok = false;
  }
  lua_settop(L, top);
  return ok;
}

}  // namespace

std::vector<BindingRow> MissingBindings(State& state, const std::vector<BindingRow>& rows) {
  std::vector<BindingRow> missing;
  lua_State* L = state.L();
  for (const auto& row : rows)
    if (!L || !Reachable(L, row)) missing.push_back(row);
  return missing;
}

std::vector<BindingRow> MissingBindings(const std::vector<BindingRow>& rows) {
  State state;
  return MissingBindings(state, rows);
}

std::string Describe(const BindingRow& row) {
  return row.className + "." + row.member + " (" + MemberKindName(row.kind) + ")";
}

}  // namespace engine::lua
