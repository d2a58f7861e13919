#pragma once
// Internals shared by the conversion templates and the binding runtime: the
// per-type class slot, host object boxes, the state core that callbacks keep,
// and the few non-template entry points the templates call.
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>

#include "engine/core/Object.h"
#include "engine/lua/LuaApi.h"

namespace engine::lua {

// A Lua value does not convert to the C++ type asked for. Inside a bound
// call it becomes a Lua error naming the argument.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class MemberKind {
  Method,
  StaticMethod,
  Property,
  StaticProperty,
  Field,
  StaticField,
  Event,
  StaticEvent,
  EnumValue,
  RecordField,
};
const char* MemberKindName(MemberKind kind);

namespace detail {

struct ClassDesc;
struct StateImpl;
class SmallPool;

// Where a host-owned value lives (engine/lua/Refs.h). Resolve finds it again
// and throws when the owner is destroyed or the element is gone.
class Path {
 public:
  virtual ~Path() = default;
  virtual void* Resolve() const = 0;
};
using PathPtr = std::shared_ptr<const Path>;

// The registered description of a C++ type (null until Bind/Record names it).
template <typename T>
struct TypeSlot {
  static inline ClassDesc* desc = nullptr;
};

[[noreturn]] void ThrowNotBound(const std::type_info& type);

template <typename T>
const ClassDesc* ClassOf() {
  const ClassDesc* d = TypeSlot<std::remove_cv_t<T>>::desc;
  if (!d) ThrowNotBound(typeid(T));
  return d;
}

const std::string& LuaName(const ClassDesc* cls);  // "host.engine.GameObject"
bool IsRecord(const ClassDesc* cls);
bool IsLongLived(const ClassDesc* cls);
// Lua-facing name of a type for error text: the bound name when there is one.
std::string BoundName(const std::type_info& type, const ClassDesc* cls);
template <typename T>
std::string BoundName() {
  return BoundName(typeid(T), TypeSlot<std::remove_cv_t<T>>::desc);
}

// What a host object looks like to Lua: a full userdata holding this box.
// Engine objects are held weakly (ref); shared values and Lua-owned copies
// are kept alive by keep; long-lived objects are plain pointers.
struct HostBox {
  static constexpr std::uint32_t kMagic = 0x484f5354;  // "HOST"
  std::uint32_t magic = kMagic;
  const ClassDesc* cls = nullptr;
  void* ptr = nullptr;  // points to a cls instance
  Ref<Object> ref;
  std::shared_ptr<void> keep;
  PathPtr path;       // set: a value inside another host object, found again on every use (ptr unused)
  bool weak = false;  // check ref before every use
  bool Dead() const { return weak && !ref; }
  void* Pointer() const { return path ? path->Resolve() : ptr; }
};

// The box at idx, or null when the value is not a host object.
HostBox* ToBox(lua_State* L, int idx);

// Description of a value for error text: "string", "nil", "host.engine.GameObject",
// "destroyed host.engine.GameObject".
std::string TypeText(lua_State* L, int idx);
[[noreturn]] void ThrowExpected(lua_State* L, int idx, std::string_view expected);

// Pushes a host object (ptr points to a cls instance; obj is the same object
// as engine::Object when it is one). The same object gives the same userdata.
void PushObject(lua_State* L, const ClassDesc* cls, void* ptr, Object* obj, std::shared_ptr<void> keep);

enum class Want { Arg, Self };
// The object at idx as a `want` pointer. Arg: nil and destroyed objects give
// null. Self: both raise (a destroyed one with "... has been destroyed").
void* ToInstance(lua_State* L, int idx, const ClassDesc* want, Want mode);
// Ownership of a shared or Lua-owned value (null for nil or a destroyed object).
std::shared_ptr<void> ToShared(lua_State* L, int idx, const ClassDesc* want, void** typed);
// True for a live or destroyed host object of class want (or derived).
bool IsInstance(lua_State* L, int idx, const ClassDesc* want);

// A reference object (Refs.h) to a value of this C++ type: its address
// (throws when the owner is gone); null for anything else.
const void* RefTarget(lua_State* L, int idx, const std::type_info& type);
bool IsRefOf(lua_State* L, int idx, const std::type_info& type);

void PushRecord(lua_State* L, const ClassDesc* rec, const void* value);
void ReadRecord(lua_State* L, int idx, const ClassDesc* rec, void* value);
// The same with the record's metatable at upvalue `keys` of the running C
// closure and its field names in the upvalues after it, in field order.
void PushRecordAt(lua_State* L, const ClassDesc* rec, const void* value, int keys);
void ReadRecordAt(lua_State* L, int idx, const ClassDesc* rec, void* value, int keys);
void WriteBackRecord(lua_State* L, int idx, const ClassDesc* rec, const void* value);

// Fixed-size error text: lives on the C stack of a C function so nothing
// needs destroying when lua_error longjmps out.
struct ErrorText {
  char text[2048];
  void Set(std::string_view s) noexcept;
};
// Raises the text as a Lua error (with the caller's position). Only call with
// no C++ object alive in the calling frame.
[[noreturn]] void RaiseText(lua_State* L, const ErrorText& err);

// Checks stack room; throws instead of raising.
void EnsureStack(lua_State* L, int slots);

// Shared between a State and everything that can outlive a call into it
// (callbacks, table handles). Only the state's own thread touches L.
struct Core : std::enable_shared_from_this<Core> {
  lua_State* L = nullptr;
  std::atomic<bool> alive{false};
  std::thread::id thread;
  int depth = 0;              // calls into Lua under way
  bool closePending = false;  // Close() came in while a call was running
  StateImpl* impl = nullptr;  // owned; freed with L
  std::unique_ptr<SmallPool> pool;  // the Lua heap (none under the sanitizers); freed after L

  void Enter() { ++depth; }
  void Leave() {
    if (--depth == 0 && closePending) CloseNow();
  }
  void CloseNow();
  ~Core();
};

Core* CoreOf(lua_State* L);
std::shared_ptr<Core> SharedCoreOf(lua_State* L);

// Message handler for lua_pcall: appends the traceback to the error text.
int MessageHandler(lua_State* L);
// Logs a Lua error (text and traceback) from the value at idx.
void LogLuaError(std::string_view context, lua_State* L, int idx);
// Splits "text\nstack traceback:..." into its parts.
void SplitTraceback(std::string_view full, std::string* message, std::string* traceback);

}  // namespace detail
}  // namespace engine::lua
