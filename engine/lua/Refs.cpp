// The runtime of reference objects (Refs.h): their metatable, the owner and
// record paths, and the Lua functions behind index, length, iteration and
// the collection methods. Each lua_CFunction does its C++ work in a noexcept
// helper and raises only after it returns, as in Runtime.cpp.
#include "engine/lua/Refs.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/lua/Registry.h"
#include "engine/lua/StateImpl.h"

namespace engine::lua::detail {

// ToRefBox compares a userdata's size before it reads the magic, so a new member that makes two of
// these structs equal in size has to stop the build.
static_assert(sizeof(RefBox) != sizeof(HostBox) && sizeof(RefBox) != sizeof(EventProxy),
              "the userdata kinds are told apart by their size");

namespace {

// Leads to an object held by a HostBox. It copies what it needs from the box, so the path still
// works after Lua has collected the box, and it checks the owner again at every Resolve.
class OwnerPathImpl final : public Path {
 public:
  OwnerPathImpl(const HostBox* b, const ClassDesc* want)
      : cls_(b->cls), ptr_(b->ptr), ref_(b->ref), keep_(b->keep), inner_(b->path), weak_(b->weak), want_(want) {}
  void* Resolve() const override {
    void* p = nullptr;
    if (inner_) {
      // An owner that was itself reached through a path is resolved first, so a loss further up
      // the chain throws from there.
      p = inner_->Resolve();
    } else {
      if (weak_ && !ref_)
        throw MissingReferenceError("the owner of this value, a " + cls_->luaName +
                                    ", has been destroyed (test it with IsNull)");
      p = ptr_;
    }
    // ptr_ is an address of type cls_, while the caller works with want_; a base class can sit at
    // another address within the object.
    return Upcast(cls_, p, want_);
  }

 private:
  const ClassDesc* cls_;
  void* ptr_;
  Ref<Object> ref_;
  std::shared_ptr<void> keep_;  // a shared or Lua-owned owner stays alive while referenced
  PathPtr inner_;
  bool weak_;
  const ClassDesc* want_;
};

// Like OwnerPathImpl, but starts from an Object pointer. The Ref only tells whether the object
// still lives; the typed address is kept apart because it is what gets returned.
class ObjectPathImpl final : public Path {
 public:
  ObjectPathImpl(Object* obj, void* typed) : ref_(obj), typed_(typed) {}
  void* Resolve() const override {
    if (!ref_) throw MissingReferenceError("the owner of this value has been destroyed (test it with IsNull)");
    return typed_;
  }

 private:
  Ref<Object> ref_;
  void* typed_;
};

// Adds one field to a parent path. The address is worked out afresh on each call, so a parent that
// moved or died is noticed instead of a stale pointer being used. Nested records chain these,
// outermost first.
class FieldPath final : public Path {
 public:
  FieldPath(PathPtr parent, const RecordField* f) : parent_(std::move(parent)), f_(f) {}
  void* Resolve() const override { return f_->Address(parent_->Resolve()); }

 private:
  PathPtr parent_;
  const RecordField* f_;
};

struct RecordOps final : RefOps {
  explicit RecordOps(const ClassDesc* rec) {
    kind = RefKind::Record;
    type = rec->type;
    record = rec;
  }
  // Finds a field by exact name, or returns null. The type test comes first because lua_tolstring
  // would turn a number key into a string in place.
  const RecordField* Field(lua_State* L, int key) const {
    if (lua_type(L, key) != LUA_TSTRING) return nullptr;
    std::size_t n = 0;
    const char* k = lua_tolstring(L, key, &n);
    for (const auto& f : record->fields)
      if (f->name.size() == n && std::memcmp(f->name.data(), k, n) == 0) return f.get();
    return nullptr;
  }
  std::string Name() const override { return record->luaName; }
  void Index(lua_State* L, const RefBox& r, int key) const override {
    const RecordField* f = Field(L, key);
    // Nil here is not final: RefIndex goes on to look for a method of that name.
    if (!f) return lua_pushnil(L);
    // The child inherits both flags, so a field inside a copy or a read-only record refuses writes
    // too.
    f->PushAt(L, std::make_shared<FieldPath>(r.path, f), r.readOnly, r.isCopy);
  }
  void NewIndex(lua_State* L, const RefBox& r, int key, int value) const override {
    const RecordField* f = Field(L, key);
    if (!f)
      throw ConversionError(record->luaName + " has no field '" +
                            (lua_type(L, key) == LUA_TSTRING ? lua_tostring(L, key) : TypeText(L, key)) + "'");
    // The unknown-field error comes before this check, so a misspelt name is reported as such even
    // on a read-only record.
    if (r.readOnly) ThrowReadOnly(r);
    try {
      f->Read(L, value, r.path->Resolve());
    } catch (const ConversionError& e) {
      throw ConversionError("field '" + f->name + "': " + e.what());
    }
  }
  std::size_t Length(const RefBox&) const override { return 0; }
  // Keeps no state between steps: it finds the place of the last key and moves one on. With fields
  // x, y and z, nil gives x, "x" gives y, and "z" ends the walk. An unknown key matches nothing,
  // runs to the end and stops too.
  bool Next(lua_State* L, const RefBox& r, int key) const override {
    std::size_t i = 0;
    if (!lua_isnil(L, key)) {
      const RecordField* f = Field(L, key);
      while (i < record->fields.size() && record->fields[i].get() != f) ++i;
      ++i;
    }
    if (i >= record->fields.size()) return false;
    const RecordField* f = record->fields[i].get();
    lua_pushlstring(L, f->name.data(), f->name.size());
    f->PushAt(L, std::make_shared<FieldPath>(r.path, f), r.readOnly, r.isCopy);
    return true;
  }
  int Call(lua_State*, const RefBox&, int) const override { throw ConversionError("not a method of a record"); }
  // Resolves now and pushes the record's present contents, so a dead owner throws here.
  void PushCopy(lua_State* L, const RefBox& r) const override { PushRecord(L, record, r.path->Resolve()); }
};

std::string RefName(const RefBox& r) { return "host " + r.ops->Name(); }

// upvalue 1..3: the methods of lists, queues and dictionaries.
int MethodsUpvalue(RefKind k) {
  switch (k) {
    case RefKind::List: return 1;
    case RefKind::Queue: return 2;
    case RefKind::Map: return 3;
    case RefKind::Record: break;
  }
  return 0;
}

// Runs f; a failure leaves "host <what><sep><name>: <reason>" in err.
template <typename F>
bool Guard(const RefBox& r, const char* sep, const char* name, ErrorText& err, F&& f) noexcept {
  // The outer try is for the message itself: building the string can throw, and an exception
  // leaving this noexcept function would end the process.
  try {
    try {
      f();
      return true;
    } catch (const std::exception& e) {
      err.Set(RefName(r) + sep + name + ": " + e.what());
    } catch (...) {
      err.Set(RefName(r) + sep + name + ": unknown C++ exception");
    }
  } catch (...) {
    err.Set("host reference: error while describing a failure");
  }
  return false;
}

// Raises a Lua error for a wrong first argument, which does not return. The callers therefore run
// it before they set up their other C++ locals.
RefBox& Self(lua_State* L) {
  RefBox* r = ToRefBox(L, 1);
  if (!r) luaL_error(L, "a host collection expected (call its methods with ':')");
  return *r;
}

// Looks a key up in this order: collection methods, Count, the host's own index, then the methods
// of a record. In a dictionary, a string key such as "Add" or "Count" thus yields the method or
// the size, not the entry; TryGetValue is the method to use for such keys.
int RefIndex(lua_State* L) {
  lua_settop(L, 2);
  RefBox& r = Self(L);
  if (lua_type(L, 2) == LUA_TSTRING) {
    if (int up = MethodsUpvalue(r.ops->kind)) {
      lua_pushvalue(L, 2);
      if (lua_rawget(L, lua_upvalueindex(up)) != LUA_TNIL) return 1;
      lua_pop(L, 1);
      if (std::strcmp(lua_tostring(L, 2), "Count") == 0) {
        ErrorText err;
        std::size_t n = 0;
        if (!Guard(r, ".", "Count", err, [&] { n = r.ops->Length(r); })) RaiseText(L, err);
        lua_pushinteger(L, static_cast<lua_Integer>(n));
        return 1;
      }
    }
  }
  ErrorText err;
  if (!Guard(r, "", "", err, [&] { r.ops->Index(L, r, 2); })) RaiseText(L, err);
  if (r.ops->kind == RefKind::Record && lua_isnil(L, -1)) {
    // A record's methods (v:Normalize()) work on the host's own record too.
    lua_pop(L, 1);
    StateImpl& s = *ImplOf(L);
    const ClassDesc* rec = r.ops->record;
    // Without a metatable for this record class in the state, the answer stays nil.
    if (rec->index < s.recordMeta.size() && s.recordMeta[rec->index] != LUA_NOREF) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, s.recordMeta[rec->index]);
      lua_getfield(L, -1, "__index");
      lua_pushvalue(L, 2);
      // A raw lookup in the metatable's __index, which has to be a table; a name missing there
      // comes back as nil.
      lua_rawget(L, -2);
      return 1;
    }
    lua_pushnil(L);
  }
  return 1;
}

int RefNewIndex(lua_State* L) {
  lua_settop(L, 3);
  RefBox& r = Self(L);
  ErrorText err;
  if (!Guard(r, "", "", err, [&] { r.ops->NewIndex(L, r, 2, 3); })) RaiseText(L, err);
  return 0;
}

int RefLen(lua_State* L) {
  RefBox& r = Self(L);
  ErrorText err;
  std::size_t n = 0;
  if (!Guard(r, "", "", err, [&] { n = r.ops->Length(r); })) RaiseText(L, err);
  lua_pushinteger(L, static_cast<lua_Integer>(n));
  return 1;
}

// The step function that RefPairs hands to a for loop. Next has pushed key and value when it
// returns true; a single nil ends the loop.
int RefNext(lua_State* L) {
  lua_settop(L, 2);
  RefBox& r = Self(L);
  ErrorText err;
  bool more = false;
  if (!Guard(r, "", "", err, [&] { more = r.ops->Next(L, r, 2); })) RaiseText(L, err);
  if (!more) {
    lua_pushnil(L);
    return 1;
  }
  return 2;
}

// pairs(ref) and ipairs-like order: the host's own order.
int RefPairs(lua_State* L) {
  // Called just for its check, so that pairs on a wrong value fails at once and not at the first
  // step.
  Self(L);
  lua_pushcfunction(L, &RefNext);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// Shared by all collection methods: upvalue 1 says which one to run and upvalue 2 is its name for
// error texts. The arguments start at stack index 2, after the collection.
int RefCall(lua_State* L) {
  RefBox& r = Self(L);
  const int method = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
  const char* name = lua_tostring(L, lua_upvalueindex(2));
  ErrorText err;
  int n = 0;
  if (!Guard(r, ":", name, err, [&] { n = r.ops->Call(L, r, method); })) RaiseText(L, err);
  return n;
}

// Two references are equal when they resolve to the same address with the same ops, so reading one
// field twice gives equal values. The ops test matters because a record and its first field can
// share an address. If either owner is gone, the answer is false.
int RefEq(lua_State* L) {
  RefBox* a = ToRefBox(L, 1);
  RefBox* b = ToRefBox(L, 2);
  bool eq = false;
  if (a && b && a->ops == b->ops) {
    try {
      eq = a->path->Resolve() == b->path->Resolve();
    } catch (...) {
      eq = false;
    }
  }
  lua_pushboolean(L, eq ? 1 : 0);
  return 1;
}

// Never fails on a dead reference, but marks it "(gone)", so that scripts can still print it while
// looking for a fault.
int RefToString(lua_State* L) {
  RefBox* r = ToRefBox(L, 1);
  if (!r) {
    lua_pushliteral(L, "host reference");
    return 1;
  }
  std::string text;
  try {
    text = RefName(*r);
    if (r->isCopy) text += " (copy)";
    if (!RefAlive(L, 1)) text += " (gone)";
  } catch (...) {
    text = "host reference";
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// Lua frees only the raw memory of a userdata, so the destructor is run by hand; otherwise the
// path would keep its share of the owner for good.
int RefGc(lua_State* L) {
  if (RefBox* r = ToRefBox(L, 1)) {
    r->~RefBox();
    std::memset(static_cast<void*>(r), 0, sizeof(std::uint32_t));
  }
  return 0;
}

// Leaves a new table on the stack with one RefCall closure per method, each holding its id and
// name.
void AddMethods(lua_State* L, std::initializer_list<std::pair<const char*, RefMethod>> list) {
  lua_createtable(L, 0, static_cast<int>(list.size()));
  for (const auto& [name, id] : list) {
    lua_pushinteger(L, id);
    lua_pushstring(L, name);
    lua_pushcclosure(L, &RefCall, 2);
    lua_setfield(L, -2, name);
  }
}

}  // namespace

// The index counts from 0 and the message from 1, as Lua does: index 2 in a list of 2 reads
// "element 3 is gone (the list has 2)".
void ThrowIndexGone(std::size_t index, std::size_t size) {
  throw MissingReferenceError("element " + std::to_string(index + 1) + " is gone (the list has " +
                              std::to_string(size) + ")");
}

void ThrowKeyGone(const std::string& key) { throw MissingReferenceError("the key '" + key + "' is gone"); }

void ThrowReadOnly(const RefBox& r) {
  // Tested first because a copy may be flagged read-only as well, and this text tells the script
  // what to do instead.
  if (r.isCopy) throw ConversionError("a copy the host handed out: writing into it would change nothing (set the whole value)");
  throw ConversionError("read-only");
}

PathPtr OwnerPath(const HostBox* box, const ClassDesc* want) { return std::make_shared<OwnerPathImpl>(box, want); }
PathPtr ObjectPath(Object* obj, void* typed) { return std::make_shared<ObjectPathImpl>(obj, typed); }

// RefEq compares ops by address, so each record class must keep a single RecordOps; a second one
// would make equal references differ.
const RefOps* RecordOpsOf(const ClassDesc* rec) {
  // One per record class for the process (descriptions live as long).
  static std::unordered_map<const ClassDesc*, std::unique_ptr<RecordOps>> ops;
  auto& slot = ops[rec];
  if (!slot) slot = std::make_unique<RecordOps>(rec);
  return slot.get();
}

// Returns null for anything but a live reference box. The size is checked before the magic, since
// reading the magic from a smaller userdata would run past its end.
RefBox* ToRefBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) != sizeof(RefBox)) return nullptr;
  auto* r = static_cast<RefBox*>(lua_touserdata(L, idx));
  return r->magic == RefBox::kMagic ? r : nullptr;
}

// The type must match exactly; a base class does not count.
bool IsRefOf(lua_State* L, int idx, const std::type_info& type) {
  RefBox* r = ToRefBox(L, idx);
  return r && *r->ops->type == type;
}

// Has two ways to fail: null if the value is no reference of this type, and an exception from
// Resolve if the owner is gone. Callers have to be ready for both.
const void* RefTarget(lua_State* L, int idx, const std::type_info& type) {
  RefBox* r = ToRefBox(L, idx);
  if (!r || *r->ops->type != type) return nullptr;
  return r->path->Resolve();
}

// Turns the exception of a dead path into false, for callers that only ask.
bool RefAlive(lua_State* L, int idx) noexcept {
  RefBox* r = ToRefBox(L, idx);
  if (!r) return false;
  try {
    return r->path->Resolve() != nullptr;
  } catch (...) {
    return false;
  }
}

// Leaves the new userdata on the stack. The metatable is set last, so __gc cannot run on a box
// that has not been constructed.
void PushRefBox(lua_State* L, const RefOps* ops, PathPtr path, bool readOnly, bool isCopy) {
  EnsureStack(L, 2);
  void* mem = lua_newuserdatauv(L, sizeof(RefBox), 0);
  auto* r = new (mem) RefBox();
  r->ops = ops;
  r->path = std::move(path);
  r->readOnly = readOnly;
  r->isCopy = isCopy;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ImplOf(L)->refMetaRef);
  lua_setmetatable(L, -2);
}

// Pushes an ordinary class object that is reached through a path: its HostBox gets a path and no
// pointer of its own. The metatable is checked before anything is pushed, so the stack is
// unchanged when this throws.
void PushPathObject(lua_State* L, const ClassDesc* cls, PathPtr path) {
  StateImpl& s = *ImplOf(L);
  if (cls->index >= s.classMeta.size() || s.classMeta[cls->index] == LUA_NOREF)
    throw ConversionError(cls->luaName + " was bound after this Lua state was created");
  EnsureStack(L, 2);
  void* mem = lua_newuserdatauv(L, sizeof(HostBox), 0);
  auto* b = new (mem) HostBox();
  b->cls = cls;
  b->path = std::move(path);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.classMeta[cls->index]);
  lua_setmetatable(L, -2);
}

void InstallRefs(lua_State* L, StateImpl& s) {
  lua_checkstack(L, 8);
  lua_createtable(L, 0, 10);
  // These three tables become upvalues 1, 2 and 3 of RefIndex in the order pushed, which has to
  // match MethodsUpvalue: lists, queues, dictionaries.
  AddMethods(L, {{"Add", kAdd}, {"Insert", kInsert}, {"RemoveAt", kRemoveAt}, {"Clear", kClear}});
  AddMethods(L, {{"Enqueue", kEnqueue}, {"Dequeue", kDequeue}, {"Peek", kPeek}, {"Clear", kClear}});
  AddMethods(L, {{"Add", kAdd},
                 {"Remove", kRemove},
                 {"ContainsKey", kContainsKey},
                 {"TryGetValue", kTryGetValue},
                 {"Clear", kClear}});
  lua_pushcclosure(L, &RefIndex, 3);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &RefNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, &RefLen);
  lua_setfield(L, -2, "__len");
  lua_pushcfunction(L, &RefPairs);
  lua_setfield(L, -2, "__pairs");
  lua_pushcfunction(L, &RefEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &RefToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, &RefGc);
  lua_setfield(L, -2, "__gc");
  lua_pushliteral(L, "host.Reference");
  lua_setfield(L, -2, "__name");
  // With __metatable set, getmetatable gives scripts false and setmetatable refuses, which keeps
  // __gc and the other handlers in place.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  // luaL_ref pops the finished table and returns the registry slot from which PushRefBox fetches
  // it, so this must run before the first reference is pushed.
  s.refMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace engine::lua::detail
