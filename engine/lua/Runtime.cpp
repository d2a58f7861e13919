// The binding runtime: host object userdata, method dispatch, member access,
// event proxies and the installation of `host` into a state.
//
// Every lua_CFunction here follows one pattern: the C++ work runs in a
// noexcept helper (all C++ objects live and die there), an error leaves its
// text in an ErrorText on the C function's own frame, and only then is the
// Lua error raised, so lua_error's longjmp never skips a destructor.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Log.h"
#include "engine/lua/Refs.h"
#include "engine/lua/Registry.h"
#include "engine/lua/StateImpl.h"

namespace engine::lua::detail {

// ---- errors -----------------------------------------------------------------

void ErrorText::Set(std::string_view s) noexcept {
  // One byte stays free for the terminator and longer text is cut. The copy allocates nothing, so
  // it works even while an out-of-memory exception is being handled.
  std::size_t n = std::min(s.size(), sizeof(text) - 1);
  std::memcpy(text, s.data(), n);
  text[n] = '\0';
}

// luaL_error formats err.text into a Lua string before it unwinds, so the buffer may sit on the
// very frame being left. The call does not return, which is why callers write no else branch after
// it.
void RaiseText(lua_State* L, const ErrorText& err) {
  lua_settop(L, 0);  // room for the message; the arguments are not needed any more
  luaL_error(L, "%s", err.text);
  __builtin_unreachable();
}

// Lua does not grow its stack for pushes made from C, so room is claimed before them. Failure is a
// C++ exception rather than a Lua error, so destructors still run on the way to the catch in the
// noexcept helper.
void EnsureStack(lua_State* L, int slots) {
  if (!lua_checkstack(L, slots)) throw ConversionError("Lua stack overflow");
}

// Tells a host box from any other userdata. The length is compared before magic is read, so a
// smaller foreign userdata is not read past its end. Null means "not a host object", and callers
// rely on that instead of checking the Lua type first.
HostBox* ToBox(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);  // null unless a userdata; light ones have no length
  if (!p || lua_rawlen(L, idx) != sizeof(HostBox)) return nullptr;
  auto* b = static_cast<HostBox*>(p);
  return b->magic == HostBox::kMagic ? b : nullptr;
}

namespace {

// The same test as ToBox, for event proxies: full userdata, exact size, then the magic value. A
// proxy that ProxyGc has finalized fails the last step.
EventProxy* ToProxy(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) != sizeof(EventProxy)) return nullptr;
  auto* p = static_cast<EventProxy*>(lua_touserdata(L, idx));
  return p->magic == EventProxy::kMagic ? p : nullptr;
}

std::string DestroyedText(const ClassDesc* cls) {
  return "this " + cls->luaName + " has been destroyed (test it with IsNull)";
}

// The identity the cache and the event table key on: the life token of an
// engine object, otherwise the address.
const void* IdentityOf(const HostBox* b) {
  // A weak box whose object is gone has no identity left and yields null, so callers should test
  // for a dead box first if they need a usable key.
  if (b->weak) {
    Object* o = b->ref.get();
    return o ? static_cast<const void*>(o->life().get()) : nullptr;
  }
  return b->ptr;
}

}  // namespace

std::string TypeText(lua_State* L, int idx) {
  // Boxes and proxies are tried first because Lua itself would call both "userdata". A box for a
  // destroyed GameObject reads "destroyed host.engine.GameObject", a plain number simply "number".
  if (HostBox* b = ToBox(L, idx)) return (b->Dead() ? "destroyed " : "") + b->cls->luaName;
  if (EventProxy* p = ToProxy(L, idx)) return "event " + p->event->owner->luaName + "." + p->event->name;
  return lua_typename(L, lua_type(L, idx));
}

void ThrowExpected(lua_State* L, int idx, std::string_view expected) {
  throw ConversionError(std::string(expected) + " expected, got " + TypeText(L, idx));
}

void ThrowRange(lua_State* L, int idx, std::string_view type) {
  throw ConversionError("value " + std::to_string(lua_tointegerx(L, idx, nullptr)) + " is out of range for " +
                        std::string(type));
}

// ---- host objects -------------------------------------------------------------

void PushObject(lua_State* L, const ClassDesc* cls, void* ptr, Object* obj, std::shared_ptr<void> keep) {
  // Pushes the one userdata that stands for an object in this state: pick the class Lua should
  // see, look the identity up in the weak cache, then reuse, upgrade or create the box. Exactly
  // one value is left on the stack. Records have no class metatable and are refused by the
  // installed check.
  StateImpl& s = *ImplOf(L);
  auto installed = [&](const ClassDesc* c) {
    return !c->isRecord && c->index < s.classMeta.size() && s.classMeta[c->index] != LUA_NOREF;
  };
  // The lookup is by exact dynamic type. If an object's real class is not registered, it keeps the
  // static class it was pushed as, even when a bound class lies between the two.
  if (obj && cls->hasDerived) {
    // Lua sees the most derived bound class, whatever the static type was.
    const ClassDesc* dyn = Registry::Get().FindClass(typeid(*obj));
    if (dyn && dyn != cls && IsA(dyn, cls) && installed(dyn)) {
      cls = dyn;
      // Has to change together with cls: the box's pointer is read as its class, and the most
      // derived object may start at another address than the base it was reached through.
      ptr = dynamic_cast<void*>(obj);
    }
  }
  if (!installed(cls)) throw ConversionError(cls->luaName + " was bound after this Lua state was created");
  EnsureStack(L, 4);
  // An engine object is keyed by its life token, so pushing it through different base pointers
  // finds the same userdata. Other objects have only their address.
  const void* key = obj ? static_cast<const void*>(obj->life().get()) : ptr;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.cacheRef);
  if (lua_rawgetp(L, -1, key) == LUA_TUSERDATA) {
    if (HostBox* b = ToBox(L, -1)) {
      // A cached box of the same or a more derived class serves as it is. One made earlier for a
      // base class is upgraded in place, so references Lua already holds gain the derived members
      // too. Unrelated classes can share an address, as a struct and its first field do; then
      // neither test holds and a new box takes over the cache entry.
      bool same = IsA(b->cls, cls);
      bool narrower = !same && IsA(cls, b->cls);
      if (same || narrower) {
        if (narrower) {
          b->cls = cls;
          b->ptr = ptr;
          lua_rawgeti(L, LUA_REGISTRYINDEX, s.classMeta[cls->index]);
          lua_setmetatable(L, -2);
        }
        // A box first made from a plain pointer becomes an owner when the same object later
        // arrives with a shared pointer; an owner already present is left alone.
        if (keep && !b->keep) b->keep = std::move(keep);
        lua_remove(L, -2);
        return;
      }
    }
  }
  lua_pop(L, 1);
  void* mem = lua_newuserdatauv(L, sizeof(HostBox), 0);
  // The constructor runs before the metatable is attached, so __gc cannot meet a box that was not
  // constructed.
  auto* b = new (mem) HostBox();
  b->cls = cls;
  b->ptr = ptr;
  if (obj) {
    b->ref = Ref<Object>(obj);
    b->weak = true;
  }
  b->keep = std::move(keep);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.classMeta[cls->index]);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, key);
  lua_remove(L, -2);
}

// Turns a stack value into a pointer typed as want. As an argument, nil and destroyed objects both
// become null; as self, nil is a type error and a destroyed object throws MissingReferenceError. A
// live object of another class throws in both modes.
void* ToInstance(lua_State* L, int idx, const ClassDesc* want, Want mode) {
  HostBox* b = ToBox(L, idx);
  if (!b) {
    if (mode == Want::Arg && lua_isnoneornil(L, idx)) return nullptr;
    ThrowExpected(L, idx, want->luaName);
  }
  if (b->Dead()) {
    if (mode == Want::Self) throw MissingReferenceError(DestroyedText(b->cls));
    return nullptr;
  }
  // Upcast walks the base links and adjusts the address at each step needed; null means want is
  // not among the bases.
  void* p = Upcast(b->cls, b->Pointer(), want);
  if (!p) ThrowExpected(L, idx, want->luaName);
  return p;
}

// Adds ownership to ToInstance. Nil or a destroyed object gives an empty pointer and leaves *typed
// untouched, so the caller must look at the result before using it. *typed is the address as want,
// which can differ from the one inside keep.
std::shared_ptr<void> ToShared(lua_State* L, int idx, const ClassDesc* want, void** typed) {
  void* p = ToInstance(L, idx, want, Want::Arg);
  if (!p) return nullptr;
  HostBox* b = ToBox(L, idx);
  if (!b->keep) throw ConversionError("a shared " + want->luaName + " expected, got an object owned by the engine");
  *typed = p;
  return b->keep;
}

// Looks at the class only, so a destroyed object still counts as an instance. What its absence
// means is left to ToInstance.
bool IsInstance(lua_State* L, int idx, const ClassDesc* want) {
  HostBox* b = ToBox(L, idx);
  return b && IsA(b->cls, want);
}

// The usual cause of a bad self is obj.Method(x) in place of obj:Method(x), which puts x in slot
// 1. The conversion error is therefore rethrown as argument 1 with a hint about the colon.
void* SelfPointer(lua_State* L, const ClassDesc* owner) {
  try {
    return ToInstance(L, 1, owner, Want::Self);
  } catch (const ConversionError& e) {
    throw ArgumentError(1, std::string("self: ") + e.what() + "; call methods with ':'");
  }
}

// ---- records --------------------------------------------------------------------

void PushRecord(lua_State* L, const ClassDesc* rec, const void* value) {
  // Converts a struct to a new table, one entry per field, so later changes to the table do not
  // reach the struct. Four slots cover the table, one field value and the metatable.
  EnsureStack(L, 4);
  lua_createtable(L, 0, static_cast<int>(rec->fields.size()));
  for (const auto& f : rec->fields) {
    f->Push(L, value);
    lua_setfield(L, -2, f->name.c_str());  // a fresh table: no metamethods
  }
  StateImpl& s = *ImplOf(L);
  // recordMeta is sized when the bindings are installed, so a record registered later has an index
  // beyond it and is pushed as a plain table.
  if (rec->index < s.recordMeta.size() && s.recordMeta[rec->index] != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.recordMeta[rec->index]);
    lua_setmetatable(L, -2);
  }
}

// PushRecord for use inside a running __index closure, taking the names from its upvalues. With
// keys 2 and the fields x, y, z, upvalue 2 is the metatable and 3, 4, 5 are the names. It must not
// be called from any other C function, whose upvalues would mean something else.
void PushRecordAt(lua_State* L, const ClassDesc* rec, const void* value, int keys) {
  EnsureStack(L, 4);
  lua_createtable(L, 0, static_cast<int>(rec->fields.size()));
  int name = keys;
  for (const auto& f : rec->fields) {
    lua_pushvalue(L, lua_upvalueindex(++name));
    f->Push(L, value);
    lua_rawset(L, -3);  // a fresh table: no metamethods
  }
  lua_pushvalue(L, lua_upvalueindex(keys));  // nil for a record without methods
  lua_setmetatable(L, -2);
}

void ReadRecord(lua_State* L, int idx, const ClassDesc* rec, void* value) { ReadRecordAt(L, idx, rec, value, 0); }

// By field name; a field that is missing by name is taken by position
// ({1, 2, 3} for x, y, z), and one missing both ways keeps its default.
void ReadRecordAt(lua_State* L, int idx, const ClassDesc* rec, void* value, int keys) {
  // Pushes follow, and they would shift a relative index such as -1.
  idx = lua_absindex(L, idx);
  // A reference to a record of this type is copied whole, without going through a table.
  if (const void* p = RefTarget(L, idx, *rec->type)) {
    rec->copyRecord(value, p);
    return;
  }
  if (lua_type(L, idx) != LUA_TTABLE) ThrowExpected(L, idx, "table (" + rec->luaName + ")");
  EnsureStack(L, 4);
  lua_Integer position = 0;
  for (const auto& f : rec->fields) {
    // position counts every field, including those found by name. For fields x, y, z the table {x
    // = 1, 5, 6} gives x = 1 by name and y = 6 from slot 2; slot 3 is empty, so z keeps its
    // default and the 5 is not used.
    ++position;
    if (keys) lua_pushvalue(L, lua_upvalueindex(keys + static_cast<int>(position)));
    else lua_pushlstring(L, f->name.data(), f->name.size());
    // A raw lookup, because a record table may have a metatable whose __index holds methods; a
    // missing field must read as nil and not as a method of that name.
    if (lua_rawget(L, idx) == LUA_TNIL) {
      lua_pop(L, 1);
      if (lua_rawgeti(L, idx, position) == LUA_TNIL) {
        lua_pop(L, 1);
        continue;
      }
    }
    // Each nesting level puts its own field name in front, so an error deep in a nested record
    // spells out the path from the outside in.
    try {
      f->Read(L, -1, value);
    } catch (const ConversionError& e) {
      throw ConversionError("field '" + f->name + "': " + e.what());
    }
    lua_pop(L, 1);
  }
}

// The counterpart of ReadRecord: stores value into what the script passed, be it a reference or a
// table. A read-only reference throws, and any other kind of value is silently left alone.
void WriteBackRecord(lua_State* L, int idx, const ClassDesc* rec, const void* value) {
  idx = lua_absindex(L, idx);
  if (RefBox* r = ToRefBox(L, idx)) {
    if (r->readOnly) ThrowReadOnly(*r);
    rec->copyRecord(r->path->Resolve(), value);
    return;
  }
  if (lua_type(L, idx) != LUA_TTABLE) return;
  EnsureStack(L, 4);
  for (const auto& f : rec->fields) {
    // Raw writes under the field's name, also when the script gave the values by position; the
    // positional entries stay as they were.
    lua_pushlstring(L, f->name.data(), f->name.size());
    f->Push(L, value);
    lua_rawset(L, idx);
  }
}

void ReadSelfRecord(lua_State* L, const ClassDesc* owner, void* out) {
  // Checked ahead of ReadRecord so that a wrong receiver gets the hint about the colon. Errors
  // from inside a proper table, caught below, do not need it.
  if (lua_type(L, 1) != LUA_TTABLE && !IsRefOf(L, 1, *owner->type))
    throw ArgumentError(1, "self: table (" + owner->luaName + ") expected, got " + TypeText(L, 1) +
                               "; call methods with ':'");
  try {
    ReadRecord(L, 1, owner, out);
  } catch (const ConversionError& e) {
    throw ArgumentError(1, std::string("self: ") + e.what());
  }
}

// ---- method dispatch ---------------------------------------------------------

namespace {

// Describes the call as Lua made it, by types: SetActive(host.engine.GameObject, number). The
// receiver is listed too, since it is argument 1.
std::string CallText(lua_State* L, const Dispatch* d, int top) {
  std::string out = d->name + "(";
  for (int i = 1; i <= top; ++i) {
    if (i > 1) out += ", ";
    out += TypeText(L, i);
  }
  return out + ")";
}

std::string Signatures(const Dispatch* d) {
  std::string out;
  for (const Candidate* c : d->candidates) {
    if (!out.empty()) out += " | ";
    out += c->Signature(d->name);
  }
  return out;
}

// Returns the number of results, or -1 with the reason in err. The first candidate that fits wins,
// so registration order decides between overloads that accept the same values.
int RunDispatch(lua_State* L, const Dispatch* d, ErrorText& err) noexcept {
  // Taken once, before a candidate can push anything, so the error text lists the caller's
  // arguments and no leftovers.
  const int top = lua_gettop(L);
  try {
    for (const Candidate* c : d->candidates)
      if (c->Fits(L, top)) return c->Call(L, top);
    err.Set(d->fullName + ": no overload fits the call " + CallText(L, d, top) + "; candidates: " + Signatures(d));
  } catch (...) {
    DescribeFailure(L, d, top, err);
  }
  return -1;
}

int DispatchThunk(lua_State* L) {
  // The Dispatch is held by a light userdata, so it has to outlive the state; the registry keeps
  // these objects for that reason.
  const auto* d = static_cast<const Dispatch*>(lua_touserdata(L, lua_upvalueindex(1)));
  ErrorText err;
  const int n = RunDispatch(L, d, err);
  if (n < 0) RaiseText(L, err);
  return n;
}

}  // namespace

// Rethrows the current exception to sort it by type, so thunks can share one catch (...) block.
// With no exception in flight the bare throw would end the process.
void DescribeFailure(lua_State* L, const Dispatch* d, int top, ErrorText& err) noexcept {
  try {
    // The outer try covers the handlers themselves: building the message allocates and can throw,
    // and an exception leaving a noexcept function terminates.
    try {
      throw;
    } catch (const ArgumentError& e) {
      err.Set(d->fullName + ": bad argument #" + std::to_string(e.index) + " (" + e.what() + ") in " +
              CallText(L, d, top) + "; expected " + Signatures(d));
    } catch (const ArityError&) {
      err.Set(d->fullName + ": wrong number of arguments in " + CallText(L, d, top) + "; expected " + Signatures(d));
    } catch (const std::exception& e) {
      err.Set(d->fullName + ": " + e.what());
    } catch (...) {
      err.Set(d->fullName + ": unknown C++ exception");
    }
  } catch (...) {
    err.Set("error while describing a failed call");
  }
}

namespace {

// ---- members ----------------------------------------------------------------

// The box's object as the member's owner class.
void* MemberSelf(const HostBox* b, const Member* m) {
  void* p = b->Pointer();
  // The common case, a member declared by the object's own class, skips the walk through the
  // bases.
  return b->cls == m->owner ? p : Upcast(b->cls, p, m->owner);
}

// The upvalue of the slot's record names, 0 when the record has changed since.
int KeysOf(const MemberSlot& slot) {
  // The upvalues were laid out for slot.names fields. If the record has gained a field since, the
  // names would no longer match one to one, and 0 sends the conversion back to lookups by string.
  return slot.keys && slot.record->fields.size() == slot.names ? slot.keys : 0;
}

// The noexcept half of a member read: true means one value was pushed, false that err holds the
// text. The box is checked on each access, since a script can hold it longer than the object
// lives.
bool GetInstanceMember(lua_State* L, const MemberSlot& slot, ErrorText& err) noexcept {
  const Member* m = slot.member;
  try {
    HostBox* b = ToBox(L, 1);
    if (!b) throw ConversionError("not a host object");
    if (b->Dead()) throw MissingReferenceError(DestroyedText(b->cls));
    m->Get(L, Target{MemberSelf(b, m), b, KeysOf(slot)});
    return true;
  } catch (const std::exception& e) {
    err.Set(m->owner->luaName + "." + m->name + ": " + e.what());
  } catch (...) {
    err.Set(m->owner->luaName + "." + m->name + ": unknown C++ exception");
  }
  return false;
}

bool SetInstanceMember(lua_State* L, const MemberSlot& slot, ErrorText& err) noexcept {
  const Member* m = slot.member;
  try {
    HostBox* b = ToBox(L, 1);
    if (!b) throw ConversionError("not a host object");
    if (b->Dead()) throw MissingReferenceError(DestroyedText(b->cls));
    // 3 is the stack index of the assigned value in a __newindex call: object, key, value.
    m->Set(L, Target{MemberSelf(b, m), b, KeysOf(slot)}, 3);
    return true;
  } catch (const std::exception& e) {
    err.Set(m->owner->luaName + "." + m->name + ": " + e.what());
  } catch (...) {
    err.Set(m->owner->luaName + "." + m->name + ": unknown C++ exception");
  }
  return false;
}

bool AccessStaticMember(lua_State* L, const Member* m, bool set, ErrorText& err) noexcept {
  try {
    // An empty Target, with null self and no record keys, is what marks the access as static.
    if (set) m->Set(L, Target{}, 3);
    else m->Get(L, Target{});
    return true;
  } catch (const std::exception& e) {
    err.Set(m->owner->luaName + "." + m->name + ": " + e.what());
  } catch (...) {
    err.Set(m->owner->luaName + "." + m->name + ": unknown C++ exception");
  }
  return false;
}

const char* KeyText(lua_State* L, int idx) {
  // Checks the type first because lua_tostring would turn a number key into a string in place on
  // the stack.
  const char* k = lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : nullptr;
  return k ? k : "?";
}

// __index of host objects. upvalue 1: every instance name, a method's
// function or a member's MemberSlot (a light userdata); then the record
// names of the members (MemberSlot::keys).
int InstanceIndex(lua_State* L) {
  // Methods are returned without looking at the object, so obj:IsNull() works on a destroyed one;
  // other methods check self when they are called.
  lua_settop(L, 2);
  // The key (at the top) is replaced by what it names: a method is the
  // result as it stands, an unknown name gives nil.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return 1;
  const auto* slot = static_cast<const MemberSlot*>(lua_touserdata(L, 2));
  ErrorText err;
  if (!GetInstanceMember(L, *slot, err)) RaiseText(L, err);
  return 1;
}

// __newindex of host objects. upvalue 1: members (MemberSlots); then the
// same record names as __index.
int InstanceNewIndex(lua_State* L) {
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  // Only members are in this table, so assigning to a method name or to an unknown name ends here
  // with an error, whereas reading an unknown name quietly gives nil.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
    HostBox* b = ToBox(L, 1);
    return luaL_error(L, "%s has no member '%s' to set", b ? b->cls->luaName.c_str() : "host object", KeyText(L, 2));
  }
  const auto* slot = static_cast<const MemberSlot*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  ErrorText err;
  if (!SetInstanceMember(L, *slot, err)) RaiseText(L, err);
  return 0;
}

// __index / __newindex of class tables. upvalue 1: static members.
int StaticIndex(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 2);
  // Lua gets here only for keys absent from the class table itself, so methods, static events and
  // helpers added by scripts bypass this function.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return 1;
  const auto* m = static_cast<const Member*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  ErrorText err;
  if (!AccessStaticMember(L, m, false, err)) RaiseText(L, err);
  return 1;
}

int StaticNewIndex(lua_State* L) {
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
    // Scripts may add their own helpers to a class table.
    lua_pop(L, 1);
    // Key and value are again at slots 2 and 3, as rawset needs them. The write must be raw: an
    // ordinary one would call this metamethod again.
    lua_rawset(L, 1);
    return 0;
  }
  const auto* m = static_cast<const Member*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  ErrorText err;
  if (!AccessStaticMember(L, m, true, err)) RaiseText(L, err);
  return 0;
}

int BoxGc(lua_State* L) {
  if (HostBox* b = ToBox(L, 1)) {
    // Lua frees the memory but knows nothing of C++ members, so the destructor is run by hand to
    // release ref and keep.
    b->~HostBox();
    // Anything that still reaches this userdata (another finalizer) sees a foreign value.
    std::memset(static_cast<void*>(b), 0, sizeof(std::uint32_t));
  }
  return 0;
}

// The address a box stands for, null when it is gone.
void* PointerOrNull(const HostBox* b) noexcept {
  try {
    return b->Dead() ? nullptr : b->Pointer();
  } catch (...) {
    return nullptr;
  }
}

int BoxEq(lua_State* L) {
  HostBox* a = ToBox(L, 1);
  HostBox* b = ToBox(L, 2);
  bool eq = false;
  // Boxes with a path are compared by where they point now, and two that lead nowhere are not
  // equal. Otherwise two weak boxes compare their references and any other pair its addresses. Lua
  // calls __eq only for different userdata; the same one is equal without it.
  if (a && b && (a->path || b->path)) eq = PointerOrNull(a) && PointerOrNull(a) == PointerOrNull(b);
  else eq = a && b && (a->weak && b->weak ? a->ref == b->ref : a->ptr == b->ptr);
  lua_pushboolean(L, eq ? 1 : 0);
  return 1;
}

int BoxToString(lua_State* L) {
  HostBox* b = ToBox(L, 1);
  if (!b) {
    lua_pushliteral(L, "host object");
  } else if (b->Dead() || (b->path && !PointerOrNull(b))) {
    lua_pushfstring(L, "%s (destroyed)", b->cls->luaName.c_str());
  } else if (b->path) {
    lua_pushfstring(L, "%s: %p", b->cls->luaName.c_str(), PointerOrNull(b));
  } else if (b->weak) {
    lua_pushfstring(L, "%s: %s", b->cls->luaName.c_str(), b->ref.get()->name().c_str());
  } else {
    lua_pushfstring(L, "%s: %p", b->cls->luaName.c_str(), b->ptr);
  }
  return 1;
}

// ---- events -----------------------------------------------------------------

std::string EventName(const EventProxy* p) { return p->event->owner->luaName + "." + p->event->name; }

// Drops handler lists whose object is gone, but only once the map has grown to the threshold, so
// most additions cost one comparison. With 40 entries left the next sweep waits for 80; with 10
// left, for 64. Entries without a pin, such as those of static events, are kept.
void PruneEvents(StateImpl& s) {
  if (s.events.size() < s.pruneEventsAt) return;
  for (auto it = s.events.begin(); it != s.events.end();) {
    bool gone = false;
    if (it->second.pinned) {
      auto life = it->second.pin.lock();
      // The token can outlive the object when something else still holds it, so its object pointer
      // is checked as well.
      gone = !life || !life->object;
    }
    it = gone ? s.events.erase(it) : std::next(it);
  }
  s.pruneEventsAt = std::max<std::size_t>(64, s.events.size() * 2);
}

// Subscribes the function and notes the pair (function, id) under the object and event, which is
// what lets RemoveHandler find a handler by its function. The id is written only on success.
bool AddHandler(lua_State* L, ErrorText& err, lua_Integer* id) noexcept {
  EventProxy* p = ToProxy(L, 1);
  try {
    if (!p) throw ConversionError("Add is called on an event with ':' (obj.OnDone:Add(fn))");
    if (p->Dead()) throw MissingReferenceError(DestroyedText(p->event->owner));
    if (lua_type(L, 2) != LUA_TFUNCTION) ThrowExpected(L, 2, "function");
    HandlerId h = p->event->Add(L, p->self, 2);
    StateImpl& s = *ImplOf(L);
    // Each read of an event makes a new proxy, so the list hangs on the identity and not on the
    // proxy. The first handler creates the entry.
    EventHandlers& entry = s.events[{p->identity, p->event}];
    if (p->weak && !entry.pinned) {
      // The entry holds the life token weakly, which lets PruneEvents notice the object's end
      // without prolonging it.
      entry.pin = p->ref.get()->life();
      entry.pinned = true;
    }
    entry.byFunction.emplace_back(lua_topointer(L, 2), h);
    // Comes last because the sweep erases map entries, and entry is a reference into the map.
    PruneEvents(s);
    *id = static_cast<lua_Integer>(h);
    return true;
  } catch (const std::exception& e) {
    err.Set((p ? EventName(p) : std::string("event")) + ":Add: " + e.what());
  } catch (...) {
    err.Set("event:Add: unknown C++ exception");
  }
  return false;
}

// Remove(id) or Remove(fn) (the handler last added with that function).
// Removing from a destroyed object's event does nothing.
bool RemoveHandler(lua_State* L, ErrorText& err, bool* removed) noexcept {
  EventProxy* p = ToProxy(L, 1);
  try {
    if (!p) throw ConversionError("Remove is called on an event with ':' (obj.OnDone:Remove(id))");
    *removed = false;
    if (p->Dead()) return true;
    StateImpl& s = *ImplOf(L);
    auto it = s.events.find({p->identity, p->event});
    if (lua_type(L, 2) == LUA_TNUMBER) {
      int ok = 0;
      // ok is 0 for a number without an integer form: 3.0 is accepted as id 3, while 2.5 is
      // rejected.
      lua_Integer id = lua_tointegerx(L, 2, &ok);
      if (!ok || id <= 0) ThrowExpected(L, 2, "handler id");
      *removed = p->event->Remove(p->self, static_cast<HandlerId>(id));
      // The pair goes too; otherwise a later removal by function would pick this id, already
      // removed, instead of an older handler that is still active.
      if (it != s.events.end()) {
        auto& list = it->second.byFunction;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const auto& e) { return e.second == static_cast<HandlerId>(id); }),
                   list.end());
      }
    } else if (lua_type(L, 2) == LUA_TFUNCTION) {
      if (it == s.events.end()) return true;
      auto& list = it->second.byFunction;
      const void* fn = lua_topointer(L, 2);
      // Searched from the back, so a function added twice loses its newest subscription first and
      // a second call removes the other.
      for (auto e = list.rbegin(); e != list.rend(); ++e) {
        if (e->first != fn) continue;
        *removed = p->event->Remove(p->self, e->second);
        // A reverse iterator's base() is one past its element. For the last of three entries,
        // e.base() is the end and next(e).base() is index 2, the entry itself.
        list.erase(std::next(e).base());
        break;
      }
    } else {
      ThrowExpected(L, 2, "handler id or function");
    }
    return true;
  } catch (const std::exception& e) {
    err.Set((p ? EventName(p) : std::string("event")) + ":Remove: " + e.what());
  } catch (...) {
    err.Set("event:Remove: unknown C++ exception");
  }
  return false;
}

// err and id are plain data on this frame, so the jump out of RaiseText skips nothing that needs a
// destructor.
int EventAdd(lua_State* L) {
  ErrorText err;
  lua_Integer id = 0;
  if (!AddHandler(L, err, &id)) RaiseText(L, err);
  lua_pushinteger(L, id);
  return 1;
}

int EventRemove(lua_State* L) {
  ErrorText err;
  bool removed = false;
  if (!RemoveHandler(L, err, &removed)) RaiseText(L, err);
  lua_pushboolean(L, removed ? 1 : 0);
  return 1;
}

int ProxyGc(lua_State* L) {
  if (EventProxy* p = ToProxy(L, 1)) {
    p->~EventProxy();
    std::memset(static_cast<void*>(p), 0, sizeof(std::uint32_t));
  }
  return 0;
}

int ProxyToString(lua_State* L) {
  EventProxy* p = ToProxy(L, 1);
  if (!p) lua_pushliteral(L, "event");
  else lua_pushfstring(L, "event %s.%s", p->event->owner->luaName.c_str(), p->event->name.c_str());
  return 1;
}

// IsNull(x): true for nil and for a destroyed host object.
int IsNullFunction(lua_State* L) {
  bool null = lua_isnoneornil(L, 1);
  // The kinds of userdata are tried in turn, since each has its own test for being gone. A box
  // with a path has to be resolved to know; any other value that is not nil gives false.
  if (HostBox* b = ToBox(L, 1)) null = b->path ? !PointerOrNull(b) : b->Dead();
  else if (EventProxy* p = ToProxy(L, 1)) null = p->Dead();
  else if (ToRefBox(L, 1)) null = !RefAlive(L, 1);
  lua_pushboolean(L, null ? 1 : 0);
  return 1;
}

// ---- installation -------------------------------------------------------------

std::size_t Depth(const std::string& name) { return static_cast<std::size_t>(std::count(name.begin(), name.end(), '.')); }

// Sets host[a][b]...[last] = value at valueIdx, making namespace tables on
// the way. merge: copy into a table already there instead of replacing it.
void PlaceAt(lua_State* L, int host, const std::string& dotted, int valueIdx, bool merge) {
  // Walks the name one segment at a time with the current table on top. For "engine.Camera" the
  // first round finds or makes host.engine, the second stores the value there as Camera. The stack
  // height is restored at the end, so callers need not count what the walk pushed.
  const int top = lua_gettop(L);
  valueIdx = lua_absindex(L, valueIdx);
  lua_pushvalue(L, host);
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = dotted.find('.', start);
    std::string seg = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) {
      lua_pushlstring(L, seg.data(), seg.size());
      if (merge && lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, valueIdx) != 0) {
          // lua_next needs the key left on the stack for its next step, and rawset consumes one,
          // so the key is duplicated and the copy moved under the value. The same three calls
          // recur in the table copies below.
          lua_pushvalue(L, -2);
          lua_insert(L, -2);
          lua_rawset(L, -4);
        }
      } else {
        lua_pop(L, 1);  // the key, or what rawget found
        lua_pushlstring(L, seg.data(), seg.size());
        lua_pushvalue(L, valueIdx);
        lua_rawset(L, -3);
      }
      break;
    }
    lua_pushlstring(L, seg.data(), seg.size());
    // A segment that holds something other than a table is replaced by a new one.
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, seg.data(), seg.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    start = dot + 1;
  }
  lua_settop(L, top);
}

// A method without overloads calls its candidate straight away.
void PushDispatch(lua_State* L, const Dispatch* d) {
  // Either function finds the Dispatch in upvalue 1, so error texts are built the same way with
  // and without overloads.
  lua_CFunction f = d->candidates.size() == 1 ? d->candidates.front()->Thunk() : &DispatchThunk;
  lua_pushlightuserdata(L, const_cast<Dispatch*>(d));
  lua_pushcclosure(L, f, 1);
}

// The metatable of a record with methods (created on first need, so a class
// installed before the record can hold it); LUA_NOREF for one without.
int RecordMeta(lua_State* L, StateImpl& s, const ClassDesc* rec) {
  // Indexes recordMeta by the record, so that vector must have been sized before the first class
  // is installed.
  if (rec->instanceMethods.empty()) return LUA_NOREF;
  int& ref = s.recordMeta[rec->index];
  if (ref == LUA_NOREF) {
    lua_createtable(L, 0, 2);
    lua_pushstring(L, rec->luaName.c_str());
    lua_setfield(L, -2, "__name");
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return ref;
}

// Where each record the members of c hold keeps its metatable and field
// names among the upvalues of c's __index and __newindex (from upvalue 2):
// a record read or assigned then names its fields without a string lookup.
std::vector<std::pair<const ClassDesc*, int>> RecordKeyBlocks(const ClassDesc* c, const std::vector<bool>& chosen) {
  constexpr int kMaxUpvalues = 255;
  std::vector<std::pair<const ClassDesc*, int>> blocks;
  int next = 2;
  for (const Member* m : c->instanceMembers) {
    const ClassDesc* r = m->RecordValue();
    if (!r || r->fields.empty() || r->index >= chosen.size() || !chosen[r->index]) continue;
    // A class with several members of one record type needs its names only once; all those members
    // share the block.
    if (std::any_of(blocks.begin(), blocks.end(), [&](const auto& b) { return b.first == r; })) continue;
    // One slot for the metatable plus one per field. A record x, y, z takes 4, so the first block
    // covers upvalues 2 to 5 and the next begins at 6.
    const int size = 1 + static_cast<int>(r->fields.size());
    // A C closure cannot hold more than 255 upvalues. A record that does not fit is passed over,
    // as a smaller one may still fit, and its members fall back to lookups by string.
    if (next + size - 1 > kMaxUpvalues) continue;
    blocks.emplace_back(r, next);
    next += size;
  }
  return blocks;
}

// Pushes the blocks' values (metatable or nil, then the names); returns how many.
int PushRecordKeys(lua_State* L, StateImpl& s, const std::vector<std::pair<const ClassDesc*, int>>& blocks) {
  int n = 0;
  for (const auto& [r, first] : blocks) {
    lua_checkstack(L, static_cast<int>(r->fields.size()) + 2);
    const int meta = RecordMeta(L, s, r);
    if (meta != LUA_NOREF) lua_rawgeti(L, LUA_REGISTRYINDEX, meta);
    else lua_pushnil(L);
    for (const auto& f : r->fields) lua_pushlstring(L, f->name.data(), f->name.size());
    n += 1 + static_cast<int>(r->fields.size());
  }
  return n;
}

void InstallClass(lua_State* L, StateImpl& s, const ClassDesc* c, int host, const std::vector<bool>& chosen) {
  const int base = lua_gettop(L);
  lua_checkstack(L, 16);

  // Builds what one class needs: a method table, a member table, the metatable of its instances,
  // and the class table scripts see under host. A record gets no instance metatable with
  // accessors, only its methods. The stack is back at base on return.
  lua_createtable(L, 0, static_cast<int>(c->instanceMethods.size()) + 1);
  const int methods = lua_gettop(L);
  if (!c->isRecord) {
    // obj:IsNull() on every host object, unless the class has its own.
    lua_pushcfunction(L, &IsNullFunction);
    lua_setfield(L, methods, "IsNull");
  }
  for (const Dispatch* d : c->instanceMethods) {
    PushDispatch(L, d);
    lua_setfield(L, methods, d->name.c_str());
  }

  const auto blocks = c->isRecord ? std::vector<std::pair<const ClassDesc*, int>>() : RecordKeyBlocks(c, chosen);
  lua_createtable(L, 0, static_cast<int>(c->instanceMembers.size()));
  const int members = lua_gettop(L);
  for (const Member* m : c->instanceMembers) {
    // The address of the slot goes to Lua as a light userdata, so the slot must neither move nor
    // be freed while the closures can run.
    MemberSlot& slot = s.memberSlots.emplace_back();
    slot.member = m;
    if (const ClassDesc* r = m->RecordValue()) {
      // A record without a block leaves keys unset, and KeysOf then reports 0.
      for (const auto& [rec, first] : blocks)
        if (rec == r) {
          slot.record = r;
          slot.keys = first;
          slot.names = r->fields.size();
        }
    }
    lua_pushlightuserdata(L, &slot);
    lua_setfield(L, members, m->name.c_str());
  }

  if (c->isRecord) {
    if (!c->instanceMethods.empty()) {
      // RecordMeta gives the same table that earlier classes may already hold in their upvalues,
      // so filling in __index here also takes effect for them.
      lua_rawgeti(L, LUA_REGISTRYINDEX, RecordMeta(L, s, c));
      lua_pushvalue(L, methods);
      lua_setfield(L, -2, "__index");
      lua_pop(L, 1);
    }
  } else {
    lua_createtable(L, 0, 8);
    if (c->instanceMembers.empty()) {
      lua_pushvalue(L, methods);  // methods only: the VM looks them up without a call
    } else {
      // One lookup per access: members, then the methods over them (a method wins a shared name).
      lua_createtable(L, 0, static_cast<int>(c->instanceMembers.size() + c->instanceMethods.size()) + 1);
      lua_pushnil(L);
      while (lua_next(L, members) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
      }
      lua_pushnil(L);
      while (lua_next(L, methods) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
      }
      // The combined table is upvalue 1 and the record blocks start at 2, matching the numbering
      // in RecordKeyBlocks.
      lua_pushcclosure(L, &InstanceIndex, 1 + PushRecordKeys(L, s, blocks));
    }
    lua_setfield(L, -2, "__index");
    // Gets the members alone, without the methods, so a method cannot be overwritten through an
    // instance.
    lua_pushvalue(L, members);
    lua_pushcclosure(L, &InstanceNewIndex, 1 + PushRecordKeys(L, s, blocks));
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &BoxEq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, &BoxToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, c->luaName.c_str());
    lua_setfield(L, -2, "__name");
    lua_pushboolean(L, 0);  // getmetatable(obj) is false: scripts cannot rewire or finalize host objects
    lua_setfield(L, -2, "__metatable");
    // From here on PushObject accepts the class; while the entry is LUA_NOREF it throws.
    s.classMeta[c->index] = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  // The class table: instance methods (callable as Class.Method(obj, ...)),
  // static methods, static events; static properties through its metatable.
  lua_newtable(L);
  const int cls = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, methods) != 0) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, cls);
  }
  // Stored after the instance methods, so a static method wins a shared name in the class table.
  for (const Dispatch* d : c->staticMethods) {
    PushDispatch(L, d);
    lua_setfield(L, cls, d->name.c_str());
  }
  lua_newtable(L);
  const int statics = lua_gettop(L);
  lua_newtable(L);
  const int names = lua_gettop(L);
  for (const Member* m : c->staticMembers) {
    if (m->kind == MemberKind::StaticEvent) {
      // The proxy of a static event has no object that could die, so one is made now and kept in
      // the class table. This needs proxyMetaRef, which InstallBindings sets beforehand.
      m->Get(L, Target{});
      lua_setfield(L, cls, m->name.c_str());
    } else {
      // Points at the Member itself and not at a MemberSlot, unlike the instance tables;
      // StaticIndex and StaticNewIndex cast accordingly.
      lua_pushlightuserdata(L, const_cast<Member*>(m));
      lua_setfield(L, statics, m->name.c_str());
    }
    lua_pushboolean(L, 1);
    lua_setfield(L, names, m->name.c_str());
  }
  for (const Member* m : c->instanceMembers) {
    lua_pushboolean(L, 1);
    lua_setfield(L, names, m->name.c_str());
  }
  for (const auto& f : c->fields) {
    lua_pushboolean(L, 1);
    lua_setfield(L, names, f->name.c_str());
  }
  lua_createtable(L, 0, 4);
  lua_pushvalue(L, statics);
  lua_pushcclosure(L, &StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, statics);
  lua_pushcclosure(L, &StaticNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, names);
  lua_setfield(L, -2, "__members");
  lua_pushstring(L, c->luaName.c_str());
  lua_setfield(L, -2, "__name");
  lua_setmetatable(L, cls);

  // Replaces whatever holds the name, which is why outer names must be installed before the names
  // nested in them.
  PlaceAt(L, host, c->name, cls, false);
  lua_settop(L, base);
}

}  // namespace

void EventMember::Get(lua_State* L, const Target& t) const {
  EnsureStack(L, 3);
  // Makes a small proxy that remembers event and object. It copies the box's weak reference and
  // its shared owner, so a stored proxy can tell when an engine object has died and keeps a shared
  // one alive.
  void* mem = lua_newuserdatauv(L, sizeof(EventProxy), 0);
  auto* p = new (mem) EventProxy();
  p->event = this;
  p->self = t.self;
  if (t.box) {
    p->ref = t.box->ref;
    p->keep = t.box->keep;
    p->weak = t.box->weak;
    p->identity = IdentityOf(t.box);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ImplOf(L)->proxyMetaRef);
  lua_setmetatable(L, -2);
}

void EventMember::Set(lua_State*, const Target&, int) const {
  throw ConversionError("event '" + name + "' cannot be assigned; use " + name + ":Add(fn) and " + name + ":Remove(id)");
}

void InstallBindings(lua_State* L, StateImpl& s) {
  Registry& reg = Registry::Get();
  // Must precede any use of classes(): the flattened method and member lists that InstallClass
  // reads are built here.
  reg.Finalize();
  const int base = lua_gettop(L);
  lua_checkstack(L, 16);

  // Object cache: identity -> userdata, weak values so it never keeps one alive.
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  s.cacheRef = luaL_ref(L, LUA_REGISTRYINDEX);

  lua_createtable(L, 0, 4);
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, &EventAdd);
  lua_setfield(L, -2, "Add");
  lua_pushcfunction(L, &EventRemove);
  lua_setfield(L, -2, "Remove");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &ProxyGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &ProxyToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushliteral(L, "host.Event");
  lua_setfield(L, -2, "__name");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  s.proxyMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  InstallRefs(L, s);

  lua_newtable(L);
  const int host = lua_gettop(L);
  lua_pushcfunction(L, &IsNullFunction);
  // One function under two names: the copy goes to host.IsNull, the original becomes the global
  // IsNull.
  lua_pushvalue(L, -1);
  lua_setfield(L, host, "IsNull");
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_insert(L, -2);
  lua_setfield(L, -2, "IsNull");
  lua_pushvalue(L, host);
  lua_setfield(L, -2, "host");
  lua_pop(L, 1);

  const auto& classes = reg.classes();
  // LUA_NOREF marks "not installed". The entries are indexed by ClassDesc::index, so both vectors
  // cover each registered class, including those passed over below.
  s.classMeta.assign(classes.size(), LUA_NOREF);
  s.recordMeta.assign(classes.size(), LUA_NOREF);
  std::vector<const ClassDesc*> order;
  for (const auto& c : classes) order.push_back(c.get());
  // Outer names first, so "A" is a class table before "A.B" goes into it.
  std::stable_sort(order.begin(), order.end(),
                   [](const ClassDesc* a, const ClassDesc* b) { return Depth(a->name) < Depth(b->name); });
  // The first type to take a name keeps it.
  std::unordered_set<std::string> placed;
  // Settled for all classes before the first is installed, because RecordKeyBlocks asks whether a
  // record is chosen that may come later in the order.
  std::vector<bool> chosen(classes.size(), false);
  for (const ClassDesc* c : order)
    if (placed.insert(c->name).second && c->index < chosen.size()) chosen[c->index] = true;
  for (const ClassDesc* c : order)
    if (c->index < chosen.size() && chosen[c->index]) InstallClass(L, s, c, host, chosen);
  for (const auto& e : reg.enums()) {
    lua_createtable(L, 0, static_cast<int>(e->values.size()));
    for (const auto& [name, value] : e->values) {
      lua_pushinteger(L, value);
      lua_setfield(L, -2, name.c_str());
    }
    // Enums are placed after the classes and merged, so an enum that shares its name with a class
    // adds its values to the class table and does not replace it.
    PlaceAt(L, host, e->name, -1, true);
    lua_pop(L, 1);
  }
  lua_settop(L, base);
}

}  // namespace engine::lua::detail
