/*
 * Keeps the descriptors of the classes and enums that C++ binds for Lua and flattens inheritance
 * into ready lists of methods and members. Declaring a type creates its descriptor and marks the
 * registry dirty; Finalize then links bases by C++ type and rebuilds the lists, so a derived class
 * may be declared before its base. IsA and Upcast follow the base links that Finalize fills in.
 * Binding mistakes are logged and the work goes on. Reset drops everything, but only while no Lua
 * state is open.
 */
#include "engine/lua/Registry.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <unordered_set>

#include "engine/core/Log.h"

namespace engine::lua {

const char* MemberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::Method: return "method";
    case MemberKind::StaticMethod: return "static method";
    case MemberKind::Property: return "property";
    case MemberKind::StaticProperty: return "static property";
    case MemberKind::Field: return "field";
    case MemberKind::StaticField: return "static field";
    case MemberKind::Event: return "event";
    case MemberKind::StaticEvent: return "static event";
    case MemberKind::EnumValue: return "enum value";
    case MemberKind::RecordField: return "record field";
  }
  // Reached only by a value that has no case above.
  return "member";
}

namespace detail {
namespace {

// "engine.GameObject", "TAMSEL.CryptUtils", "ZNUtils": dotted Lua identifiers.
bool ValidName(std::string_view name) {
  // start is true where a segment has to begin, which rules out empty segments and leading digits:
  // "a.b1" passes, while ".a", "a..b", "a." and "a.1b" fail.
  if (name.empty()) return false;
  bool start = true;
  for (char ch : name) {
    // The ctype functions are undefined for negative values, which a plain char can hold.
    auto c = static_cast<unsigned char>(ch);
    if (ch == '.') {
      if (start) return false;
      start = true;
      continue;
    }
    if (!(std::isalnum(c) || ch == '_') || (start && std::isdigit(c))) return false;
    start = false;
  }
  return !start;
}

// Pre-order walk over a class and its bases, each class once.
void WalkClasses(const ClassDesc* c, std::unordered_set<const ClassDesc*>& seen,
                 const std::function<void(const ClassDesc*)>& fn) {
  // A null class is a base that Finalize could not resolve. Marking before the recursion visits a
  // shared base once.
  if (!c || !seen.insert(c).second) return;
  fn(c);
  for (const auto& b : c->bases) WalkClasses(b.desc, seen, fn);
}

}  // namespace

// Overloads share one entry per name, but a static and an instance method of the same name get
// separate entries.
MethodEntry& ClassDesc::Entry(std::string_view methodName, bool isStatic) {
  for (auto& m : methods)
    if (m.name == methodName && m.isStatic == isStatic) return m;
  methods.push_back(MethodEntry{std::string(methodName), isStatic, {}});
  return methods.back();
}

Registry& Registry::Get() {
  static Registry registry;
  return registry;
}

// The C++ type is the identity: declaring it again returns the first descriptor unchanged, and a
// different name or kind is only logged.
ClassDesc* Registry::DeclareClass(const std::type_info& type, ClassDesc** slot, std::string_view name, bool isObject,
                                  bool isRecord) {
  if (auto it = byType_.find(std::type_index(type)); it != byType_.end()) {
    ClassDesc* d = it->second;
    if (d->name != name)
      Log::Errorf("Lua binding: {} is already bound as '{}'; the name '{}' is ignored", SimpleTypeName(type), d->name,
                  name);
    if (d->isRecord != isRecord)
      Log::Errorf("Lua binding: '{}' is already bound as a {}", d->name, d->isRecord ? "record" : "class");
    return d;
  }
  if (!ValidName(name)) Log::Errorf("Lua binding: '{}' is not a dotted Lua name", name);
  // A taken name is logged but the descriptor is still created; lookup by name goes on finding the
  // earlier class, lookup by type finds each.
  for (auto& c : classes_)
    if (c->name == name)
      Log::Errorf("Lua binding: the name '{}' is already taken by {}; {} is not installed", name,
                  SimpleTypeName(*c->type), SimpleTypeName(type));
  auto d = std::make_unique<ClassDesc>();
  d->name = std::string(name);
  d->luaName = "host." + d->name;
  d->type = &type;
  // Read before the push below, so it equals the position in classes_: the third class gets 2.
  d->index = classes_.size();
  d->isObject = isObject;
  d->isRecord = isRecord;
  *slot = d.get();
  // Remembered so that Reset can null the slot, which holds a raw pointer into classes_.
  slots_.push_back(slot);
  byType_[std::type_index(type)] = d.get();
  classes_.push_back(std::move(d));
  dirty_ = true;
  return classes_.back().get();
}

EnumDesc* Registry::DeclareEnum(const std::type_info& type, std::string_view name) {
  if (auto it = enumsByType_.find(std::type_index(type)); it != enumsByType_.end()) {
    if (it->second->name != name)
      Log::Errorf("Lua binding: enum {} is already bound as '{}'; the name '{}' is ignored", SimpleTypeName(type),
                  it->second->name, name);
    return it->second;
  }
  if (!ValidName(name)) Log::Errorf("Lua binding: '{}' is not a dotted Lua name", name);
  auto d = std::make_unique<EnumDesc>();
  d->name = std::string(name);
  d->luaName = "host." + d->name;
  d->type = &type;
  enumsByType_[std::type_index(type)] = d.get();
  enums_.push_back(std::move(d));
  dirty_ = true;
  return enums_.back().get();
}

const ClassDesc* Registry::FindClass(const std::type_info& type) const {
  auto it = byType_.find(std::type_index(type));
  return it == byType_.end() ? nullptr : it->second;
}

const ClassDesc* Registry::FindClass(std::string_view name) const {
  for (auto& c : classes_)
    if (c->name == name) return c.get();
  return nullptr;
}

const EnumDesc* Registry::FindEnum(const std::type_info& type) const {
  auto it = enumsByType_.find(std::type_index(type));
  return it == enumsByType_.end() ? nullptr : it->second;
}

// Does nothing unless something was declared since the last run. Each run rebuilds the lists from
// scratch, while earlier Dispatch objects stay owned by dispatches_ until Reset, so pointers to
// them do not dangle.
void Registry::Finalize() {
  if (!dirty_) return;
  dirty_ = false;
  // All bases must be linked before the walks below, since a walk crosses several levels of
  // classes.
  for (auto& c : classes_) {
    c->hasDerived = false;
    for (auto& b : c->bases) {
      b.desc = FindClass(*b.type);
      if (!b.desc)
        Log::Errorf("Lua binding: base {} of '{}' is not bound; its members are not inherited",
                    SimpleTypeName(*b.type), c->name);
    }
  }
  // Marks indirect bases too: with C deriving from B and B from A, the walk from C marks both B
  // and A.
  for (auto& c : classes_) {
    std::unordered_set<const ClassDesc*> seen;
    WalkClasses(c.get(), seen, [&](const ClassDesc* k) {
      if (k != c.get()) const_cast<ClassDesc*>(k)->hasDerived = true;
    });
  }
  for (auto& c : classes_) {
    c->instanceMethods.clear();
    c->staticMethods.clear();
    c->instanceMembers.clear();
    c->staticMembers.clear();
    // Instance methods: one dispatch per name, the derived class's overloads first.
    std::vector<Dispatch*> flat;
    std::unordered_set<const ClassDesc*> seen;
    // The walk visits the class before its bases, and that order decides both overload priority
    // and shadowing. If the class has Foo(int) and its base Foo(string), a single Foo gets the
    // candidates int, then string.
    WalkClasses(c.get(), seen, [&](const ClassDesc* k) {
      for (auto& m : k->methods) {
        if (m.isStatic) continue;
        auto it = std::find_if(flat.begin(), flat.end(), [&](Dispatch* d) { return d->name == m.name; });
        Dispatch* d = nullptr;
        if (it == flat.end()) {
          dispatches_.push_back(std::make_unique<Dispatch>());
          d = dispatches_.back().get();
          d->name = m.name;
          d->fullName = c->luaName + "." + m.name;
          flat.push_back(d);
        } else {
          d = *it;
        }
        for (auto& o : m.overloads) d->candidates.push_back(o.get());
      }
      for (auto& m : k->members) {
        if (m->IsStatic()) continue;
        // Members do not merge as methods do: the first one of a name wins, so a derived member
        // hides the base's.
        bool shadowed = std::any_of(c->instanceMembers.begin(), c->instanceMembers.end(),
                                    [&](const Member* x) { return x->name == m->name; });
        if (!shadowed) c->instanceMembers.push_back(m.get());
      }
    });
    c->instanceMethods.assign(flat.begin(), flat.end());
    // Statics come from the class itself only; those of its bases are not added.
    for (auto& m : c->methods) {
      if (!m.isStatic) continue;
      dispatches_.push_back(std::make_unique<Dispatch>());
      Dispatch* d = dispatches_.back().get();
      d->name = m.name;
      d->fullName = c->luaName + "." + m.name;
      for (auto& o : m.overloads) d->candidates.push_back(o.get());
      c->staticMethods.push_back(d);
    }
    for (auto& m : c->members)
      if (m->IsStatic()) c->staticMembers.push_back(m.get());
  }
}

bool Registry::Reset() {
  if (openStates.load() > 0) {
    Log::Error("Lua binding: the registry cannot be reset while a Lua state is open");
    return false;
  }
  // The slots outlive the descriptors, so they are nulled or they would point at freed memory.
  for (ClassDesc** slot : slots_) *slot = nullptr;
  slots_.clear();
  byType_.clear();
  enumsByType_.clear();
  classes_.clear();
  enums_.clear();
  dispatches_.clear();
  retiredMembers_.clear();
  retiredFields_.clear();
  dirty_ = false;
  return true;
}

bool IsA(const ClassDesc* from, const ClassDesc* to) {
  if (from == to) return true;
  for (const auto& b : from->bases)
    if (b.desc && IsA(b.desc, to)) return true;
  return false;
}

// Each step applies the base's own pointer conversion, because under multiple inheritance a base
// may sit at another address than the whole object. Null means that no path leads to the target;
// with several paths the first in base order is taken.
void* Upcast(const ClassDesc* from, void* p, const ClassDesc* to) {
  if (from == to) return p;
  for (const auto& b : from->bases) {
    if (!b.desc) continue;
    if (void* q = Upcast(b.desc, b.up(p), to)) return q;
  }
  return nullptr;
}

void ThrowNotBound(const std::type_info& type) {
  throw ConversionError(SimpleTypeName(type) + " is not bound for Lua");
}

const std::string& LuaName(const ClassDesc* cls) { return cls->luaName; }
bool IsRecord(const ClassDesc* cls) { return cls->isRecord; }
bool IsLongLived(const ClassDesc* cls) { return cls->longLived; }

// With no class given, tries the type as a bound enum and then falls back to its C++ name.
std::string BoundName(const std::type_info& type, const ClassDesc* cls) {
  if (cls) return cls->luaName;
  if (const EnumDesc* e = Registry::Get().FindEnum(type)) return e->luaName;
  return SimpleTypeName(type);
}

}  // namespace detail

// Reads the declared entries, not the flattened lists, so inherited members appear only under
// their own class and overloads share one row.
std::vector<BindingRow> BindingTable() {
  std::vector<BindingRow> rows;
  auto& reg = detail::Registry::Get();
  for (auto& c : reg.classes()) {
    for (auto& m : c->methods) rows.push_back({c->name, m.name, m.isStatic ? MemberKind::StaticMethod : MemberKind::Method});
    for (auto& m : c->members) rows.push_back({c->name, m->name, m->kind});
    for (auto& f : c->fields) rows.push_back({c->name, f->name, MemberKind::RecordField});
  }
  for (auto& e : reg.enums())
    for (auto& [name, value] : e->values) rows.push_back({e->name, name, MemberKind::EnumValue});
  return rows;
}

bool ResetBindings() { return detail::Registry::Get().Reset(); }

}  // namespace engine::lua
