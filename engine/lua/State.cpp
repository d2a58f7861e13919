/*
 * Creates, drives and closes a Lua state for the host. Construction picks the heap, attaches a
 * StateImpl, opens a reduced set of libraries, installs the bindings and only then marks the state
 * alive. Chunks and path lookups run through PCall, which adds a traceback, logs and counts
 * failures, and restores the stack. The Core counts the calls under way, so a Close that arrives
 * during one is put off until the outermost call leaves. References held by the host share that
 * Core and check its alive flag before they touch Lua.
 */
#include "engine/lua/State.h"

#include "engine/lua/Pool.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/lua/ScriptErrors.h"
#include "engine/lua/StateImpl.h"

namespace engine::lua {
namespace detail {

// ---- shared core, references, errors --------------------------------------------

void Core::CloseNow() {
  // Cleared first, so that a Leave reached from a finalizer during lua_close does not start a
  // second close.
  closePending = false;
  if (!L) return;
  lua_State* state = L;
  lua_close(state);  // finalizers run here; callbacks already see alive == false
  L = nullptr;
  // The order matters: finalizers and the warning function can still reach impl during lua_close,
  // and lua_close gives every block back through the pool, so impl and then the pool go after it.
  delete impl;
  impl = nullptr;
  pool.reset();
  Registry::Get().openStates--;
}

// Defaulted here because the header only declares SmallPool, and destroying the unique_ptr needs
// the complete type.
Core::~Core() = default;

Core* CoreOf(lua_State* L) { return ImplOf(L)->core; }
std::shared_ptr<Core> SharedCoreOf(lua_State* L) { return ImplOf(L)->core->shared_from_this(); }

// Gives the registry slot back. Nothing is due for an empty handle, for a nil reference, or once
// the state is no longer alive, because the registry goes with it. Exceptions from posting are
// swallowed, since one that left a destructor would end the process.
RefHandle::~RefHandle() {
  if (!core_ || ref_ == LUA_NOREF || ref_ == LUA_REFNIL || !core_->alive.load()) return;
  if (std::this_thread::get_id() == core_->thread) {
    luaL_unref(core_->L, LUA_REGISTRYINDEX, ref_);
    return;
  }
  // Dropped on another thread: the state's own thread releases it.
  try {
    // The task holds its own reference to the Core and tests alive again, because the state may
    // close between the post and the run.
    MainThread::Post([core = core_, ref = ref_] {
      if (core->alive.load() && std::this_thread::get_id() == core->thread) luaL_unref(core->L, LUA_REGISTRYINDEX, ref);
    });
  } catch (...) {
  }
}

void RefHandle::ReportOffThread(std::string_view what) {
  Log::Error(std::string(what) + " called off its Lua state's thread; ignored");
}

// luaL_ref pops what it stores, so a copy is pushed first and the caller's stack stays as it was.
// A nil value yields LUA_REFNIL, which the destructor skips.
std::shared_ptr<RefHandle> NewRef(lua_State* L, int idx) {
  lua_pushvalue(L, idx);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return std::make_shared<RefHandle>(SharedCoreOf(L), ref);
}

void LogCallbackFailure(std::string_view what) { Log::Error(what); }

// A reference is just an integer key into one state's registry. In another state the same number
// could fetch an unrelated value, hence the comparison of cores.
void PushTableRef(lua_State* L, const RefHandle& h) {
  if (&h.core() != CoreOf(L)) throw ConversionError("a table of another Lua state");
  lua_rawgeti(L, LUA_REGISTRYINDEX, h.ref());
}

int MessageHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // Error values need not be strings: a table with __tostring supplies its own text, and
    // anything else is described by its type.
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) msg = lua_tostring(L, -1);
    else msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 leaves this handler itself out of the trace.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

// For "a.lua:3: boom\nstack traceback:\n..." the message is "a.lua:3: boom" and the traceback
// begins at "stack traceback:", as at + 1 skips the newline. Without the marker the whole text is
// the message.
void SplitTraceback(std::string_view full, std::string* message, std::string* traceback) {
  static constexpr std::string_view kMark = "\nstack traceback:";
  std::size_t at = full.find(kMark);
  if (at == std::string_view::npos) {
    *message = std::string(full);
    traceback->clear();
  } else {
    *message = std::string(full.substr(0, at));
    *traceback = std::string(full.substr(at + 1));
  }
}

namespace {

Error ErrorAt(lua_State* L, int idx) {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  Error e;
  SplitTraceback(s ? std::string_view(s, len) : std::string_view("(error object is not a string)"), &e.message,
                 &e.traceback);
  return e;
}

void LogError(std::string_view context, const Error& e) {
  NoteScriptError();
  std::string line = "Lua error in " + std::string(context) + ": " + e.message;
  if (!e.traceback.empty()) line += "\n" + e.traceback;
  Log::Error(line);
}

}  // namespace

std::atomic<std::uint64_t> g_scriptErrors{0};

}  // namespace detail

// Relaxed order is enough, since no other data is published through the counter.
void NoteScriptError() { detail::g_scriptErrors.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t ScriptErrorCount() { return detail::g_scriptErrors.load(std::memory_order_relaxed); }

namespace detail {

void LogLuaError(std::string_view context, lua_State* L, int idx) { LogError(context, ErrorAt(L, idx)); }

// Like luaL_loadbufferx, leaves one value on the stack either way: the compiled chunk on LUA_OK,
// otherwise the error text. The caller pops it.
int LoadText(lua_State* L, std::string_view text, const std::string& chunkName) {
  if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
    lua_pushfstring(L, "%s: precompiled Lua (bytecode) is refused; only text chunks are loaded", chunkName.c_str());
    return LUA_ERRSYNTAX;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte order mark
  // Lua takes a name that starts with @ as a file name, so "ui/main.lua" becomes "@ui/main.lua"
  // and errors read "ui/main.lua:3:". Names already marked with @ or = are kept.
  std::string name = !chunkName.empty() && (chunkName[0] == '@' || chunkName[0] == '=') ? chunkName : "@" + chunkName;
  return luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t");
}

// ---- paths ------------------------------------------------------------------------

namespace {

// Pushes the value at a dotted path from the globals (nil when a step is
// missing). "a.b:c" leaves the holder a.b below the value and sets *self.
void PushPathValue(lua_State* L, const char* path, std::size_t len, int* self) {
  const char* p = path;
  const char* end = path + len;
  *self = 0;
  lua_pushglobaltable(L);
  // Each round replaces the holder on the stack with the value found under the next key. For
  // "a.b:c" that is the globals, then a, then a.b, which stays as the holder while c is looked up.
  for (;;) {
    const char* sep = p;
    while (sep < end && *sep != '.' && *sep != ':') ++sep;
    int t = lua_type(L, -1);
    lua_pushlstring(L, p, static_cast<std::size_t>(sep - p));
    if (t == LUA_TTABLE || t == LUA_TUSERDATA) {
      lua_gettable(L, -2);  // metamethods may run: callers are protected
    } else {
      // Indexing nil or a number would raise an error, so the key is swapped for nil and the
      // remaining steps yield nil too.
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    if (sep == end) {
      lua_remove(L, -2);
      return;
    }
    lua_remove(L, -2);
    if (*sep == ':') {
      int ht = lua_type(L, -1);
      // Everything after the colon is a single key, so dots behind it are not split.
      lua_pushlstring(L, sep + 1, static_cast<std::size_t>(end - sep - 1));
      if (ht == LUA_TTABLE || ht == LUA_TUSERDATA) {
        lua_gettable(L, -2);
      } else {
        lua_pop(L, 1);
        lua_pushnil(L);
      }
      *self = 1;
      return;
    }
    p = sep + 1;
  }
}

// Runs under PCall from PushPath, so an error raised by an __index metamethod is caught there.
// Returning 1 hands back the value alone, even when a colon path left its holder below it.
int ResolvePathFunction(lua_State* L) {
  std::size_t len = 0;
  const char* path = lua_tolstring(L, 1, &len);
  int self = 0;
  PushPathValue(L, path, len, &self);
  return 1;
}

}  // namespace

// [path, args...] -> calls the function at path with args (and self for "a:b").
int CallPathFunction(lua_State* L) {
  std::size_t len = 0;
  const char* path = lua_tolstring(L, 1, &len);
  // Counted before the lookup pushes anything more.
  const int nargs = lua_gettop(L) - 1;
  int self = 0;
  PushPathValue(L, path, len, &self);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    if (luaL_getmetafield(L, -1, "__call") == LUA_TNIL)
      return luaL_error(L, "attempt to call a %s value (%s)", luaL_typename(L, -1), path);
    lua_pop(L, 1);
  }
  // With path "a:b" and arguments x, y the stack is [path, x, y, a, f]. The replace makes it [f,
  // x, y, a], the insert [f, a, x, y], and the call then takes three arguments.
  lua_replace(L, 1);
  if (self) lua_insert(L, 2);
  lua_call(L, nargs + self, LUA_MULTRET);
  return lua_gettop(L);
}

// ---- libraries ------------------------------------------------------------------

namespace {

// Reached by an error outside any protected call, for instance while the constructor opens the
// libraries.
[[noreturn]] int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::fprintf(stderr, "[Error] Lua panic: %s\n", msg ? msg : "(no message)");
  std::abort();
}

// Lua may deliver a warning in pieces, with tocont set on all but the last, so the text is
// gathered until it is complete. Only a one-piece message starting with @ is a control message.
// Exceptions stop here because they must not unwind through Lua's frames.
void Warn(void* ud, const char* msg, int tocont) {
  auto* s = static_cast<StateImpl*>(ud);
  try {
    if (!tocont && s->warning.empty() && msg[0] == '@') {
      if (std::strcmp(msg, "@on") == 0) s->warningsOn = true;
      else if (std::strcmp(msg, "@off") == 0) s->warningsOn = false;
      return;
    }
    s->warning += msg;
    if (!tocont) {
      if (s->warningsOn) Log::Warning("Lua warning: " + s->warning);
      s->warning.clear();
    }
  } catch (...) {
  }
}

void LogPrinted(const char* s, std::size_t len) noexcept {
  try {
    Log::Info(std::string_view(s, len));
  } catch (...) {
  }
}

int Print(lua_State* L) {
  const int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    // Honours __tostring and may therefore raise; the frame holds only C data, so no destructor is
    // skipped.
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  std::size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  LogPrinted(s, len);
  return 0;
}

// load() with the mode forced to text. upvalue 1: the base library's load.
int TextOnlyLoad(lua_State* L) {
  // The base load tells a missing env from a nil one by the argument count, so padding stops at
  // the mode slot, which is then overwritten whatever the script passed.
  if (lua_gettop(L) < 3) lua_settop(L, 3);  // keeps env absent when it was absent
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Returns the number of values pushed for require, or -1 with the reason in err. The caller raises
// only after this has returned, when the strings and the copied loader are already destroyed.
int RunLoaders(lua_State* L, ErrorText& err) noexcept {
  try {
    std::size_t len = 0;
    const char* m = lua_tolstring(L, 1, &len);
    std::string module = m ? std::string(m, len) : std::string();
    StateImpl& s = *ImplOf(L);
    for (std::size_t i = 0; i < s.loaders.size(); ++i) {
      State::Loader loader = s.loaders[i];  // a loader may add loaders
      std::string chunk;
      std::optional<std::string> text = loader(module, &chunk);
      if (!text) continue;
      if (chunk.empty()) chunk = module;
      if (LoadText(L, *text, chunk) != LUA_OK) {
        const char* why = lua_tostring(L, -1);
        err.Set("error loading module '" + module + "' from '" + chunk + "':\n\t" + (why ? why : "?"));
        return -1;
      }
      // require passes this second value on to the chunk as its extra argument.
      lua_pushlstring(L, chunk.data(), chunk.size());
      return 2;
    }
    // A string result tells require that this searcher found nothing, and becomes part of its
    // "module not found" message.
    std::string line = s.notFoundText ? s.notFoundText(module) : "no script '" + module + "' in the host's loaders";
    lua_pushlstring(L, line.data(), line.size());
    return 1;
  } catch (const std::exception& e) {
    err.Set(std::string("require: ") + e.what());
  } catch (...) {
    err.Set("require: unknown C++ exception");
  }
  return -1;
}

// package.searchers entry for the host's loaders.
int Searcher(lua_State* L) {
  ErrorText err;
  const int n = RunLoaders(L, err);
  if (n < 0) RaiseText(L, err);
  return n;
}

void SetField(lua_State* L, int table, const char* name) { lua_setfield(L, table, name); }

// A new table with the named fields of the table at src.
void CopyFields(lua_State* L, int src, std::initializer_list<const char*> names) {
  // Made absolute because the new table would shift a relative index such as -1.
  src = lua_absindex(L, src);
  lua_createtable(L, 0, static_cast<int>(names.size()));
  for (const char* n : names) {
    lua_getfield(L, src, n);
    lua_setfield(L, -2, n);
  }
}

void OpenLibraries(lua_State* L) {
  luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L, LUA_LOADLIBNAME, luaopen_package, 1);
  luaL_requiref(L, LUA_COLIBNAME, luaopen_coroutine, 1);
  luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
  luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
  lua_settop(L, 0);

  lua_pushglobaltable(L);
  const int g = lua_gettop(L);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  const int loaded = lua_gettop(L);

  // Nothing reads files or runs programs; only text is loaded.
  lua_pushnil(L);
  SetField(L, g, "dofile");
  lua_pushnil(L);
  SetField(L, g, "loadfile");
  lua_getfield(L, g, "load");
  lua_pushcclosure(L, &TextOnlyLoad, 1);
  SetField(L, g, "load");
  lua_pushcfunction(L, &Print);
  SetField(L, g, "print");

  luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
  // The cut-down table replaces the full one both as a global and in the loaded table; otherwise
  // require("os") would still return the full library. It is duplicated because each SetField pops
  // one value.
  CopyFields(L, -1, {"time", "clock", "date"});
  lua_pushvalue(L, -1);
  SetField(L, g, LUA_OSLIBNAME);
  SetField(L, loaded, LUA_OSLIBNAME);
  lua_pop(L, 1);

  luaL_requiref(L, LUA_DBLIBNAME, luaopen_debug, 0);
  CopyFields(L, -1, {"traceback"});
  lua_pushvalue(L, -1);
  SetField(L, g, LUA_DBLIBNAME);
  SetField(L, loaded, LUA_DBLIBNAME);
  lua_pop(L, 1);

  // require: package.preload, then the host's loaders; no file or C searchers.
  lua_getfield(L, loaded, LUA_LOADLIBNAME);
  const int package = lua_gettop(L);
  lua_pushnil(L);
  SetField(L, package, "loadlib");
  lua_pushnil(L);
  SetField(L, package, "searchpath");
  lua_pushliteral(L, "");
  SetField(L, package, "path");
  lua_pushliteral(L, "");
  SetField(L, package, "cpath");
  // Slot 1 keeps the stock preload searcher and slot 2 asks the host's loaders. The stock file and
  // C searchers are left behind with the old table.
  lua_createtable(L, 2, 0);
  lua_getfield(L, package, "searchers");
  lua_rawgeti(L, -1, 1);
  lua_rawseti(L, -3, 1);
  lua_pop(L, 1);
  lua_pushcfunction(L, &Searcher);
  lua_rawseti(L, -2, 2);
  SetField(L, package, "searchers");
  lua_settop(L, 0);
}

}  // namespace
}  // namespace detail

// ---- State ---------------------------------------------------------------------

namespace detail {
namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledByDefault = false;  // the C heap, so the sanitizer sees every block
#else
constexpr bool kPooledByDefault = true;
#endif
std::atomic<bool> g_pooledHeap{kPooledByDefault};
}  // namespace
bool PooledHeap() { return g_pooledHeap.load(std::memory_order_relaxed); }
}  // namespace detail

// The flag is read once per constructor, so a change affects only states created later.
void State::SetPooledHeap(bool pooled) { detail::g_pooledHeap = pooled; }

State::State() : core_(std::make_shared<detail::Core>()) {
  lua_State* L = nullptr;
  if (detail::PooledHeap()) {
    core_->pool = std::make_unique<detail::SmallPool>();
    L = lua_newstate(&detail::SmallPool::Alloc, core_->pool.get());
  } else {
    L = luaL_newstate();
  }
  // On failure alive stays false, and Close returns at once.
  if (!L) {
    Log::Error("Lua: cannot create a state (out of memory)");
    return;
  }
  auto* impl = new detail::StateImpl();
  impl->core = core_.get();
  impl->owner = this;
  core_->L = L;
  core_->impl = impl;
  // The constructing thread becomes the state's own thread, against which reference releases are
  // checked.
  core_->thread = std::this_thread::get_id();
  *static_cast<detail::StateImpl**>(lua_getextraspace(L)) = impl;
  lua_atpanic(L, &detail::Panic);
  lua_setwarnf(L, &detail::Warn, impl);
  detail::OpenLibraries(L);
  try {
    detail::InstallBindings(L, *impl);
  } catch (const std::exception& e) {
    Log::Error(std::string("Lua: installing the bindings failed: ") + e.what());
  }
  lua_settop(L, 0);
  detail::Registry::Get().openStates++;
  core_->alive = true;
}

State::~State() { Close(); }

// Gives -1 when the state does not use the pool.
std::int64_t State::HeapAllocations() const {
  return core_ && core_->pool ? core_->pool->heapAllocations() : -1;
}

std::shared_ptr<const std::atomic<bool>> State::alive() const {
  // Points at the flag but shares ownership of the whole Core, so the flag stays readable after
  // the State is gone.
  return std::shared_ptr<const std::atomic<bool>>(core_, &core_->alive);
}

// Repeated calls do nothing. The flag drops before lua_close runs, so handles released by
// finalizers leave the registry alone. With depth 1, a Close from inside a script only sets
// closePending, and the Leave that brings depth to 0 does the closing.
void State::Close() {
  if (!core_ || !core_->alive.load()) return;
  core_->alive = false;
  if (core_->impl) core_->impl->owner = nullptr;
  if (core_->depth > 0) core_->closePending = true;
  else core_->CloseNow();
}

State* State::From(lua_State* L) { return L ? detail::ImplOf(L)->owner : nullptr; }

Error State::Closed() const {
  Log::Warning("Lua: call into a closed state ignored");
  return Error{"the Lua state is closed", {}};
}

Error State::Fail(std::string_view context, std::string message) const {
  Log::Error("Lua error in " + std::string(context) + ": " + message);
  return Error{std::move(message), {}};
}

// Expects the message handler at handlerIdx with the function and its arguments above it. On
// success the results lie above the handler, which the caller removes; on failure everything from
// the handler up is gone and error is filled.
bool State::PCall(int nargs, int nresults, int handlerIdx, std::string_view context, Error* error) {
  lua_State* L = core_->L;
  core_->Enter();
  const int status = lua_pcall(L, nargs, nresults, handlerIdx);
  if (status != LUA_OK) {
    *error = detail::ErrorAt(L, -1);
    detail::LogError(context, *error);
    // The stack is cut before Leave, because Leave may close the state and L would then be
    // invalid.
    lua_settop(L, handlerIdx - 1);
    core_->Leave();
    return false;
  }
  // Depth 1 means the Leave below closes the state and the results die with it. In a nested call
  // the state outlives this return, so its results are still handed over.
  if (core_->closePending && core_->depth == 1) {
    // Closed from inside the call: nothing to convert any more.
    lua_settop(L, handlerIdx - 1);
    core_->Leave();
    *error = Error{"the Lua state was closed during the call", {}};
    return false;
  }
  core_->Leave();
  return true;
}

// On failure the stack is back at its old height. On success the handler and the results stay
// above it, and DoString drops them.
bool State::RunChunk(std::string_view text, std::string_view chunkName, const Table* env, int nresults, Error* error) {
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, 4)) {
    *error = Fail(chunkName, "stack overflow");
    return false;
  }
  lua_pushcfunction(L, &detail::MessageHandler);
  std::string name(chunkName);
  if (detail::LoadText(L, text, name) != LUA_OK) {
    *error = detail::ErrorAt(L, -1);
    detail::LogError(chunkName, *error);
    lua_settop(L, top);
    return false;
  }
  if (env) {
    if (!env->handle() || &env->handle()->core() != core_.get()) {
      lua_settop(L, top);
      *error = Fail(chunkName, "the environment is not a table of this state");
      return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, env->handle()->ref());
    // The first upvalue of a loaded chunk is its _ENV. lua_setupvalue pops the value only when
    // that upvalue exists, hence the pop otherwise.
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return PCall(0, nresults, top + 1, chunkName, error);
}

Result<void> State::DoString(std::string_view text, std::string_view chunkName, const Table* env) {
  if (!IsOpen()) return Closed();
  auto keep = core_;
  const int top = Top();
  Error error;
  if (!RunChunk(text, chunkName, env, 0, &error)) return error;
  lua_settop(core_->L, top);
  return {};
}

// Leaves exactly one value on success. A missing step is no failure; it gives nil.
bool State::PushPath(std::string_view path, Error* error) {
  lua_State* L = core_->L;
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, 4)) {
    *error = Fail(path, "stack overflow");
    return false;
  }
  lua_pushcfunction(L, &detail::MessageHandler);
  lua_pushcfunction(L, &detail::ResolvePathFunction);
  lua_pushlstring(L, path.data(), path.size());
  if (!PCall(1, 1, top + 1, path, error)) return false;
  lua_remove(L, top + 1);
  return true;
}

// Loaders are asked in the order they were added, and the first to return text wins. An empty
// loader is ignored.
void State::AddLoader(Loader loader) {
  if (IsOpen() && loader) core_->impl->loaders.push_back(std::move(loader));
}

void State::SetNotFoundText(NotFoundText text) {
  if (IsOpen()) core_->impl->notFoundText = std::move(text);
}

Table State::NewTable() {
  if (!IsOpen()) return Table();
  lua_State* L = core_->L;
  lua_newtable(L);
  Table t(detail::NewRef(L, -1));
  lua_pop(L, 1);
  return t;
}

void State::Tick(int stepKb) {
  if (!IsOpen()) return;
  auto keep = core_;
  // Collection can run finalizers, so it counts as a call: a Close made from one waits until
  // lua_gc has returned.
  core_->Enter();
  lua_gc(core_->L, LUA_GCSTEP, stepKb);
  core_->Leave();
}

void State::FullGC() {
  if (!IsOpen()) return;
  auto keep = core_;
  core_->Enter();
  lua_gc(core_->L, LUA_GCCOLLECT);
  core_->Leave();
}

std::size_t State::MemoryBytes() const {
  if (!IsOpen()) return 0;
  // Lua reports whole kilobytes and the remaining bytes separately: 3 and 200 make 3 * 1024 + 200
  // = 3272.
  return static_cast<std::size_t>(lua_gc(core_->L, LUA_GCCOUNT)) * 1024u +
         static_cast<std::size_t>(lua_gc(core_->L, LUA_GCCOUNTB));
}

}  // namespace engine::lua
