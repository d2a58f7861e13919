#pragma once
// The host's JSON type: nlohmann's JSON keeping object members in the order
// they were written (files rely on it), over an object map with a hash index,
// so reading or building an object of n members costs O(n), not O(n^2).
// Small objects (most of a file's: records of a few members) are searched in
// place and get no index, which saves an allocation per member.
//
// Texts from outside go through ParseJson, which refuses nesting deeper than
// kMaxJsonDepth before anything is built: nlohmann's parser, copies and
// destructor recurse once per level, so a file could otherwise exhaust the stack.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedOrderedMap {
 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<const Key, T>;
  using Container = std::vector<value_type, Allocator>;
  using allocator_type = Allocator;
  using size_type = typename Container::size_type;
  using difference_type = typename Container::difference_type;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using reverse_iterator = typename Container::reverse_iterator;
  using const_reverse_iterator = typename Container::const_reverse_iterator;
  using key_compare = std::equal_to<>;

  IndexedOrderedMap() = default;
  explicit IndexedOrderedMap(const Allocator& alloc) : items_(alloc) {}
  template <class It>
  IndexedOrderedMap(It first, It last, const Allocator& alloc = Allocator()) : items_(alloc) {
    for (; first != last; ++first) insert(*first);
  }
  IndexedOrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : items_(alloc) {
    for (const auto& v : init) insert(v);
  }
  IndexedOrderedMap(const IndexedOrderedMap&) = default;
  IndexedOrderedMap(IndexedOrderedMap&&) noexcept = default;
  IndexedOrderedMap& operator=(const IndexedOrderedMap& other) {
    if (this != &other) {
      // value_type has a const key, so the vector cannot be assigned element by element.
      IndexedOrderedMap copy(other);
      swap(copy);
    }
    return *this;
  }
  IndexedOrderedMap& operator=(IndexedOrderedMap&& other) noexcept {
    swap(other);
    return *this;
  }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }
  reverse_iterator rbegin() noexcept { return items_.rbegin(); }
  reverse_iterator rend() noexcept { return items_.rend(); }
  const_reverse_iterator rbegin() const noexcept { return items_.rbegin(); }
  const_reverse_iterator rend() const noexcept { return items_.rend(); }
  size_type size() const noexcept { return items_.size(); }
  size_type max_size() const noexcept { return items_.max_size(); }
  bool empty() const noexcept { return items_.empty(); }
  void clear() noexcept {
    items_.clear();
    index_.clear();
  }
  void reserve(size_type n) {
    items_.reserve(n);
    if (n > kLinearSearch) index_.reserve(n);
  }
  void swap(IndexedOrderedMap& other) noexcept {
    items_.swap(other.items_);
    index_.swap(other.index_);
  }
  allocator_type get_allocator() const { return items_.get_allocator(); }
  value_type& front() { return items_.front(); }
  value_type& back() { return items_.back(); }

  template <class K>
  std::pair<iterator, bool> emplace(K&& key, T&& t) {
    if (auto it = find(key); it != end()) return {it, false};
    return {Append(Key(std::forward<K>(key)), std::move(t)), true};
  }
  std::pair<iterator, bool> emplace(const key_type& key, T&& t) {
    if (auto it = find(key); it != end()) return {it, false};
    return {Append(key, std::move(t)), true};
  }
  std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) {
    if (auto it = find(value.first); it != end()) return {it, false};
    return {Append(value.first, T(value.second)), true};
  }
  template <class InputIt>
  void insert(InputIt first, InputIt last) {
    for (; first != last; ++first) insert(*first);
  }

  template <class K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key), T{}).first->second;
  }
  T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
  template <class K>
  const T& operator[](K&& key) const {
    return at(std::forward<K>(key));
  }

  template <class K>
  T& at(const K& key) {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("key not found");
    return it->second;
  }
  template <class K>
  const T& at(const K& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("key not found");
    return it->second;
  }

  template <class K>
  iterator find(const K& key) {
    return begin() + static_cast<difference_type>(Position(View(key)));
  }
  template <class K>
  const_iterator find(const K& key) const {
    return begin() + static_cast<difference_type>(Position(View(key)));
  }
  template <class K>
  size_type count(const K& key) const {
    return Position(View(key)) == items_.size() ? 0 : 1;
  }
  template <class K>
  bool contains(const K& key) const {
    return count(key) != 0;
  }

  template <class K, class = std::enable_if_t<!std::is_convertible_v<K, const_iterator>>>
  size_type erase(const K& key) {
    auto it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }
  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(const_iterator pos) { return erase(begin() + (pos - cbegin())); }
  iterator erase(iterator first, iterator last) {
    if (first == last) return first;
    const auto from = static_cast<size_type>(first - begin());
    const auto count = static_cast<size_type>(last - first);
    // Rebuilt without the range (the keys are const, so elements cannot be moved over each other).
    Container kept(items_.get_allocator());
    kept.reserve(items_.size() - count);
    for (size_type i = 0; i < items_.size(); ++i)
      if (i < from || i >= from + count) kept.emplace_back(std::move(const_cast<Key&>(items_[i].first)), std::move(items_[i].second));
    items_.swap(kept);
    Reindex();
    return begin() + static_cast<difference_type>(from);
  }

  friend bool operator==(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.items_ == b.items_; }
  friend bool operator!=(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return !(a == b); }
  friend bool operator<(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.items_ < b.items_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  };
  template <class K>
  static std::string_view View(const K& key) {
    if constexpr (std::is_convertible_v<const K&, std::string_view>) return std::string_view(key);
    else return std::string_view(key.data(), key.size());
  }
  // Up to this many members a search walks the members; past it the index answers.
  static constexpr size_type kLinearSearch = 12;

  // The member's place, or size() when there is none.
  size_type Position(std::string_view key) const {
    if (items_.size() <= kLinearSearch) {
      for (size_type i = 0; i < items_.size(); ++i)
        if (View(items_[i].first) == key) return i;
      return items_.size();
    }
    auto i = index_.find(key);
    return i == index_.end() ? items_.size() : i->second;
  }
  iterator Append(Key key, T&& value) {
    const size_type at = items_.size();
    items_.emplace_back(std::move(key), std::move(value));
    // The index points into the vector's own key strings, which moving the
    // vector's storage would invalidate: so it keeps its own copies.
    if (at == kLinearSearch)
      Reindex();
    else if (at > kLinearSearch)
      index_.emplace(std::string(items_.back().first), at);
    return begin() + static_cast<difference_type>(at);
  }
  void Reindex() {
    index_.clear();
    if (items_.size() <= kLinearSearch) return;
    index_.reserve(items_.size());
    for (size_type i = 0; i < items_.size(); ++i) index_.emplace(std::string(items_[i].first), i);
  }

  Container items_;
  std::unordered_map<std::string, size_type, Hash, Equal> index_;
};

using Json = nlohmann::basic_json<IndexedOrderedMap>;

// Deepest nesting of arrays and objects a text may have.
inline constexpr int kMaxJsonDepth = 200;

// The nesting depth of a JSON text (strings skipped), counted without
// building anything; stops counting once it passes `limit`.
int JsonNestingDepth(std::string_view text, int limit = kMaxJsonDepth);

// Parses a text from outside: nullopt with `*error` set when it is not JSON
// or nests deeper than kMaxJsonDepth.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

// The same for readers with their own error texts: a discarded value when the
// text is not JSON or nests too deep; `*tooDeep` then says the second.
Json ParseJsonOrDiscarded(std::string_view text, std::string* tooDeep = nullptr);

}  // namespace engine
