/*
 * Tests from C++ whether listed class members can be found from Lua, and whether the functions
 * among them turn bad arguments away with a usable error. Both checks walk the dotted class name
 * down from the global table host. UncleanRefusals runs Reachable first, so its Lua chunk does not
 * trip over a missing class table. An empty result vector means there is nothing to report.
 */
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
    // For "engine.GameObject" the first pass reads "engine" and sets start to 7; the second finds
    // no further dot, reads "GameObject" and leaves the loop with that value on top.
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
    // A member absent as a plain value may still be listed by name in the metatable's __members
    // table, where a boolean entry, true or false, marks it.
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
  // The walk leaves one value per segment behind, so the saved height is restored in one step.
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

std::vector<std::string> UncleanRefusals(State& state, const std::vector<BindingRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    if (!Reachable(state.L(), row)) continue;  // MissingBindings reports those
    // The names travel as globals, so nothing has to be quoted into the Lua source.
    state.SetGlobal("__check_class", row.className);
    state.SetGlobal("__check_member", row.member);
    auto r = state.Eval<std::string>(R"(
      local f = host
      for seg in __check_class:gmatch("[^.]+") do f = rawget(f, seg) end
      f = rawget(f, __check_member)
      if type(f) ~= "function" then return "" end
      -- A coroutine is a value no binding takes: every arity from one to ten
      -- is refused, by type or by count.
      local bad = coroutine.create(function() end)
      for n = 1, 10 do
        local args = {}
        for i = 1, n do args[i] = bad end
        local ok, err = pcall(f, table.unpack(args, 1, n))
        if ok then return "a call with " .. n .. " wrong arguments went through" end
        err = tostring(err)
        if not err:find(__check_member, 1, true) then return "the error does not name it: " .. err end
      end
      return ""
    )",
                            "binding check");
    // Not ok means the chunk itself failed; a non-empty string describes a refusal that went
    // wrong.
    if (!r.ok())
      out.push_back(Describe(row) + ": " + r.error().message);
    else if (!r.value().empty())
      out.push_back(Describe(row) + ": " + r.value());
  }
  state.SetGlobal("__check_class", nullptr);
  state.SetGlobal("__check_member", nullptr);
  return out;
}

std::string Describe(const BindingRow& row) {
  return row.className + "." + row.member + " (" + MemberKindName(row.kind) + ")";
}

}  // namespace engine::lua
