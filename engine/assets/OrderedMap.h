#pragma once
// A map that remembers the order in which its keys were first inserted, for
// text-keyed tables whose order is part of the data (a file lists its entries
// in an order readers rely on). Iteration yields std::pair<const K, V> in
// insertion order; assigning to an existing key keeps its place. Iterators
// stay valid until their element is erased.
//
// Serialised as a JSON object: written in insertion order, read in document
// order. Plain std::map<std::string, V> is serialised the same way (in key order).
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "engine/assets/Serialization.h"

namespace engine {

template <typename K, typename V>
class OrderedMap {
  using List = std::list<std::pair<const K, V>>;

 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;
  using size_type = std::size_t;
  using iterator = typename List::iterator;
  using const_iterator = typename List::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<std::pair<K, V>> items) {
    for (const auto& [k, v] : items) insert_or_assign(k, v);
  }
  OrderedMap(const OrderedMap& other) : items_(other.items_) { Reindex(); }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      items_ = other.items_;
      Reindex();
    }
    return *this;
  }
  // A moved list keeps its nodes, so the index stays valid.
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const_iterator cbegin() const { return items_.cbegin(); }
  const_iterator cend() const { return items_.cend(); }

  size_type size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    index_.clear();
    items_.clear();
  }

  iterator find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? items_.end() : it->second;
  }
  const_iterator find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? items_.cend() : const_iterator(it->second);
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }
  size_type count(const K& key) const { return index_.count(key); }

  // A missing key is appended with a default value.
  V& operator[](const K& key) { return try_emplace(key).first->second; }
  V& at(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) throw std::out_of_range("OrderedMap::at: no such key");
    return it->second->second;
  }
  const V& at(const K& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) throw std::out_of_range("OrderedMap::at: no such key");
    return it->second->second;
  }

  // Appends when the key is new; an existing entry is left as it is.
  template <typename... Args>
  std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
    auto found = index_.find(key);
    if (found != index_.end()) return {found->second, false};
    items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::forward<Args>(args)...));
    auto it = std::prev(items_.end());
    index_.emplace(key, it);
    return {it, true};
  }
  std::pair<iterator, bool> insert(const K& key, V value) { return try_emplace(key, std::move(value)); }
  // Replaces the value of an existing key in its place, or appends.
  std::pair<iterator, bool> insert_or_assign(const K& key, V value) {
    auto [it, added] = try_emplace(key);
    it->second = std::move(value);
    return {it, added};
  }

  size_type erase(const K& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return 0;
    items_.erase(found->second);
    index_.erase(found);
    return 1;
  }
  iterator erase(const_iterator pos) {
    index_.erase(pos->first);
    return items_.erase(pos);
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.items_ == b.items_; }

 private:
  void Reindex() {
    index_.clear();
    for (auto it = items_.begin(); it != items_.end(); ++it) index_.emplace(it->first, it);
  }

  List items_;
  std::map<K, iterator> index_;
};

namespace detail {
template <typename Map>
void ReadTextKeyed(const Json& v, Map& out, ReadContext& ctx) {
  if (ctx.strict) {
    // A null entry stays a default one.
    if (!v.is_object()) ctx.WrongShape(v, "an object");
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto& entry = out[it.key()];
      if (it.value().is_null()) continue;
      PathScope at(ctx, ctx.PathOf(it.key()));
      Serial<typename Map::mapped_type>::Read(it.value(), entry, ctx);
    }
    return;
  }
  if (v.is_null()) {
    out.clear();
    return;
  }
  if (!v.is_object()) {
    ctx.Error("expected an object of named entries");
    return;
  }
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) Serial<typename Map::mapped_type>::Read(it.value(), out[it.key()], ctx);
}

template <typename Map>
void WriteTextKeyed(Json& v, const Map& in, WriteContext& ctx) {
  v = Json::object();
  for (const auto& [key, value] : in) {
    Json j;
    Serial<typename Map::mapped_type>::Write(j, value, ctx);
    v[key] = std::move(j);
  }
}
}  // namespace detail

template <typename V>
struct Serial<OrderedMap<std::string, V>> {
  static void Read(const Json& v, OrderedMap<std::string, V>& out, ReadContext& ctx) {
    detail::ReadTextKeyed(v, out, ctx);
  }
  static void Write(Json& v, const OrderedMap<std::string, V>& in, WriteContext& ctx) {
    detail::WriteTextKeyed(v, in, ctx);
  }
};

template <typename V>
struct Serial<std::map<std::string, V>> {
  static void Read(const Json& v, std::map<std::string, V>& out, ReadContext& ctx) {
    detail::ReadTextKeyed(v, out, ctx);
  }
  static void Write(Json& v, const std::map<std::string, V>& in, WriteContext& ctx) {
    detail::WriteTextKeyed(v, in, ctx);
  }
};

}  // namespace engine
