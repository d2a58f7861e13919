#pragma once
// The process-wide registry of class, record and enum descriptions that
// every new State installs under the root table `host`. Filled by the
// subsystems' binding files through Bind/Record/Enum (Bind.h), on the main
// thread, before the States that should see them are created.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/lua/Runtime.h"

namespace engine::lua {

// One registered member: (class "engine.GameObject", member "SetActive", kind).
struct BindingRow {
  std::string className;
  std::string member;
  MemberKind kind = MemberKind::Method;
  bool operator==(const BindingRow&) const = default;
};

// Every registered (class, member, kind), classes in registration order.
std::vector<BindingRow> BindingTable();

// Forgets every registration (tests). Refused, with a log line, while a State is open.
bool ResetBindings();

namespace detail {

using CastFn = void* (*)(void*);

// A Lua argument (1-based stack index) did not convert.
class ArgumentError : public std::runtime_error {
 public:
  ArgumentError(int index, const std::string& what) : std::runtime_error(what), index(index) {}
  int index;
};
// The number of arguments does not fit any form of the call.
class ArityError : public std::runtime_error {
 public:
  ArityError() : std::runtime_error("wrong number of arguments") {}
};

// One overload of a method.
struct Candidate {
  const ClassDesc* owner = nullptr;  // the class that declared it
  virtual ~Candidate() = default;
  // Converts the arguments (top = lua_gettop), calls and pushes the
  // results; throws on failure.
  virtual int Call(lua_State* L, int top) const = 0;
  // Arity and argument types fit the values on the stack.
  virtual bool Fits(lua_State* L, int top) const = 0;
  virtual std::string Signature(const std::string& name) const = 0;
  // What the call hands back to Lua ("nothing", "string", "boolean, out integer"), for the reference.
  virtual std::string Results() const { return {}; }
  // A C function calling this candidate directly, for a method without
  // overloads (upvalue 1: its Dispatch).
  virtual lua_CFunction Thunk() const = 0;
};

// What the Lua closure of one method name runs: its overloads in order.
struct Dispatch {
  std::string name;
  std::string fullName;  // "host.engine.GameObject.SetActive"
  std::vector<const Candidate*> candidates;
};

// A host object as the target of a member access.
struct Target {
  void* self = nullptr;  // typed as the member's owner; null for static members
  const HostBox* box = nullptr;
  // For a record value: the upvalue of the running __index / __newindex
  // closure that holds the record's metatable, its field names following
  // (PushRecordAt); 0 when there is none.
  int keys = 0;
};

struct Member {
  std::string name;
  MemberKind kind = MemberKind::Property;
  const ClassDesc* owner = nullptr;
  virtual ~Member() = default;
  virtual void Get(lua_State* L, const Target& t) const = 0;             // pushes one value
  virtual void Set(lua_State* L, const Target& t, int value) const = 0;  // throws when read-only
  virtual bool Writable() const = 0;
  // The value's type as Lua sees it ("number", "host.engine.Transform"), for the reference.
  virtual std::string TypeName() const { return {}; }
  // The record the value is read as and assigned from (a table of its fields), or null.
  virtual const ClassDesc* RecordValue() const { return nullptr; }
  bool IsStatic() const {
    return kind == MemberKind::StaticProperty || kind == MemberKind::StaticField || kind == MemberKind::StaticEvent;
  }
};

// An engine::Event member: Lua sees a proxy with Add and Remove.
struct EventMember : Member {
  virtual HandlerId Add(lua_State* L, void* self, int fn) const = 0;
  virtual bool Remove(void* self, HandlerId id) const = 0;
  void Get(lua_State* L, const Target& t) const override;
  void Set(lua_State* L, const Target& t, int value) const override;
  bool Writable() const override { return false; }
};

// One field of a record (a plain struct converted to and from a table).
struct RecordField {
  std::string name;
  virtual ~RecordField() = default;
  virtual void Push(lua_State* L, const void* rec) const = 0;
  virtual void Read(lua_State* L, int idx, void* rec) const = 0;  // throws ConversionError
  // The field inside a record reached through a reference (Refs.h): pushes
  // a reference for collections and records, a copy for the rest.
  virtual void PushAt(lua_State* L, PathPtr field, bool readOnly, bool isCopy) const = 0;
  virtual void* Address(void* rec) const = 0;
  virtual std::string TypeName() const { return {}; }
};

struct MethodEntry {
  std::string name;
  bool isStatic = false;
  std::vector<std::unique_ptr<Candidate>> overloads;
};

struct BaseLink {
  const std::type_info* type = nullptr;
  CastFn up = nullptr;  // derived pointer -> base pointer
  const ClassDesc* desc = nullptr;
};

struct ClassDesc {
  std::string name;     // "engine.GameObject"
  std::string luaName;  // "host.engine.GameObject"
  const std::type_info* type = nullptr;
  std::size_t index = 0;
  bool isObject = false;  // derives from engine::Object
  bool isRecord = false;
  bool longLived = false;  // non-Object class that Lua may hold by plain pointer
  void (*copyRecord)(void* dst, const void* src) = nullptr;  // records: *dst = *src
  std::vector<BaseLink> bases;
  std::vector<MethodEntry> methods;
  std::vector<std::unique_ptr<Member>> members;
  std::vector<std::unique_ptr<RecordField>> fields;

  // Built by Registry::Finalize: own and inherited members, derived first.
  bool hasDerived = false;
  std::vector<const Dispatch*> instanceMethods;
  std::vector<const Dispatch*> staticMethods;
  std::vector<const Member*> instanceMembers;
  std::vector<const Member*> staticMembers;

  MethodEntry& Entry(std::string_view methodName, bool isStatic);
};

struct EnumDesc {
  std::string name;
  std::string luaName;
  const std::type_info* type = nullptr;
  std::vector<std::pair<std::string, lua_Integer>> values;
};

class Registry {
 public:
  static Registry& Get();

  // The description for type (created on first use). A second name for the
  // same type, or a name taken by another type, is logged and ignored.
  ClassDesc* DeclareClass(const std::type_info& type, ClassDesc** slot, std::string_view name, bool isObject,
                          bool isRecord);
  EnumDesc* DeclareEnum(const std::type_info& type, std::string_view name);
  void MarkDirty() { dirty_ = true; }
  // Keeps a replaced member alive: open States may still point at it.
  void Retire(std::unique_ptr<Member> m) { retiredMembers_.push_back(std::move(m)); }
  void Retire(std::unique_ptr<RecordField> f) { retiredFields_.push_back(std::move(f)); }

  // Resolves bases and flattens inherited members (when something changed).
  void Finalize();
  bool Reset();

  const std::vector<std::unique_ptr<ClassDesc>>& classes() const { return classes_; }
  const std::vector<std::unique_ptr<EnumDesc>>& enums() const { return enums_; }
  const ClassDesc* FindClass(const std::type_info& type) const;
  const ClassDesc* FindClass(std::string_view name) const;
  const EnumDesc* FindEnum(const std::type_info& type) const;

  std::atomic<int> openStates{0};

 private:
  std::vector<std::unique_ptr<ClassDesc>> classes_;
  std::vector<std::unique_ptr<EnumDesc>> enums_;
  std::unordered_map<std::type_index, ClassDesc*> byType_;
  std::unordered_map<std::type_index, EnumDesc*> enumsByType_;
  std::vector<ClassDesc**> slots_;
  // Dispatch objects stay for the process (open States point at them).
  std::vector<std::unique_ptr<Dispatch>> dispatches_;
  std::vector<std::unique_ptr<Member>> retiredMembers_;
  std::vector<std::unique_ptr<RecordField>> retiredFields_;
  bool dirty_ = false;
};

// Inside a catch handler: the error text for the exception being handled.
void DescribeFailure(lua_State* L, const Dispatch* d, int top, ErrorText& err) noexcept;

bool IsA(const ClassDesc* from, const ClassDesc* to);
void* Upcast(const ClassDesc* from, void* p, const ClassDesc* to);

}  // namespace detail
}  // namespace engine::lua
