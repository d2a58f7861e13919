/*
 * Runs script text and functions in one Lua state and hands failures back as values. The
 * constructor compiles the helper chunk and keeps its functions as typed std::functions; the
 * public calls check that the state is open and the helper present before using it. In Lua, xpcall
 * runs the failure handler before the stack unwinds, which is what makes a traceback possible.
 * Eval and New return the same table shape, which ToOutcome decodes, while Run gets a plain
 * {message, traceback} list or nil.
 */
#include "shell/lua/LuaEnv.h"

#include "engine/lua/ScriptErrors.h"

namespace {

// The helpers take what they use from the libraries when the state is made,
// so scripts that replace a library function later do not change them.
constexpr std::string_view kHelpers = R"lua(
local xpcall, pcall, load, type, tostring, select, setmetatable = xpcall, pcall, load, type, tostring, select, setmetatable
local traceback = debug.traceback
local G = _G

local function failure(e)
  local ok, m = pcall(tostring, e)
  if not ok or type(m) ~= "string" then m = "(error object is a " .. type(e) .. " value)" end
  return { m, traceback(nil, 2) }
end

local function compile(text, name, env)
  if env == nil then return load(text, name, "t") end
  return load(text, name, "t", env)
end

local function outcome(ok, ...)
  if not ok then
    local e = ...
    return { ok = false, message = e[1], traceback = e[2] }
  end
  local v = ...
  return { ok = true, returned = v ~= nil, type = type(v), value = v }
end

local H = {}

function H.run(text, name, env, ...)
  local f, err = compile(text, name, env)
  if not f then return { tostring(err), "" } end
  local ok, e = xpcall(f, failure, ...)
  if not ok then return e end
  return nil
end

function H.eval(text, name, env)
  local f, err = compile(text, name, env)
  if not f then return { ok = false, message = tostring(err), traceback = "" } end
  return outcome(xpcall(f, failure))
end

function H.new(cls)
  local found, new = pcall(function() return cls.New end)
  if not found then return { ok = false, message = tostring(new), traceback = "" } end
  if type(new) ~= "function" then return { ok = false, message = "the script's class has no New()", traceback = "" } end
  return outcome(xpcall(new, failure))
end

function H.environment()
  return setmetatable({}, { __index = G })
end

function H.has(t, key)
  return t[key] ~= nil
end

function H.guard(t, key)
  if t == nil then t = G end
  local fn = t[key]
  if type(fn) ~= "function" then return nil end
  return function(...)
    local ok, e = xpcall(fn, failure, ...)
    if not ok then return e end
    return nil
  end
end

return H
)lua";

// The leading @ makes Lua treat the name as a file name, so messages read "chunk:1: boom" instead
// of quoting the source text. An empty name gives "@chunk".
std::string ChunkName(std::string_view name) { return "@" + std::string(name.empty() ? "chunk" : name); }

}  // namespace

LuaEnv::LuaEnv() {
  auto helpers = state_.Eval<engine::lua::Table>(kHelpers, "=host");
  if (!helpers.ok()) return;  // logged by the state; every call below then reports a failure
  helpers_ = helpers.value();
  // A helper that cannot be fetched stays an empty function, which the methods test for. "guard"
  // is not kept here because its C++ type varies with the handler's arguments; Handler() fetches
  // it on each call.
  run_ = helpers_.Get<decltype(run_)>("run").value_or(nullptr);
  eval_ = helpers_.Get<decltype(eval_)>("eval").value_or(nullptr);
  new_ = helpers_.Get<decltype(new_)>("new").value_or(nullptr);
  environment_ = helpers_.Get<decltype(environment_)>("environment").value_or(nullptr);
  has_ = helpers_.Get<decltype(has_)>("has").value_or(nullptr);
}

LuaFailure ToLuaFailure(const std::vector<std::string>& parts) {
  // Failures made by Unavailable() do not pass through here, so a closed state is not noted as a
  // script error.
  engine::lua::NoteScriptError();
  LuaFailure f;
  if (!parts.empty()) f.message = parts[0];
  if (parts.size() > 1) f.traceback = parts[1];
  // Everything below the script's own frames belongs to the helpers.
  const std::size_t helpers = f.traceback.rfind("\n\t[C]: in function 'xpcall'");
  // The search runs from the end, so an xpcall made by the script itself stays visible: with
  // frames "chunk:1", "xpcall", "chunk:5", "xpcall", only the last one and what follows it are
  // cut.
  if (helpers != std::string::npos) f.traceback.erase(helpers);
  return f;
}

namespace {
LuaFailure Unavailable() { return LuaFailure{"the Lua state is closed", {}}; }
}  // namespace

std::optional<LuaFailure> LuaEnv::Run(std::string_view text, std::string_view chunkName,
                                      const std::optional<std::string>& arg) {
  if (!IsOpen() || !run_) return Unavailable();
  // With no env the helper leaves out load's fourth argument, so the chunk gets the globals;
  // passing nil there would leave it without any.
  FailureList failed = run_(std::string(text), ChunkName(chunkName), std::nullopt, arg);
  if (!failed) return std::nullopt;
  return ToLuaFailure(*failed);
}

LuaEnv::Outcome LuaEnv::ToOutcome(const engine::lua::Table& result) {
  Outcome out;
  if (!result.valid()) {
    out.failure = Unavailable();
    return out;
  }
  // A missing or unreadable "ok" counts as a failure, so success is never assumed.
  if (!result.Get<bool>("ok").value_or(false)) {
    out.failure = ToLuaFailure({result.Get<std::string>("message").value_or("(no message)"),
                                result.Get<std::string>("traceback").value_or("")});
    return out;
  }
  // A chunk returning false gives returned = true and type "boolean"; one returning nothing gives
  // false and "nil". Only a table result is carried over as a value.
  out.returned = result.Get<bool>("returned").value_or(false);
  out.type = result.Get<std::string>("type").value_or("nil");
  if (out.type == "table") out.table = result.Get<engine::lua::Table>("value").value_or(engine::lua::Table());
  return out;
}

LuaEnv::Outcome LuaEnv::Eval(std::string_view text, std::string_view chunkName, const engine::lua::Table& env) {
  if (!IsOpen() || !eval_) return Outcome{Unavailable(), false, {}, {}};
  return ToOutcome(eval_(std::string(text), ChunkName(chunkName), env));
}

LuaEnv::Outcome LuaEnv::New(const engine::lua::Table& cls) {
  if (!IsOpen() || !new_) return Outcome{Unavailable(), false, {}, {}};
  // The helper reads cls.New under pcall, since a metatable may raise, and reports a New that is
  // not a function as a failure.
  return ToOutcome(new_(cls));
}

engine::lua::Table LuaEnv::NewEnvironment() {
  if (!IsOpen() || !environment_) return {};
  // The metatable has only __index, so a script's global assignments stay in the new table while
  // reads fall through.
  return environment_();
}

bool LuaEnv::Has(const engine::lua::Table& t, std::string_view key) {
  if (!IsOpen() || !has_ || !t.valid()) return false;
  // A key holding false counts as present.
  return has_(t, std::string(key));
}
