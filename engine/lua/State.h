#pragma once
// One Lua 5.4 state with the host's libraries and bindings installed.
//
// Scripts see base, table, string, math, utf8, coroutine, require (through
// the loaders added here), os.time/os.clock/os.date and debug.traceback;
// print goes to engine::Log. Only text chunks are loaded. Every call into Lua
// runs under lua_pcall with a traceback; a failure is returned and logged
// (engine::Log::Error, text and traceback), never thrown.
//
// A State belongs to the thread that created it (the main thread).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/lua/Convert.h"
#include "engine/lua/Runtime.h"

namespace engine::lua {

struct Error {
  std::string message;    // "GameMain.lua:3: attempt to index a nil value"
  std::string traceback;  // "stack traceback:\n\t..." (empty for load errors)
};

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a success
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: an error is a failure
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : ok_(false), error_(std::move(error)) {}  // NOLINT
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  bool ok_ = true;
  Error error_;
};

class State {
 public:
  // Finds a module's text for require: returns nullopt when this loader does
  // not have it; may set *chunkName (the name errors and tracebacks show).
  using Loader = std::function<std::optional<std::string>(const std::string& module, std::string* chunkName)>;
  // The line require shows for a module no loader has.
  using NotFoundText = std::function<std::string(const std::string& module)>;

  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  bool IsOpen() const { return core_ && core_->alive.load(); }
  // Shared with every callback made from this state: false once closed.
  // Blocks the state's Lua heap took from the C heap so far (small blocks
  // are recycled in the state's own pool); -1 for a state on the C heap.
  std::int64_t HeapAllocations() const;
  // States made from now on keep their small blocks in a pool of their own
  // (the default) or take every block from the C heap (the default under
  // the sanitizers; benchmarks compare both).
  static void SetPooledHeap(bool pooled);
  std::shared_ptr<const std::atomic<bool>> alive() const;
  // Closes the state; callbacks made from it do nothing from now on. Called
  // while Lua is running (from a bound function), the close completes when
  // the outermost call returns.
  void Close();
  // The raw state (null once closed), for hand-written C functions.
  lua_State* L() const { return IsOpen() ? core_->L : nullptr; }
  static State* From(lua_State* L);

  // Runs a text chunk. chunkName is what errors show ("GameMain.lua");
  // env, when given, is the chunk's _ENV.
  Result<void> DoString(std::string_view text, std::string_view chunkName = "chunk", const Table* env = nullptr);
  // Runs a chunk and converts its first result.
  template <typename R>
  Result<R> Eval(std::string_view text, std::string_view chunkName = "chunk", const Table* env = nullptr);

  void AddLoader(Loader loader);
  void SetNotFoundText(NotFoundText text);

  // Raw globals (no metamethods).
  template <typename T>
  void SetGlobal(std::string_view name, const T& value);
  // A global or a path through tables ("GameMain.config.level").
  template <typename T>
  Result<T> Get(std::string_view path);

  // Calls the function at path ("Start", "GameMain.Start"; "GameMain:Start"
  // passes GameMain as self) and converts the first result.
  template <typename R = void, typename... A>
  Result<R> Call(std::string_view path, const A&... args);
  // The function at path as a callback of a fixed type (empty when missing).
  template <typename Sig>
  std::function<Sig> Function(std::string_view path);

  Table NewTable();

  // One incremental collection step (stepKb as for collectgarbage("step")).
  void Tick(int stepKb = 0);
  void FullGC();
  // Memory in use, in bytes.
  std::size_t MemoryBytes() const;

 private:
  // Pushes the value at path under the message handler at top+1; false with
  // *error set (and the stack at top) on failure.
  bool PushPath(std::string_view path, Error* error);
  // pcall with the handler at handlerIdx; on failure logs, fills *error and
  // leaves the stack at handlerIdx - 1.
  bool PCall(int nargs, int nresults, int handlerIdx, std::string_view context, Error* error);
  // Loads and runs a text chunk keeping nresults above the handler; on
  // failure logs, fills *error and restores the stack.
  bool RunChunk(std::string_view text, std::string_view chunkName, const Table* env, int nresults, Error* error);
  Error Closed() const;
  Error Fail(std::string_view context, std::string message) const;
  int Top() const { return lua_gettop(core_->L); }

  std::shared_ptr<detail::Core> core_;
};

// ---- templates --------------------------------------------------------------

namespace detail {
int CallPathFunction(lua_State* L);
}

template <typename R>
Result<R> State::Eval(std::string_view text, std::string_view chunkName, const Table* env) {
  static_assert(!std::is_void_v<R>, "use DoString");
  static_assert(detail::kOwnsValue<R>, "a view into a Lua string would outlive the call");
  if (!IsOpen()) return Closed();
  auto keep = core_;
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  Error error;
  if (!RunChunk(text, chunkName, env, 1, &error)) return error;
  try {
    R value = Convert<R>::Get(L, -1);
    lua_settop(L, top);
    return value;
  } catch (const std::exception& e) {
    lua_settop(L, top);
    return Fail(chunkName, std::string("result: ") + e.what());
  }
}

template <typename T>
void State::SetGlobal(std::string_view name, const T& value) {
  if (!IsOpen()) return;
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, 4)) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L, name.data(), name.size());
  try {
    Convert<std::decay_t<T>>::Push(L, value);
  } catch (const std::exception& e) {
    lua_settop(L, top);
    Log::Error("Lua SetGlobal " + std::string(name) + ": " + e.what());
    return;
  }
  lua_rawset(L, -3);
  lua_settop(L, top);
}

template <typename T>
Result<T> State::Get(std::string_view path) {
  static_assert(detail::kOwnsValue<T>, "a view into a Lua string would outlive the call");
  if (!IsOpen()) return Closed();
  auto keep = core_;
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  Error error;
  if (!PushPath(path, &error)) return error;
  try {
    T value = Convert<T>::Get(L, -1);
    lua_settop(L, top);
    return value;
  } catch (const std::exception& e) {
    lua_settop(L, top);
    return Error{std::string(path) + ": " + e.what(), {}};
  }
}

template <typename R, typename... A>
Result<R> State::Call(std::string_view path, const A&... args) {
  static_assert(std::is_void_v<R> || detail::kOwnsValue<R>, "a view into a Lua string would outlive the call");
  if (!IsOpen()) return Closed();
  auto keep = core_;
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4)) return Fail(path, "stack overflow");
  lua_pushcfunction(L, &detail::MessageHandler);
  lua_pushcfunction(L, &detail::CallPathFunction);
  lua_pushlstring(L, path.data(), path.size());
  try {
    (Convert<std::decay_t<A>>::Push(L, args), ...);
  } catch (const std::exception& e) {
    lua_settop(L, top);
    return Fail(path, std::string("argument: ") + e.what());
  }
  Error error;
  if (!PCall(1 + static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1, top + 1, path, &error)) return error;
  if constexpr (std::is_void_v<R>) {
    lua_settop(L, top);
    return {};
  } else {
    try {
      R value = Convert<R>::Get(L, -1);
      lua_settop(L, top);
      return value;
    } catch (const std::exception& e) {
      lua_settop(L, top);
      return Fail(path, std::string("result: ") + e.what());
    }
  }
}

template <typename Sig>
std::function<Sig> State::Function(std::string_view path) {
  if (!IsOpen()) return {};
  auto keep = core_;
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  Error error;
  if (!PushPath(path, &error)) return {};
  std::function<Sig> fn;
  if (lua_type(L, -1) == LUA_TFUNCTION) {
    try {
      fn = Convert<std::function<Sig>>::Get(L, -1);
    } catch (const std::exception& e) {
      Log::Error("Lua function " + std::string(path) + ": " + e.what());
    }
  }
  lua_settop(L, top);
  return fn;
}

}  // namespace engine::lua
