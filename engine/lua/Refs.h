#pragma once
// Reference objects: how host-owned collections and records reach Lua.
//
// A list, map, queue or record that is a field of a host object is not
// copied into a Lua table: Lua gets a small userdata that names where the
// value lives (the owner, then a member, an index, a key or a field) and
// finds it again on every use. Reads and writes go to the host's own value;
// iteration follows the host's order; a reference whose owner was destroyed,
// or whose element is gone, raises a Lua error. A copy the host hands out
// (a property's result) comes as a read-only reference: writing into it is
// a Lua error instead of a silent no-op.
//
//   obj.list[1].version = 3     obj.list:Add(v)    #obj.list    for i, v in ipairs(obj.list)
//   obj.map[key] = v            obj.map[key] = nil (removes)    for k, v in pairs(obj.map)
//   obj.map:ContainsKey(k)      local ok, v = obj.map:TryGetValue(k)    obj.map.Count
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/OrderedMap.h"
#include "engine/lua/Convert.h"

namespace engine::lua {
namespace detail {

// The owner of a member access: the host object in the box, typed as want.
PathPtr OwnerPath(const HostBox* box, const ClassDesc* want);
// An engine object (typed: the same object as the class the path goes on with).
PathPtr ObjectPath(Object* obj, void* typed);
// A value the path keeps alive itself (a copy handed out, a static variable).
template <typename V>
class HeldPath final : public Path {
 public:
  explicit HeldPath(std::shared_ptr<V> v) : v_(std::move(v)) {}
  void* Resolve() const override { return v_.get(); }

 private:
  std::shared_ptr<V> v_;
};
class StaticPath final : public Path {
 public:
  explicit StaticPath(void* p) : p_(p) {}
  void* Resolve() const override { return p_; }

 private:
  void* p_;
};

template <typename C, typename M>
class MemberPath final : public Path {
 public:
  MemberPath(PathPtr parent, M C::* m) : parent_(std::move(parent)), m_(m) {}
  void* Resolve() const override {
    return const_cast<void*>(static_cast<const void*>(&(static_cast<C*>(parent_->Resolve())->*m_)));
  }

 private:
  PathPtr parent_;
  M C::* m_;
};

[[noreturn]] void ThrowIndexGone(std::size_t index, std::size_t size);
[[noreturn]] void ThrowKeyGone(const std::string& key);

// The container of a std::queue (the standard keeps it protected).
template <typename Q>
auto& QueueItems(Q& q) {
  struct Access : Q {
    using Q::c;
  };
  return q.*(&Access::c);
}

template <typename C>
struct ListTraits;
template <typename T, typename A>
struct ListTraits<std::vector<T, A>> {
  using Value = T;
  using Items = std::vector<T, A>;
  static constexpr bool kQueue = false;
  static Items& ItemsOf(std::vector<T, A>& v) { return v; }
};
template <typename T, typename A>
struct ListTraits<std::deque<T, A>> {
  using Value = T;
  using Items = std::deque<T, A>;
  static constexpr bool kQueue = false;
  static Items& ItemsOf(std::deque<T, A>& v) { return v; }
};
template <typename T, typename S>
struct ListTraits<std::queue<T, S>> {
  using Value = T;
  using Items = S;
  static constexpr bool kQueue = true;
  static Items& ItemsOf(std::queue<T, S>& q) { return QueueItems(q); }
};

template <typename C>
class IndexPath final : public Path {
 public:
  IndexPath(PathPtr parent, std::size_t i) : parent_(std::move(parent)), i_(i) {}
  void* Resolve() const override {
    auto& items = ListTraits<C>::ItemsOf(*static_cast<C*>(parent_->Resolve()));
    if (i_ >= items.size()) ThrowIndexGone(i_, items.size());
    return &items[i_];
  }

 private:
  PathPtr parent_;
  std::size_t i_;
};

template <typename M>
std::string KeyText(const typename M::key_type& k) {
  if constexpr (std::is_convertible_v<typename M::key_type, std::string>) return std::string(k);
  else return "(a key)";
}

template <typename M>
class KeyPath final : public Path {
 public:
  KeyPath(PathPtr parent, typename M::key_type key) : parent_(std::move(parent)), key_(std::move(key)) {}
  void* Resolve() const override {
    auto& m = *static_cast<M*>(parent_->Resolve());
    auto it = m.find(key_);
    if (it == m.end()) ThrowKeyGone(KeyText<M>(key_));
    return &it->second;
  }

 private:
  PathPtr parent_;
  typename M::key_type key_;
};

// ---- the userdata --------------------------------------------------------------

struct RefOps;

struct RefBox {
  static constexpr std::uint32_t kMagic = 0x52454653;  // "REFS"
  std::uint32_t magic = kMagic;
  const RefOps* ops = nullptr;
  PathPtr path;
  bool readOnly = false;
  bool isCopy = false;  // a copy handed out: writing into it would change nothing
};
RefBox* ToRefBox(lua_State* L, int idx);

enum class RefKind { List, Queue, Map, Record };

// What a reference object can do with the value it names. Every function
// may throw; the runtime turns that into a Lua error.
struct RefOps {
  RefKind kind = RefKind::List;
  const std::type_info* type = nullptr;
  const ClassDesc* record = nullptr;  // RefKind::Record
  virtual ~RefOps() = default;
  virtual std::string Name() const = 0;  // "list of integer"
  virtual void Index(lua_State* L, const RefBox& r, int key) const = 0;            // pushes one value
  virtual void NewIndex(lua_State* L, const RefBox& r, int key, int value) const = 0;
  virtual std::size_t Length(const RefBox& r) const = 0;
  // Pushes the key and value after key (nil: the first); false at the end.
  virtual bool Next(lua_State* L, const RefBox& r, int key) const = 0;
  // Add, Insert, RemoveAt, Clear, ContainsKey, TryGetValue, Remove, Enqueue, Dequeue, Peek.
  virtual int Call(lua_State* L, const RefBox& r, int method) const = 0;
  // The value as a plain copy (a table) for the value's own type.
  virtual void PushCopy(lua_State* L, const RefBox& r) const = 0;
};

enum RefMethod { kAdd, kInsert, kRemoveAt, kClear, kContainsKey, kTryGetValue, kRemove, kEnqueue, kDequeue, kPeek };

void PushRefBox(lua_State* L, const RefOps* ops, PathPtr path, bool readOnly, bool isCopy);
// A bound class held by value (not a record, not an engine object) as a
// host object found through path.
void PushPathObject(lua_State* L, const ClassDesc* cls, PathPtr path);
[[noreturn]] void ThrowReadOnly(const RefBox& r);
const RefOps* RecordOpsOf(const ClassDesc* rec);

template <typename T>
struct IsOrderedMap : std::false_type {};
template <typename V>
struct IsOrderedMap<OrderedMap<std::string, V>> : std::true_type {};

template <typename T>
struct IsListType : std::false_type {};
template <typename T, typename A>
struct IsListType<std::vector<T, A>> : std::bool_constant<!std::is_same_v<T, std::uint8_t>> {};
template <typename T, typename A>
struct IsListType<std::deque<T, A>> : std::true_type {};
template <typename T, typename S>
struct IsListType<std::queue<T, S>> : std::true_type {};

template <typename T>
struct IsMapType : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct IsMapType<std::map<K, V, C, A>> : std::true_type {};
template <typename V>
struct IsMapType<std::unordered_map<std::string, V>> : std::true_type {};
template <typename V>
struct IsMapType<OrderedMap<std::string, V>> : std::true_type {};

template <typename T>
struct IsSpecialValue : std::false_type {};
template <typename T>
struct IsSpecialValue<std::optional<T>> : std::true_type {};
template <typename T>
struct IsSpecialValue<std::function<T>> : std::true_type {};
template <typename T>
struct IsSpecialValue<std::shared_ptr<T>> : std::true_type {};
template <typename T>
struct IsSpecialValue<Ref<T>> : std::true_type {};
template <typename T>
struct IsSpecialValue<Out<T>> : std::true_type {};

// Lists, maps and queues are references; other class types are decided at
// run time (records and bound value classes are, the rest is copied).
template <typename V>
constexpr bool kMaybeRef = IsListType<V>::value || IsMapType<V>::value ||
                           (std::is_class_v<V> && !std::is_base_of_v<Object, V> && !std::is_same_v<V, std::string> &&
                            !std::is_same_v<V, std::string_view> && !std::is_same_v<V, Table> &&
                            !std::is_same_v<V, std::vector<std::uint8_t>> && !IsSpecialValue<V>::value);

template <typename V>
void PushAt(lua_State* L, PathPtr path, bool readOnly, bool isCopy = false);
template <typename V>
void AssignFrom(lua_State* L, int idx, V& dst);

template <typename C>
struct ListOps;
template <typename M>
struct MapOps;

template <typename C>
const RefOps* OpsOf() {
  if constexpr (IsListType<C>::value) {
    static const ListOps<C> ops;
    return &ops;
  } else {
    static const MapOps<C> ops;
    return &ops;
  }
}

template <typename V>
void PushAt(lua_State* L, PathPtr path, bool readOnly, bool isCopy) {
  if constexpr (IsListType<V>::value || IsMapType<V>::value) {
    PushRefBox(L, OpsOf<V>(), std::move(path), readOnly, isCopy);
  } else if constexpr (kMaybeRef<V>) {
    const ClassDesc* cls = TypeSlot<V>::desc;
    if (cls && IsRecord(cls)) return PushRefBox(L, RecordOpsOf(cls), std::move(path), readOnly, isCopy);
    if (cls && !IsLongLived(cls)) return PushPathObject(L, cls, std::move(path));
    Convert<V>::Push(L, *static_cast<const V*>(path->Resolve()));
  } else {
    Convert<V>::Push(L, *static_cast<const V*>(path->Resolve()));
  }
}

// dst = the Lua value at idx. A map keyed by text in insertion order keeps
// the places of the keys it had; new keys follow in key order.
template <typename V>
void AssignFrom(lua_State* L, int idx, V& dst) {
  if constexpr (IsOrderedMap<V>::value) {
    if (!ToRefBox(L, idx) && lua_type(L, idx) == LUA_TTABLE) {
      auto incoming = Convert<std::map<std::string, typename V::mapped_type>>::Get(L, idx);
      V out;
      for (const auto& [k, v] : dst)
        if (auto it = incoming.find(k); it != incoming.end()) out.insert_or_assign(k, std::move(it->second));
      for (auto& [k, v] : incoming)
        if (!out.contains(k)) out.insert_or_assign(k, std::move(v));
      dst = std::move(out);
      return;
    }
  }
  dst = Convert<V>::Get(L, idx);
}

template <typename T>
std::string ListName() {
  if constexpr (requires { Convert<T>::Name(); }) return Convert<T>::Name();
  else return "value";
}

template <typename C>
struct ListOps final : RefOps {
  using Tr = ListTraits<C>;
  using V = typename Tr::Value;

  ListOps() {
    kind = Tr::kQueue ? RefKind::Queue : RefKind::List;
    type = &typeid(C);
  }
  static auto& Items(const RefBox& r) { return Tr::ItemsOf(*static_cast<C*>(r.path->Resolve())); }

  std::string Name() const override { return std::string(Tr::kQueue ? "queue" : "list") + " of " + ListName<V>(); }

  // 1-based position at idx, or 0 when it is not a whole number.
  static lua_Integer Position(lua_State* L, int idx) {
    int ok = 0;
    lua_Integer i = lua_tointegerx(L, idx, &ok);
    return ok && lua_type(L, idx) == LUA_TNUMBER ? i : 0;
  }
  void PushElement(lua_State* L, const RefBox& r, std::size_t i) const {
    PushAt<V>(L, std::make_shared<IndexPath<C>>(r.path, i), r.readOnly, r.isCopy);
  }

  void Index(lua_State* L, const RefBox& r, int key) const override {
    const lua_Integer i = Position(L, key);
    auto& items = Items(r);
    if (i < 1 || static_cast<std::size_t>(i) > items.size()) return lua_pushnil(L);
    PushElement(L, r, static_cast<std::size_t>(i - 1));
  }
  void NewIndex(lua_State* L, const RefBox& r, int key, int value) const override {
    if (r.readOnly) ThrowReadOnly(r);
    const lua_Integer i = Position(L, key);
    auto& items = Items(r);
    if (i < 1 || static_cast<std::size_t>(i) > items.size() + 1)
      throw ConversionError("index " + TypeTextOrNumber(L, key) + " is outside 1.." + std::to_string(items.size() + 1));
    if (lua_isnil(L, value)) throw ConversionError("a list element cannot be set to nil; use RemoveAt");
    V v{};
    AssignFrom(L, value, v);
    auto& now = Items(r);  // the conversion may have run script code
    if (static_cast<std::size_t>(i) == now.size() + 1) now.push_back(std::move(v));
    else if (static_cast<std::size_t>(i) <= now.size()) now[static_cast<std::size_t>(i - 1)] = std::move(v);
  }
  static std::string TypeTextOrNumber(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
      std::size_t n = 0;
      const char* s = luaL_tolstring(L, idx, &n);
      std::string out(s, n);
      lua_pop(L, 1);
      return out;
    }
    return TypeText(L, idx);
  }
  std::size_t Length(const RefBox& r) const override { return Items(r).size(); }
  bool Next(lua_State* L, const RefBox& r, int key) const override {
    const lua_Integer i = lua_isnil(L, key) ? 1 : Position(L, key) + 1;
    if (i < 1 || static_cast<std::size_t>(i) > Items(r).size()) return false;
    lua_pushinteger(L, i);
    PushElement(L, r, static_cast<std::size_t>(i - 1));
    return true;
  }
  int Call(lua_State* L, const RefBox& r, int method) const override {
    if (method != kPeek && r.readOnly) ThrowReadOnly(r);
    auto& items = Items(r);
    switch (method) {
      case kAdd:
      case kEnqueue: {
        V v{};
        AssignFrom(L, 2, v);
        Items(r).push_back(std::move(v));
        return 0;
      }
      case kInsert: {
        const lua_Integer i = Position(L, 2);
        if (i < 1 || static_cast<std::size_t>(i) > items.size() + 1)
          throw ConversionError("Insert: position outside 1.." + std::to_string(items.size() + 1));
        V v{};
        AssignFrom(L, 3, v);
        auto& now = Items(r);
        now.insert(now.begin() + std::min<std::size_t>(static_cast<std::size_t>(i - 1), now.size()), std::move(v));
        return 0;
      }
      case kRemoveAt: {
        const lua_Integer i = Position(L, 2);
        if (i < 1 || static_cast<std::size_t>(i) > items.size())
          throw ConversionError("RemoveAt: position outside 1.." + std::to_string(items.size()));
        items.erase(items.begin() + (i - 1));
        return 0;
      }
      case kClear:
        items.clear();
        return 0;
      case kDequeue: {
        if (items.empty()) throw ConversionError("Dequeue: the queue is empty");
        V v = std::move(items.front());
        items.erase(items.begin());
        Convert<V>::Push(L, v);
        return 1;
      }
      case kPeek:
        if (items.empty()) throw ConversionError("Peek: the queue is empty");
        PushElement(L, r, 0);
        return 1;
      default:
        throw ConversionError("not a method of a " + std::string(Tr::kQueue ? "queue" : "list"));
    }
  }
  void PushCopy(lua_State* L, const RefBox& r) const override {
    if constexpr (Tr::kQueue || !std::is_same_v<C, std::vector<V>>) {
      auto& items = Items(r);
      Convert<std::vector<V>>::Push(L, std::vector<V>(items.begin(), items.end()));
    } else {
      Convert<C>::Push(L, Items(r));
    }
  }
};

template <typename M>
struct MapOps final : RefOps {
  using K = typename M::key_type;
  using V = typename M::mapped_type;

  MapOps() {
    kind = RefKind::Map;
    type = &typeid(M);
  }
  static M& Map(const RefBox& r) { return *static_cast<M*>(r.path->Resolve()); }
  std::string Name() const override { return "dictionary of " + ListName<K>() + " to " + ListName<V>(); }

  static K Key(lua_State* L, int idx) { return Convert<K>::Get(L, idx); }
  void PushValue(lua_State* L, const RefBox& r, const K& k) const {
    PushAt<V>(L, std::make_shared<KeyPath<M>>(r.path, k), r.readOnly, r.isCopy);
  }

  void Index(lua_State* L, const RefBox& r, int key) const override {
    if (!Convert<K>::Is(L, key)) return lua_pushnil(L);
    K k = Key(L, key);
    M& m = Map(r);
    if (m.find(k) == m.end()) return lua_pushnil(L);
    PushValue(L, r, k);
  }
  void NewIndex(lua_State* L, const RefBox& r, int key, int value) const override {
    if (r.readOnly) ThrowReadOnly(r);
    K k = Key(L, key);
    if (lua_isnil(L, value)) {
      Map(r).erase(k);
      return;
    }
    V v{};
    AssignFrom(L, value, v);
    Map(r).insert_or_assign(k, std::move(v));  // an existing key keeps its place
  }
  std::size_t Length(const RefBox& r) const override { return Map(r).size(); }
  bool Next(lua_State* L, const RefBox& r, int key) const override {
    M& m = Map(r);
    auto it = m.begin();
    if (!lua_isnil(L, key)) {
      it = m.find(Key(L, key));
      if (it == m.end()) throw ConversionError("the key iteration stood on was removed; iterate over a copy to remove");
      ++it;
    }
    if (it == m.end()) return false;
    Convert<K>::Push(L, it->first);
    PushValue(L, r, it->first);
    return true;
  }
  int Call(lua_State* L, const RefBox& r, int method) const override {
    switch (method) {
      case kContainsKey:
        lua_pushboolean(L, Convert<K>::Is(L, 2) && Map(r).count(Key(L, 2)) ? 1 : 0);
        return 1;
      case kTryGetValue: {
        if (!Convert<K>::Is(L, 2) || !Map(r).count(Key(L, 2))) {
          lua_pushboolean(L, 0);
          lua_pushnil(L);
          return 2;
        }
        lua_pushboolean(L, 1);
        PushValue(L, r, Key(L, 2));
        return 2;
      }
      default:
        break;
    }
    if (r.readOnly) ThrowReadOnly(r);
    switch (method) {
      case kAdd: {
        K k = Key(L, 2);
        if (Map(r).count(k)) throw ConversionError("Add: the key '" + KeyText<M>(k) + "' is already there");
        V v{};
        AssignFrom(L, 3, v);
        Map(r).insert_or_assign(k, std::move(v));
        return 0;
      }
      case kRemove:
        lua_pushboolean(L, Map(r).erase(Key(L, 2)) ? 1 : 0);
        return 1;
      case kClear:
        Map(r).clear();
        return 0;
      default:
        throw ConversionError("not a method of a dictionary");
    }
  }
  void PushCopy(lua_State* L, const RefBox& r) const override {
    if constexpr (std::is_same_v<K, std::string>) {
      Convert<std::map<std::string, V>>::Push(L, std::map<std::string, V>(Map(r).begin(), Map(r).end()));
    } else {
      (void)L, (void)r;
      throw ConversionError("a " + Name() + " has no table form");
    }
  }
};

}  // namespace detail

// Text-keyed maps in insertion order: a table by key (copy); a reference
// object of the same type is copied in its order; a plain table's keys in
// key order.
template <typename T>
struct Convert<OrderedMap<std::string, T>> {
  using M = OrderedMap<std::string, T>;
  static void Push(lua_State* L, const M& m) {
    detail::PushAt<M>(L, std::make_shared<detail::HeldPath<M>>(std::make_shared<M>(m)), true, true);
  }
  static M Get(lua_State* L, int idx) {
    if (const void* p = detail::RefTarget(L, idx, typeid(M))) return *static_cast<const M*>(p);
    M out;
    for (auto& [k, v] : Convert<std::map<std::string, T>>::Get(L, idx)) out.insert_or_assign(k, std::move(v));
    return out;
  }
  static bool Is(lua_State* L, int idx) {
    return lua_type(L, idx) == LUA_TTABLE || detail::RefTarget(L, idx, typeid(M)) != nullptr;
  }
  static std::string Name() { return "table of string to " + Convert<T>::Name(); }
};

// std::queue: a table front first (copy); back from a table or a reference.
template <typename T, typename S>
struct Convert<std::queue<T, S>> {
  using Q = std::queue<T, S>;
  static void Push(lua_State* L, const Q& q) {
    const auto& items = detail::QueueItems(const_cast<Q&>(q));
    Convert<std::vector<T>>::Push(L, std::vector<T>(items.begin(), items.end()));
  }
  static Q Get(lua_State* L, int idx) {
    if (const void* p = detail::RefTarget(L, idx, typeid(Q))) return *static_cast<const Q*>(p);
    Q out;
    for (auto& v : Convert<std::vector<T>>::Get(L, idx)) out.push(std::move(v));
    return out;
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE || detail::IsRefOf(L, idx, typeid(Q)); }
  static std::string Name() { return "queue of " + Convert<T>::Name(); }
};

// A reference to a value inside an engine object, for C++ that hands Lua
// the host's own record rather than a copy (Table::Set(name, ref)).
struct Reference {
  std::function<void(lua_State*)> push;
};

// owner->*member; used after the owner is destroyed it raises a Lua error.
template <typename C, typename M>
Reference MemberRef(C* owner, M C::* member) {
  static_assert(std::is_base_of_v<Object, C>, "MemberRef: the owner is an engine object");
  detail::PathPtr path = std::make_shared<detail::MemberPath<C, M>>(detail::ObjectPath(owner, owner), member);
  return {[path](lua_State* L) { detail::PushAt<M>(L, path, std::is_const_v<M>); }};
}

// (owner->*list)[index], found again by its index on every use.
template <typename C, typename L>
Reference ElementRef(C* owner, L C::* list, std::size_t index) {
  static_assert(std::is_base_of_v<Object, C>, "ElementRef: the owner is an engine object");
  detail::PathPtr path = std::make_shared<detail::IndexPath<L>>(
      std::make_shared<detail::MemberPath<C, L>>(detail::ObjectPath(owner, owner), list), index);
  return {[path](lua_State* L2) { detail::PushAt<typename detail::ListTraits<L>::Value>(L2, path, false); }};
}

template <>
struct Convert<Reference> {
  static void Push(lua_State* L, const Reference& r) {
    if (r.push) r.push(L);
    else lua_pushnil(L);
  }
};

}  // namespace engine::lua
