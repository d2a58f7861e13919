/*
 * Maps C++ types to Lua stack operations at compile time. The compiler picks a Convert
 * specialization by type; containers and optionals recurse into the one for their element, and
 * class types without their own fall to the generic template, which asks the class descriptor
 * whether to use a table or a userdata. RefHandle pins a Lua value in the registry, and both
 * MakeCallback and Table are built on it. They check Usable before touching the state and put the
 * stack back to its entry height afterwards. Failed conversions travel as C++ exceptions, which
 * CallFunction and Table catch.
 */
#pragma once
// Conversions between C++ values and Lua values, and the wrapper that turns
// a Lua function into a std::function of a fixed type.
//
// Convert<T> has Push (C++ -> Lua), Get (Lua -> C++, throws ConversionError,
// never raises a Lua error), Is (does the value fit, for overload
// resolution) and Name (for error text). Only non-raising API calls are used
// on the way in (lua_tointegerx, lua_tolstring on strings, raw table access).
// Get takes numeric strings for numbers as Lua's own libraries do; Is wants
// the exact Lua type, so overloads on number and string stay apart.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/Runtime.h"

namespace engine::lua {

// A parameter of this type is not read from Lua: the bound function fills
// it and its value is returned to Lua after the main result.
template <typename T>
struct Out {
  using value_type = T;
  // Value-initialized, so a bound function that does not write it still hands Lua a defined value,
  // such as 0 for an int.
  T value{};
  Out& operator=(const T& v) {
    value = v;
    return *this;
  }
  T& operator*() { return value; }
  T* operator->() { return &value; }
};

// Declared here because the helpers below name it; the definition after the specializations takes
// the class types that none of them claims. Enable is the slot for enable_if conditions, which
// lets one specialization serve a whole family such as the integers.
template <typename T, typename Enable = void>
struct Convert;

namespace detail {

// A registry reference held by C++. Released on the state's thread while the
// state is open; after Close there is nothing to release.
class RefHandle {
 public:
  RefHandle(std::shared_ptr<Core> core, int ref) : core_(std::move(core)), ref_(ref) {}
  ~RefHandle();
  // Not copyable, since a second handle with the same ref would release the registry slot twice.
  // Sharing goes through std::shared_ptr<RefHandle> instead.
  RefHandle(const RefHandle&) = delete;
  RefHandle& operator=(const RefHandle&) = delete;

  Core& core() const { return *core_; }
  const std::shared_ptr<Core>& sharedCore() const { return core_; }
  int ref() const { return ref_; }
  // Open and on the state's thread; logs a call from another thread.
  bool Usable(std::string_view what) const {
    // The closed test comes first, so a callback that outlives its state is dropped without a log
    // line, whichever thread calls it.
    if (!core_->alive.load(std::memory_order_relaxed)) return false;
    if (std::this_thread::get_id() != core_->thread) [[unlikely]] {
      ReportOffThread(what);
      return false;
    }
    return true;
  }
  static void ReportOffThread(std::string_view what);

 private:
  // Shared ownership keeps the Core readable after the state has closed, which is what lets Usable
  // test alive at that point.
  std::shared_ptr<Core> core_;
  int ref_;
};

// References the value at idx.
std::shared_ptr<RefHandle> NewRef(lua_State* L, int idx);
void LogCallbackFailure(std::string_view what);

// Lets a parameter declared as const std::string& select Convert<std::string>; the specializations
// are written for unqualified types.
template <typename T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

// Results handed back after the Lua stack is reset must own their data.
template <typename T>
constexpr bool kOwnsValue = !std::is_same_v<T, std::string_view> && !std::is_same_v<T, const char*>;

// Calls the referenced function in protected mode and converts its result. A closed state, a wrong
// thread, a full stack, a failed push, a Lua error and an unconvertible result all end in a
// default value, so the C++ caller cannot tell them from a genuine default: a callback returning
// int gives 0.
template <typename R, typename... V>
R CallFunction(const RefHandle& h, const V&... args) {
  static_assert(std::is_void_v<R> || (!std::is_reference_v<R> && std::is_default_constructible_v<R>),
                "a Lua callback returns void or a default-constructible value");
  static_assert(kOwnsValue<R>, "a Lua callback cannot return a view into a Lua string");
  if (!h.Usable("Lua callback")) return R();
  Core& core = h.core();
  lua_State* L = core.L;
  const int top = lua_gettop(L);
  // With two arguments this asks for six slots: the handler, the function, the two arguments and
  // two spare. Conversions that nest deeper ask for more themselves.
  if (!lua_checkstack(L, static_cast<int>(sizeof...(V)) + 4)) {
    LogCallbackFailure("Lua callback: stack overflow");
    return R();
  }
  // The handler goes in first, at index top + 1, the position lua_pcall is given below. lua_pcall
  // removes the function and its arguments but not the handler, so the later settop has to clear
  // it.
  lua_pushcfunction(L, &MessageHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, h.ref());
  // The comma fold pushes the arguments left to right. If the second of three throws, the handler,
  // the function and the first argument are still on the stack and settop drops them. Enter has
  // not run yet, so this path owes no Leave.
  try {
    (Convert<V>::Push(L, args), ...);
  } catch (const std::exception& e) {
    lua_settop(L, top);
    LogCallbackFailure(std::string("Lua callback: ") + e.what());
    return R();
  }
  // From here on each return must be preceded by Leave, which runs after the stack has been reset.
  core.Enter();
  // Lua pads or trims to the requested count: a function that returns nothing leaves nil here,
  // which an int result then reports as a failed conversion.
  const int status = lua_pcall(L, static_cast<int>(sizeof...(V)), std::is_void_v<R> ? 0 : 1, top + 1);
  if (status != LUA_OK) {
    LogLuaError("Lua callback", L, -1);
    lua_settop(L, top);
    core.Leave();
    return R();
  }
  if constexpr (std::is_void_v<R>) {
    lua_settop(L, top);
    core.Leave();
  } else {
    // Declared outside the try block, so a failed conversion keeps the default value and the stack
    // reset and Leave below still run.
    R result{};
    try {
      result = Convert<R>::Get(L, -1);
    } catch (const std::exception& e) {
      LogCallbackFailure(std::string("Lua callback result: ") + e.what());
    }
    lua_settop(L, top);
    core.Leave();
    return result;
  }
}

// The std::function that calls the Lua function at idx.
template <typename R, typename... A>
std::function<R(A...)> MakeCallback(lua_State* L, int idx) {
  // std::function needs a copyable closure and RefHandle cannot be copied, so the lambda holds it
  // by shared_ptr. Copies of the callback share one registry reference, which lasts until the last
  // copy is gone.
  std::shared_ptr<RefHandle> h = NewRef(L, idx);
  return [h = std::move(h)](A... args) -> R { return CallFunction<R, Plain<A>...>(*h, args...); };
}

[[noreturn]] void ThrowRange(lua_State* L, int idx, std::string_view type);
void PushTableRef(lua_State* L, const RefHandle& h);

}  // namespace detail

// A Lua table held by C++ (an environment for DoString, a data table).
class Table {
 public:
  // Holds no handle: valid() is false, Set returns false, Get gives nullopt and Length gives 0.
  Table() = default;
  explicit Table(std::shared_ptr<detail::RefHandle> handle) : handle_(std::move(handle)) {}
  // Looks at the handle and the state but not at the calling thread, so on another thread this can
  // be true while Set, Get and Length still refuse.
  bool valid() const { return handle_ && handle_->core().alive.load(); }
  explicit operator bool() const { return valid(); }

  // Raw set and get (no metamethods). False / nullopt when the state is
  // closed or the value does not convert.
  template <typename T>
  bool Set(std::string_view key, const T& value) const;
  template <typename T>
  std::optional<T> Get(std::string_view key) const;
  // The element at an array position (raw) and the raw length; 0 when closed.
  template <typename T>
  std::optional<T> Get(lua_Integer index) const;
  std::size_t Length() const;

  const std::shared_ptr<detail::RefHandle>& handle() const { return handle_; }

 private:
  template <typename T, typename Fetch>
  std::optional<T> GetWith(Fetch fetch) const;
  // Shared, so copies of a Table refer to the same Lua table and a change through one shows in the
  // others.
  std::shared_ptr<detail::RefHandle> handle_;
};

// ---- scalars ----------------------------------------------------------------

template <>
struct Convert<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
  static bool Get(lua_State* L, int idx) {
    // Lua truthiness is not applied: nil, 0 and "true" are refused instead of being read as false
    // or true.
    if (lua_type(L, idx) != LUA_TBOOLEAN) detail::ThrowExpected(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static std::string Name() { return "boolean"; }
};

template <typename T>
struct Convert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static T Get(lua_State* L, int idx) {
    int ok = 0;
    // Takes a float with an exact integer value and a numeric string too: 3, 3.0 and "3" all give
    // 3, while 3.5 clears ok.
    lua_Integer v = lua_tointegerx(L, idx, &ok);
    if (!ok) detail::ThrowExpected(L, idx, "integer");
    // A lua_Integer needs no range test. For narrower or unsigned types the value must fit before
    // the cast: 300 or -1 for std::uint8_t throws here instead of wrapping to 44 or 255.
    if constexpr (!std::is_same_v<T, lua_Integer>) {
      if (!std::in_range<T>(v)) detail::ThrowRange(L, idx, Name());
    }
    return static_cast<T>(v);
  }
  static bool Is(lua_State* L, int idx) {
    // The type test comes first because lua_tointegerx would also take the string "3". After it,
    // 3.0 fits, 3.5 does not, and 300 fits int but not std::uint8_t.
    if (lua_type(L, idx) != LUA_TNUMBER) return false;
    int ok = 0;
    lua_Integer v = lua_tointegerx(L, idx, &ok);
    return ok && std::in_range<T>(v);
  }
  static std::string Name() { return "integer"; }
};

template <typename T>
struct Convert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T Get(lua_State* L, int idx) {
    int ok = 0;
    lua_Number v = lua_tonumberx(L, idx, &ok);
    if (!ok) detail::ThrowExpected(L, idx, "number");
    // A cast to float rounds, so a script that passes 0.1 and gets the float back does not see a
    // value equal to 0.1.
    return static_cast<T>(v);
  }
  // True for Lua's integer and float subtypes alike: 3 fits both an int and a double overload, 3.5
  // just the double one.
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static std::string Name() { return "number"; }
};

// Enums are integers in Lua (their names are a table under the namespace).
template <typename T>
struct Convert<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(static_cast<U>(v))); }
  // The range test is against the underlying type, not the enumerators. With a std::uint8_t base,
  // 200 passes even when no enumerator has that value, and 300 throws.
  static T Get(lua_State* L, int idx) { return static_cast<T>(Convert<U>::Get(L, idx)); }
  static bool Is(lua_State* L, int idx) { return Convert<U>::Is(L, idx); }
  static std::string Name() { return "integer (" + detail::BoundName<T>() + ")"; }
};

template <>
struct Convert<std::nullptr_t> {
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  // Does not look at the slot; it is Is that limits this type to nil or an absent argument.
  static std::nullptr_t Get(lua_State*, int) { return nullptr; }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx); }
  static std::string Name() { return "nil"; }
};

// ---- text and bytes ---------------------------------------------------------

template <>
struct Convert<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Get(lua_State* L, int idx) {
    // Numbers must be stopped here, because lua_tolstring would turn a number into a string in its
    // stack slot and so change the caller's value.
    if (lua_type(L, idx) != LUA_TSTRING) detail::ThrowExpected(L, idx, "string");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    // Built from pointer and length, so zero bytes inside the Lua string are kept.
    return std::string(s, len);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Name() { return "string"; }
};

// Views point into the Lua string: valid for the duration of the call only.
template <>
struct Convert<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string_view Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TSTRING) detail::ThrowExpected(L, idx, "string");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    return std::string_view(s, len);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Name() { return "string"; }
};

template <>
struct Convert<const char*> {
  static void Push(lua_State* L, const char* v) {
    // The text ends at its first zero byte, as no length is known; use std::string or
    // std::string_view for data that may contain one.
    if (v) lua_pushstring(L, v);
    else lua_pushnil(L);
  }
  static const char* Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    if (lua_type(L, idx) != LUA_TSTRING) detail::ThrowExpected(L, idx, "string");
    // The pointer belongs to Lua and holds only while the string is still referenced there, for
    // example from its stack slot.
    return lua_tolstring(L, idx, nullptr);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING || lua_isnoneornil(L, idx); }
  static std::string Name() { return "string"; }
};

// String literals decay to char*.
template <>
struct Convert<char*> : Convert<const char*> {};

// Byte arrays are Lua strings.
template <>
struct Convert<std::vector<std::uint8_t>> {
  static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::vector<std::uint8_t> Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TSTRING) detail::ThrowExpected(L, idx, "string (bytes)");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    const auto* b = reinterpret_cast<const std::uint8_t*>(s);
    return std::vector<std::uint8_t>(b, b + len);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Name() { return "string (bytes)"; }
};

// ---- containers -------------------------------------------------------------

// std::vector<T> <-> array table {v1, v2, ...}.
template <typename T>
struct Convert<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
  static void Push(lua_State* L, const std::vector<T>& v) {
    // A nested vector pushes its own table while this one is still open, so each level reserves
    // its own room; CallFunction counted one slot per argument.
    detail::EnsureStack(L, 3);
    // The size is a preallocation hint and lua_createtable takes an int, hence the clamp. The loop
    // stores the elements whatever the hint was.
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(v.size(), std::numeric_limits<int>::max())), 0);
    lua_Integer i = 0;
    for (const auto& e : v) {
      Convert<T>::Push(L, e);
      // Pre-increment puts the first element at index 1, so {7, 8} becomes t[1] = 7 and t[2] = 8.
      // lua_rawseti pops the value, which leaves the table at -1 for the next round.
      lua_rawseti(L, -2, ++i);
    }
  }
  static std::vector<T> Get(lua_State* L, int idx) {
    // A relative index such as -1 would point at something else as soon as an element is pushed.
    idx = lua_absindex(L, idx);
    // A value that refers to a C++ vector of exactly this type is copied whole, without converting
    // elements. This has to precede the table test, since such a value need not be a Lua table.
    if (const void* p = detail::RefTarget(L, idx, typeid(std::vector<T>))) return *static_cast<const std::vector<T>*>(p);
    if (lua_type(L, idx) != LUA_TTABLE) detail::ThrowExpected(L, idx, Name());
    detail::EnsureStack(L, 3);
    const auto n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      try {
        // A throw leaves the element on the stack; CallFunction and Table::GetWith restore the
        // height when they catch it.
        out.push_back(Convert<T>::Get(L, -1));
      } catch (const ConversionError& e) {
        // Each level adds its own prefix, so a bad value in a nested table reads like "element 2:
        // element 3: ..." and leads to the spot.
        throw ConversionError("element " + std::to_string(i) + ": " + e.what());
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static bool Is(lua_State* L, int idx) {
    // Looks at the outer value alone. Any table fits, so overloads on a vector of int and a vector
    // of string cannot be told apart here; a wrong element shows up in Get.
    return lua_type(L, idx) == LUA_TTABLE || detail::IsRefOf(L, idx, typeid(std::vector<T>));
  }
  static std::string Name() { return "table of " + Convert<T>::Name(); }
};

namespace detail {
// Shared by the std::map and std::unordered_map conversions below, which differ in the container
// type M.
template <typename M>
struct MapConvert {
  using T = typename M::mapped_type;
  static void Push(lua_State* L, const M& m) {
    EnsureStack(L, 4);
    lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(m.size(), std::numeric_limits<int>::max())));
    for (const auto& [k, v] : m) {
      lua_pushlstring(L, k.data(), k.size());
      Convert<T>::Push(L, v);
      // Pops key and value and leaves the new table on top. A value that pushes nil, such as an
      // empty optional, leaves no entry behind.
      lua_rawset(L, -3);
    }
  }
  static M Get(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (const void* p = RefTarget(L, idx, typeid(M))) return *static_cast<const M*>(p);
    if (lua_type(L, idx) != LUA_TTABLE) ThrowExpected(L, idx, Name());
    EnsureStack(L, 4);
    M out;
    // lua_next starts from a nil key. Each step pops the previous key and pushes the next key and
    // its value, so during the body the key is at -2 and the value at -1.
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      // Must come before lua_tolstring, which would turn a number key into a string in place and
      // confuse the next lua_next. An array such as {10, 20} therefore fails at key 1.
      if (lua_type(L, -2) != LUA_TSTRING) throw ConversionError("key of type " + TypeText(L, -2) + ": string keys expected");
      std::size_t len = 0;
      const char* k = lua_tolstring(L, -2, &len);
      std::string key(k, len);
      try {
        out.emplace(key, Convert<T>::Get(L, -1));
      } catch (const ConversionError& e) {
        throw ConversionError("field '" + key + "': " + e.what());
      }
      // Drops the value alone; the key stays as the starting point for the next lua_next.
      lua_pop(L, 1);
    }
    return out;
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE || IsRefOf(L, idx, typeid(M)); }
  static std::string Name() { return "table of string to " + Convert<T>::Name(); }
};
}  // namespace detail

template <typename T>
struct Convert<std::map<std::string, T>> : detail::MapConvert<std::map<std::string, T>> {};
template <typename T>
struct Convert<std::unordered_map<std::string, T>> : detail::MapConvert<std::unordered_map<std::string, T>> {};

// nil <-> nullopt. A trailing optional parameter may be left out.
template <typename T>
struct Convert<std::optional<T>> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) Convert<T>::Push(L, *v);
    else lua_pushnil(L);
  }
  static std::optional<T> Get(lua_State* L, int idx) {
    // Tested before T's own Get, so for an optional pointer nil gives nullopt and not an optional
    // holding nullptr.
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return Convert<T>::Get(L, idx);
  }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Convert<T>::Is(L, idx); }
  static std::string Name() { return Convert<T>::Name() + " or nil"; }
};

template <>
struct Convert<Table> {
  static void Push(lua_State* L, const Table& t) {
    // A Table without a handle goes out as nil, yet Get refuses nil; a parameter that may be left
    // out needs std::optional<Table>.
    if (!t.handle()) lua_pushnil(L);
    else detail::PushTableRef(L, *t.handle());
  }
  static Table Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) detail::ThrowExpected(L, idx, "table");
    // References the script's own table and copies nothing, so writes through the Table are
    // visible to the script.
    return Table(detail::NewRef(L, idx));
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::string Name() { return "table"; }
};

// A Lua function (or nil, giving an empty function) as a fixed C++ type.
template <typename R, typename... A>
struct Convert<std::function<R(A...)>> {
  static void Push(lua_State*, const std::function<R(A...)>&) {
    throw ConversionError("a C++ function value cannot be passed to Lua; bind it as a method");
  }
  static std::function<R(A...)> Get(lua_State* L, int idx) {
    // The result is an empty std::function, which throws std::bad_function_call when called, so
    // the receiver has to test it first.
    if (lua_isnoneornil(L, idx)) return {};
    if (lua_type(L, idx) != LUA_TFUNCTION) detail::ThrowExpected(L, idx, "function");
    return detail::MakeCallback<R, A...>(L, idx);
  }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
  static std::string Name() { return "function"; }
};

// ---- host objects -----------------------------------------------------------

// T* of a bound class. Engine objects (engine::Object) are held weakly;
// other classes pass as plain pointers only when bound LongLived().
template <typename T>
struct Convert<T*, std::enable_if_t<std::is_class_v<T>>> {
  using U = std::remove_cv_t<T>;
  static void Push(lua_State* L, T* p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    // PushObject takes a void pointer, so const is dropped here. U also makes T* and const T*
    // share one class descriptor.
    U* q = const_cast<U*>(p);
    const detail::ClassDesc* cls = detail::ClassOf<U>();
    if constexpr (std::is_base_of_v<Object, U>) {
      // An object that is no longer alive reaches Lua as nil, the same as a null pointer.
      if (!q->IsAlive()) {
        lua_pushnil(L);
        return;
      }
      // Both addresses are passed because the Object base need not sit at the start of U. The
      // empty last argument means that Lua shares no ownership.
      detail::PushObject(L, cls, static_cast<void*>(q), static_cast<Object*>(q), nullptr);
    } else {
      // Without an Object base or a shared_ptr nothing here tracks the lifetime, so a plain
      // pointer is refused unless the class was bound for it.
      if (!detail::IsLongLived(cls))
        throw ConversionError(detail::LuaName(cls) +
                              " is not an engine::Object: pass it as std::shared_ptr, by value, or bind it LongLived()");
      detail::PushObject(L, cls, static_cast<void*>(q), nullptr, nullptr);
    }
  }
  static T* Get(lua_State* L, int idx) {
    // The cast back from void* needs the address of the U part, which is why the descriptor of U
    // is passed along. The result can be null, and the by-value Get below tests for that.
    return static_cast<T*>(detail::ToInstance(L, idx, detail::ClassOf<U>(), detail::Want::Arg));
  }
  static bool Is(lua_State* L, int idx) {
    return lua_isnoneornil(L, idx) || detail::IsInstance(L, idx, detail::ClassOf<U>());
  }
  static std::string Name() { return detail::BoundName<U>(); }
};

template <typename T>
struct Convert<Ref<T>> {
  // Goes through the raw pointer conversion, so null and dead objects become nil here too.
  static void Push(lua_State* L, const Ref<T>& r) { Convert<T*>::Push(L, r.get()); }
  static Ref<T> Get(lua_State* L, int idx) { return Ref<T>(Convert<T*>::Get(L, idx)); }
  static bool Is(lua_State* L, int idx) { return Convert<T*>::Is(L, idx); }
  static std::string Name() { return Convert<T*>::Name(); }
};

// Shared values (assets): the userdata keeps the shared_ptr.
template <typename T>
struct Convert<std::shared_ptr<T>> {
  using U = std::remove_cv_t<T>;
  static void Push(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    U* q = const_cast<U*>(p.get());
    const detail::ClassDesc* cls = detail::ClassOf<U>();
    // Shares the control block with p, so the original deleter still runs even though the type is
    // now void.
    std::shared_ptr<void> keep = std::const_pointer_cast<U>(p);
    if constexpr (std::is_base_of_v<Object, U>) {
      // The shared_ptr keeps the memory but does not decide whether the engine object is alive, so
      // a dead one still goes out as nil.
      if (!q->IsAlive()) {
        lua_pushnil(L);
        return;
      }
      detail::PushObject(L, cls, static_cast<void*>(q), static_cast<Object*>(q), std::move(keep));
    } else {
      // No LongLived() test is needed as in the T* case, because keep holds the value.
      detail::PushObject(L, cls, static_cast<void*>(q), nullptr, std::move(keep));
    }
  }
  static std::shared_ptr<T> Get(lua_State* L, int idx) {
    void* typed = nullptr;
    std::shared_ptr<void> keep = detail::ToShared(L, idx, detail::ClassOf<U>(), &typed);
    if (!keep) return nullptr;
    // The aliasing constructor shares ownership with keep but points at typed, which may be a
    // different address, for example a base class part of the owned object.
    return std::shared_ptr<T>(keep, static_cast<T*>(typed));
  }
  static bool Is(lua_State* L, int idx) {
    return lua_isnoneornil(L, idx) || detail::IsInstance(L, idx, detail::ClassOf<U>());
  }
  static std::string Name() { return detail::BoundName<U>(); }
};

// Any other class type: a record (a table by field name), a host object
// passed by reference (engine objects), or a value class copied into a
// Lua-owned userdata.
template <typename T, typename Enable>
struct Convert {
  static_assert(std::is_class_v<T>, "this type has no Lua conversion");
  static constexpr bool kGeneric = true;  // records go through here (no conversion of their own)

  static void Push(lua_State* L, const T& v) {
    const detail::ClassDesc* cls = detail::ClassOf<T>();
    // Being a record is a run-time fact from the descriptor, while the other branches are chosen
    // at compile time. The record test must come first, or a copyable record would become a
    // userdata.
    if (detail::IsRecord(cls)) {
      detail::PushRecord(L, cls, &v);
    } else if constexpr (std::is_base_of_v<Object, T>) {
      Convert<T*>::Push(L, const_cast<T*>(&v));
    } else if constexpr (std::is_copy_constructible_v<T>) {
      // Lua gets its own copy, so changes made by the script do not reach v.
      auto copy = std::make_shared<T>(v);
      // Read before the call: argument evaluation order is unspecified, and copy.get() inside it
      // could run after copy was moved from.
      T* raw = copy.get();
      detail::PushObject(L, cls, raw, nullptr, std::move(copy));
    } else {
      // A class that cannot be copied falls back to the pointer rule, so it throws unless bound
      // LongLived().
      Convert<T*>::Push(L, const_cast<T*>(&v));
    }
  }
  static T Get(lua_State* L, int idx) {
    static_assert(std::is_copy_constructible_v<T>, "pass this class by pointer or reference");
    const detail::ClassDesc* cls = detail::ClassOf<T>();
    if (detail::IsRecord(cls)) {
      static_assert(std::is_default_constructible_v<T>, "a record needs a default constructor");
      // Starts from the default values, and ReadRecord then works on this object through its
      // address.
      T v{};
      detail::ReadRecord(L, idx, cls, &v);
      return v;
    }
    T* p = static_cast<T*>(detail::ToInstance(L, idx, cls, detail::Want::Arg));
    // A pointer parameter can be null but a value cannot, so a null instance is an error here.
    if (!p) detail::ThrowExpected(L, idx, detail::LuaName(cls));
    return *p;
  }
  static bool Is(lua_State* L, int idx) {
    const detail::ClassDesc* cls = detail::ClassOf<T>();
    // Any table counts as a possible record, whatever its fields; two overloads taking different
    // records both fit {x = 1}.
    if (detail::IsRecord(cls)) return lua_type(L, idx) == LUA_TTABLE || detail::IsRefOf(L, idx, typeid(T));
    return detail::IsInstance(L, idx, cls);
  }
  static std::string Name() { return detail::BoundName<T>(); }
};

// Convenience for hand-written code.
template <typename T>
void Push(lua_State* L, const T& value) {
  // Decay is needed for arrays: Push(L, "hi") deduces char[3], which becomes char* and finds its
  // conversion.
  Convert<std::decay_t<T>>::Push(L, value);
}
template <typename T>
T Get(lua_State* L, int idx) {
  // Unlike Table::Get, this lets ConversionError through to the caller.
  return Convert<T>::Get(L, idx);
}

// ---- Table members ----------------------------------------------------------

template <typename T>
bool Table::Set(std::string_view key, const T& value) const {
  if (!handle_ || !handle_->Usable("Lua table")) return false;
  lua_State* L = handle_->core().L;
  const int top = lua_gettop(L);
  // Room for the table, the key and the value, with one slot to spare.
  if (!lua_checkstack(L, 4)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, handle_->ref());
  lua_pushlstring(L, key.data(), key.size());
  try {
    // Passing nullptr pushes nil, so the raw set below removes the key.
    Convert<std::decay_t<T>>::Push(L, value);
  } catch (const std::exception& e) {
    lua_settop(L, top);
    Log::Error(std::string("Lua table: ") + e.what());
    return false;
  }
  lua_rawset(L, -3);
  lua_settop(L, top);
  return true;
}

// The common part of both Get overloads: fetch gets the table on top and must leave the wanted
// value there. The stack is reset after conversion, which is why T must own its data.
template <typename T, typename Fetch>
std::optional<T> Table::GetWith(Fetch fetch) const {
  static_assert(detail::kOwnsValue<T>, "a view into a Lua string would outlive the call");
  if (!handle_ || !handle_->Usable("Lua table")) return std::nullopt;
  lua_State* L = handle_->core().L;
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, 4)) return std::nullopt;
  lua_rawgeti(L, LUA_REGISTRYINDEX, handle_->ref());
  fetch(L);  // pushes the value of the table at -1
  std::optional<T> out;
  try {
    out = Convert<T>::Get(L, -1);
  } catch (const std::exception&) {
    // Nothing is logged, unlike in Set: a missing key and a value of the wrong type both give
    // nullopt for a type such as int.
    out.reset();
  }
  lua_settop(L, top);
  return out;
}

template <typename T>
std::optional<T> Table::Get(std::string_view key) const {
  // Capturing the view is enough, because GetWith runs the lambda before it returns.
  return GetWith<T>([key](lua_State* L) {
    lua_pushlstring(L, key.data(), key.size());
    // Replaces the key with its value, so the result ends up at -1 where GetWith reads it.
    lua_rawget(L, -2);
  });
}

template <typename T>
std::optional<T> Table::Get(lua_Integer index) const {
  // The index is Lua's, so the first element is 1; asking for 0 reads an ordinary key that arrays
  // leave empty.
  return GetWith<T>([index](lua_State* L) { lua_rawgeti(L, -1, index); });
}

inline std::size_t Table::Length() const {
  if (!handle_ || !handle_->Usable("Lua table")) return 0;
  lua_State* L = handle_->core().L;
  if (!lua_checkstack(L, 2)) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, handle_->ref());
  // Counts array positions and ignores both string keys and __len: {10, 20, x = 1} gives 2.
  const std::size_t n = lua_rawlen(L, -1);
  lua_pop(L, 1);
  return n;
}

}  // namespace engine::lua
