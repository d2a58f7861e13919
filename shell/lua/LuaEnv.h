#pragma once
// One Lua environment's state plus the few fixed Lua helpers the host runs
// script code through. The state's own calls log every failure in its own
// words; the environments must either drop a failure (the start sequence,
// scene loads) or log it in theirs ("luaUpdate err : ..."), so their calls go
// through these helpers, which hand the failure back instead. Outside text is
// never pasted into Lua source: it travels as an argument.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lua/Lua.h"

struct LuaFailure {
  std::string message;    // "chunk:1: boom"
  std::string traceback;  // "stack traceback:\n\t..." (empty when the text did not compile)
};

// A Lua-bound component's script failed. Thrown out of the component's
// callback so that the engine's guard (or the script that called) reports it
// and the rest of that event does not run.
class LuaScriptError : public std::runtime_error {
 public:
  explicit LuaScriptError(const LuaFailure& f)
      : std::runtime_error(f.traceback.empty() ? f.message : f.message + "\n" + f.traceback) {}
  explicit LuaScriptError(const std::string& what) : std::runtime_error(what) {}
};

// {message, traceback} as the Lua helpers report a failure; the helpers' own
// frames are cut from the traceback.
LuaFailure ToLuaFailure(const std::vector<std::string>& parts);

// A script function held by the host. Calling it reports the failure instead
// of logging it. Once its state is closed it does nothing.
template <typename... A>
class LuaHandler {
 public:
  using Fn = std::function<std::optional<std::vector<std::string>>(A...)>;

  LuaHandler() = default;
  explicit LuaHandler(Fn fn) {
    if (fn) fn_ = std::make_shared<const Fn>(std::move(fn));
  }

  explicit operator bool() const { return fn_ != nullptr; }
  void reset() { fn_.reset(); }

  std::optional<LuaFailure> operator()(A... args) const {
    // The script may replace this handler while it runs: keep it alive until it returns.
    std::shared_ptr<const Fn> keep = fn_;
    if (!keep) return std::nullopt;
    std::optional<std::vector<std::string>> failed = (*keep)(args...);
    if (!failed) return std::nullopt;
    return ToLuaFailure(*failed);
  }

 private:
  std::shared_ptr<const Fn> fn_;
};

class LuaEnv {
 public:
  LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  engine::lua::State& state() { return state_; }
  bool IsOpen() const { return state_.IsOpen(); }
  // Closes the state: every handler and table made from it goes inert.
  void Close() { state_.Close(); }

  // Runs a text chunk in the globals; `...` inside the chunk is arg. The
  // failure is returned, never logged.
  std::optional<LuaFailure> Run(std::string_view text, std::string_view chunkName,
                                const std::optional<std::string>& arg = std::nullopt);

  // What a chunk or a call returned: its failure, or its first result.
  struct Outcome {
    std::optional<LuaFailure> failure;
    bool returned = false;  // a non-nil first result
    std::string type;       // its Lua type name ("table", "number", ...)
    engine::lua::Table table;  // the result when it is a table
  };
  // Runs a text chunk with env as its _ENV.
  Outcome Eval(std::string_view text, std::string_view chunkName, const engine::lua::Table& env);
  // cls.New(), without arguments.
  Outcome New(const engine::lua::Table& cls);

  // A table whose missing names are looked up in the globals.
  engine::lua::Table NewEnvironment();
  // t[key] ~= nil, metatables included (a class's functions seen from its instance).
  bool Has(const engine::lua::Table& t, std::string_view key);
  // The function at t[key] (t null: the globals), metatables included;
  // empty when that is not a function.
  template <typename... A>
  LuaHandler<A...> Handler(const engine::lua::Table* t, std::string_view key);

 private:
  using FailureList = std::optional<std::vector<std::string>>;
  Outcome ToOutcome(const engine::lua::Table& result);

  engine::lua::State state_;
  engine::lua::Table helpers_;
  std::function<FailureList(std::string, std::string, std::optional<engine::lua::Table>, std::optional<std::string>)>
      run_;
  std::function<engine::lua::Table(std::string, std::string, engine::lua::Table)> eval_;
  std::function<engine::lua::Table(engine::lua::Table)> new_;
  std::function<engine::lua::Table()> environment_;
  std::function<bool(engine::lua::Table, std::string)> has_;
};

template <typename... A>
LuaHandler<A...> LuaEnv::Handler(const engine::lua::Table* t, std::string_view key) {
  using Fn = typename LuaHandler<A...>::Fn;
  // One Lua helper serves every signature: each conversion wraps it anew.
  auto guard = helpers_.Get<std::function<Fn(std::optional<engine::lua::Table>, std::string)>>("guard");
  if (!guard || !*guard) return {};
  std::optional<engine::lua::Table> target;
  if (t) {
    if (!t->valid()) return {};
    target = *t;
  }
  return LuaHandler<A...>((*guard)(target, std::string(key)));
}
