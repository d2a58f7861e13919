#pragma once
// A growable list whose backing arrays are recycled through a pool per element
// type, so lists that grow and shrink often do not allocate each time. Items
// are reached directly by index; `size` counts the valid items and the array
// behind them may be longer.
//
// The pools are plain statics: use a BetterList from the main thread only.
// An array goes back to its pool through Release, Trim and growth; a list that
// is destroyed simply drops its array (so destruction order never matters).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace KPFramework {

// A fixed-length array shared by reference: copies name the same storage.
// Indexing outside [0, Length) throws std::out_of_range.
template <typename T>
class PooledArray {
 public:
  PooledArray() = default;
  explicit PooledArray(int length)
      : data_(length > 0 ? std::make_shared<T[]>(static_cast<std::size_t>(length)) : nullptr),
        length_(length > 0 ? length : 0) {}
  PooledArray(const PooledArray&) = default;
  PooledArray& operator=(const PooledArray&) = default;
  // A moved-from array is no array, length 0 included.
  PooledArray(PooledArray&& other) noexcept
      : data_(std::move(other.data_)), length_(std::exchange(other.length_, 0)) {}
  PooledArray& operator=(PooledArray&& other) noexcept {
    data_ = std::move(other.data_);
    length_ = std::exchange(other.length_, 0);
    return *this;
  }

  int Length() const { return length_; }
  explicit operator bool() const { return data_ != nullptr; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + length_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + length_; }

  T& operator[](int index) { return data_[Checked(index)]; }
  const T& operator[](int index) const { return data_[Checked(index)]; }

  // Identity, not contents: true when both name the same storage.
  bool SameArray(const PooledArray& other) const { return data_ == other.data_; }

 private:
  std::size_t Checked(int index) const {
    if (index < 0 || index >= length_)
      throw std::out_of_range("array index " + std::to_string(index) + " outside length " +
                              std::to_string(length_));
    return static_cast<std::size_t>(index);
  }

  std::shared_ptr<T[]> data_;
  int length_ = 0;
};

// The frame clock the pools measure disuse with, shared by every element type:
// the engine's frame count unless a test sets another source.
struct BufferPoolClock {
  static inline std::function<int()> FrameSource;
  static int Now() { return FrameSource ? FrameSource() : engine::Time::frameCount(); }
};

// The minimal sorted-array list that holds a pool: capacity starts at 4 and doubles.
template <typename T>
class BufferPoolNodeList {
 public:
  int Count() const { return size; }
  T& operator[](int index) { return buffer[index]; }
  const T& operator[](int index) const { return buffer[index]; }

  void Add(T item) { Insert(size, std::move(item)); }
  void Insert(int index, T item) {
    if (index < 0 || index > size) throw std::out_of_range("pool node index out of range");
    if (size == capacity) Grow();
    for (int i = size; i > index; --i) buffer[i] = std::move(buffer[i - 1]);
    buffer[index] = std::move(item);
    ++size;
  }
  void Clear() {
    buffer.reset();
    size = capacity = 0;
  }

 private:
  void Grow() {
    const int next = capacity == 0 ? 4 : capacity * 2;
    auto bigger = std::make_unique<T[]>(static_cast<std::size_t>(next));
    for (int i = 0; i < size; ++i) bigger[i] = std::move(buffer[i]);
    buffer = std::move(bigger);
    capacity = next;
  }

  std::unique_ptr<T[]> buffer;
  int size = 0;
  int capacity = 0;
};

template <typename T>
class BetterList {
 public:
  using CompareFunc = std::function<int(const T& left, const T& right)>;

  // Arrays of one exact length waiting to be reused.
  struct BufferPoolNode {
    int bufferLength = 0;
    int lastUsedFrame = 0;
    std::list<PooledArray<T>> bufferPool;
  };

  // A pool whose length is not a power of two is emptied after this many frames unused.
  static constexpr int collectCondition = 12000;

  // Read-only views of the state; change it through the operations.
  const PooledArray<T>& buffer = buffer_;
  const int& size = size_;

  BetterList() = default;
  BetterList(const BetterList&) = delete;  // two lists must never own one array
  BetterList& operator=(const BetterList&) = delete;
  BetterList(BetterList&& other) noexcept
      : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0)),
        handedOut_(std::exchange(other.handedOut_, false)) {}
  BetterList& operator=(BetterList&& other) noexcept {
    if (this != &other) {
      buffer_ = std::move(other.buffer_);
      size_ = std::exchange(other.size_, 0);
      handedOut_ = std::exchange(other.handedOut_, false);
    }
    return *this;
  }

  // Indexing outside [0, size) is logged as an error and lands on a scratch
  // value that is reset to T{} on every such access: a read gives T{}, a write
  // is dropped.
  T& operator[](int index) {
    if (InRange(index)) return buffer_.data()[index];
    return OutOfRange(index);
  }
  const T& operator[](int index) const {
    if (InRange(index)) return buffer_.data()[index];
    return OutOfRange(index);
  }

  // Range-for walks items 0 .. size - 1.
  T* begin() { return buffer_.data(); }
  T* end() { return buffer_.data() + size_; }
  const T* begin() const { return buffer_.data(); }
  const T* end() const { return buffer_.data() + size_; }

  void Add(T item) {
    if (!buffer_ || size_ == buffer_.Length()) ResizeBuffer(true, size_ + 1);
    buffer_.data()[size_++] = std::move(item);
  }

  // Appends min(collection length, rangeCount) items.
  void AddRange(std::span<const T> collection, int rangeCount = INT_MAX) {
    InsertRange(size_, 0, collection, rangeCount);
  }

  // An index outside [0, size) appends.
  void Insert(int index, T item) {
    if (index < 0 || index >= size_) {
      Add(std::move(item));
      return;
    }
    if (size_ == buffer_.Length()) ResizeBuffer(true, size_ + 1);
    T* items = buffer_.data();
    std::move_backward(items + index, items + size_, items + size_ + 1);
    items[index] = std::move(item);
    ++size_;
  }

  // Inserts min(collection length, rangeCount) items at index. An index outside
  // [0, size] throws std::out_of_range; an empty collection inserts nothing.
  void InsertRange(int index, std::span<const T> collection, int rangeCount = INT_MAX) {
    InsertRange(index, 0, collection, rangeCount);
  }
  // The same from collection[collectionStartIndex]; a start index outside
  // [0, collection length] throws std::out_of_range too.
  void InsertRange(int index, int collectionStartIndex, std::span<const T> collection,
                   int rangeCount = INT_MAX) {
    if (index < 0 || index > size_)
      throw std::out_of_range("insert index " + std::to_string(index) + " outside 0.." + std::to_string(size_));
    const auto available = static_cast<long long>(collection.size());
    if (collectionStartIndex < 0 || collectionStartIndex > available)
      throw std::out_of_range("collection start index " + std::to_string(collectionStartIndex) +
                              " outside 0.." + std::to_string(available));
    const long long wanted = std::min<long long>(available - collectionStartIndex, std::max(rangeCount, 0));
    if (wanted <= 0) return;
    if (wanted > INT_MAX - size_) throw std::length_error("BetterList cannot hold that many items");
    const int count = static_cast<int>(wanted);
    const auto source = collection.subspan(static_cast<std::size_t>(collectionStartIndex),
                                           static_cast<std::size_t>(count));

    // Inserting a part of this very list: growing moves and clears the old array.
    std::vector<T> copy;
    if (Overlaps(source)) copy.assign(source.begin(), source.end());
    const std::span<const T> items = copy.empty() ? source : std::span<const T>(copy);

    if (!buffer_ || size_ + count > buffer_.Length()) ResizeBuffer(true, size_ + count);
    T* data = buffer_.data();
    std::move_backward(data + index, data + size_, data + size_ + count);
    std::copy(items.begin(), items.end(), data + index);
    size_ += count;
  }

  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  int IndexOf(const T& item) const {
    for (int i = 0; i < size_; ++i)
      if (buffer_.data()[i] == item) return i;
    return -1;
  }
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }
  // Out of range does nothing; the freed last slot is cleared.
  void RemoveAt(int index) {
    if (!InRange(index)) return;
    T* items = buffer_.data();
    std::move(items + index + 1, items + size_, items + index);
    items[--size_] = T{};
  }
  // The last item (its slot cleared), or T{} when empty.
  T Pop() {
    if (size_ == 0) return T{};
    T item = std::move(buffer_.data()[--size_]);
    buffer_.data()[size_] = T{};
    return item;
  }

  // Size 0; the array and its contents stay.
  void Clear() { size_ = 0; }
  // Size 0; the array goes back to the pool.
  void Release() {
    GiveBack(std::move(buffer_), BufferPoolClock::Now());
    buffer_ = PooledArray<T>();
    size_ = 0;
  }
  void Reserve(int capacity) {
    if (capacity > buffer_.Length()) ResizeBuffer(true, capacity);
  }
  // Empty: the array goes back to the pool. Otherwise the items move to an
  // array of exactly `size` items.
  void Trim() {
    if (size_ == 0) {
      if (buffer_) Release();
    } else if (size_ < buffer_.Length()) {
      ResizeBuffer(false, size_);
    }
  }
  // Trims, then returns the list's own array (no array when empty). That array
  // now belongs to the caller too, so the pool never takes it back.
  PooledArray<T> ToArray() {
    Trim();
    if (buffer_) handedOut_ = true;
    return buffer_;
  }

  // Exchange sort of neighbours, swapping when compare answers above 0; each
  // pass starts just before the first swap of the previous one. Stable.
  void Sort(const CompareFunc& compare) {
    if (!compare) {
      engine::Log::Error("BetterList::Sort needs a comparer");
      return;
    }
    T* items = buffer_.data();
    int start = 0;
    for (bool swapped = true; swapped;) {
      swapped = false;
      int firstSwap = -1;
      for (int i = start; i + 1 < size_; ++i) {
        if (compare(items[i], items[i + 1]) > 0) {
          std::swap(items[i], items[i + 1]);
          if (!swapped) firstSwap = i;
          swapped = true;
        }
      }
      start = std::max(firstSwap - 1, 0);
    }
  }

  // Pool inspection and reset, for tests.
  static int PooledCount(int length) {
    auto& pool = Pool();
    const int at = LowerBound(pool, length);
    if (at >= pool.bufferMap.Count() || pool.bufferMap[at].bufferLength != length) return 0;
    return static_cast<int>(pool.bufferMap[at].bufferPool.size());
  }
  static void ResetPool() { Pool() = PoolState(); }

 private:
  struct PoolState {
    BufferPoolNodeList<BufferPoolNode> bufferMap;  // sorted by bufferLength ascending
    std::list<PooledArray<T>> invalidNode;         // spare list nodes, reused by splicing
    int collectIndex = 0;
    int lastCleanFrame = INT_MIN;
  };

  static PoolState& Pool() {
    static PoolState pool;
    return pool;
  }

  bool InRange(int index) const { return index >= 0 && index < size_ && index < buffer_.Length(); }

  T& OutOfRange(int index) const {
    engine::Log::Errorf("BetterList index {} is out of range (size {})", index, size_);
    static thread_local T scratch{};
    scratch = T{};
    return scratch;
  }

  bool Overlaps(std::span<const T> items) const {
    if (!buffer_ || items.empty()) return false;
    std::less<const T*> before;
    const T* first = buffer_.data();
    const T* last = first + buffer_.Length();
    return before(items.data(), last) && before(first, items.data() + items.size());
  }

  // Index of the first node whose length is at least `length` (Count() when none).
  static int LowerBound(PoolState& pool, int length) {
    int lo = 0, hi = pool.bufferMap.Count();
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (pool.bufferMap[mid].bufferLength - length < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  static BufferPoolNode& NodeOfLength(PoolState& pool, int length) {
    const int at = LowerBound(pool, length);
    if (at < pool.bufferMap.Count() && pool.bufferMap[at].bufferLength == length) return pool.bufferMap[at];
    BufferPoolNode node;
    node.bufferLength = length;
    pool.bufferMap.Insert(at, std::move(node));
    return pool.bufferMap[at];
  }

  // At most once per frame: look at one node and empty its pool when it has
  // not been used for collectCondition frames. Power-of-two lengths, the ones
  // growth asks for, are always kept.
  static void CleanStep(PoolState& pool, int frame) {
    if (pool.lastCleanFrame == frame) return;
    pool.lastCleanFrame = frame;
    if (pool.bufferMap.Count() == 0) return;
    if (pool.collectIndex >= pool.bufferMap.Count()) pool.collectIndex = 0;
    BufferPoolNode& node = pool.bufferMap[pool.collectIndex++];
    const int length = node.bufferLength;
    const bool powerOfTwo = length > 0 && (length & (length - 1)) == 0;
    if (powerOfTwo) return;
    if (static_cast<long long>(frame) - node.lastUsedFrame >= collectCondition) {
      for (auto& array : node.bufferPool) array = PooledArray<T>();
      pool.invalidNode.splice(pool.invalidNode.end(), node.bufferPool);
      node.lastUsedFrame = frame;
    }
  }

  // Puts an array into the pool of its exact length, cleared so that it keeps
  // nothing alive. An array handed out by ToArray is never taken back.
  void GiveBack(PooledArray<T> array, int frame) {
    const bool handedOut = std::exchange(handedOut_, false);
    if (!array || handedOut) return;
    std::fill(array.begin(), array.end(), T{});
    auto& pool = Pool();
    BufferPoolNode& node = NodeOfLength(pool, array.Length());
    node.lastUsedFrame = frame;
    if (pool.invalidNode.empty()) {
      node.bufferPool.push_front(std::move(array));
    } else {
      pool.invalidNode.front() = std::move(array);
      node.bufferPool.splice(node.bufferPool.begin(), pool.invalidNode, pool.invalidNode.begin());
    }
  }

  // Moves the items to an array of at least `needed` items (expand) or of
  // exactly `needed` items (trim), taken from the pool when one fits.
  void ResizeBuffer(bool expand, int needed) {
    auto& pool = Pool();
    const int frame = BufferPoolClock::Now();
    CleanStep(pool, frame);

    const long long length = buffer_.Length();
    long long minLength = needed, desired = needed;
    if (expand) {
      minLength = std::max<long long>({buffer_ ? length + 1 : 0, 32, needed});
      desired = buffer_ ? std::max<long long>(2 * length, 32) : 32;
      if (desired < needed) desired = (2 * std::max<long long>(32, needed)) / 64 * 64;
      if (desired > INT_MAX) desired = std::max<long long>(minLength, needed);
      if (minLength > INT_MAX) throw std::length_error("BetterList cannot grow that far");
    }

    BufferPoolNode* chosen = nullptr;
    const int at = LowerBound(pool, static_cast<int>(minLength));
    if (expand) {
      for (int i = at; i < pool.bufferMap.Count() && !chosen; ++i)
        if (!pool.bufferMap[i].bufferPool.empty()) chosen = &pool.bufferMap[i];
    } else if (at < pool.bufferMap.Count() && pool.bufferMap[at].bufferLength == needed &&
               !pool.bufferMap[at].bufferPool.empty()) {
      chosen = &pool.bufferMap[at];
    }
    if (!chosen) chosen = &NodeOfLength(pool, static_cast<int>(desired));
    chosen->lastUsedFrame = frame;

    PooledArray<T> next;
    if (chosen->bufferPool.empty()) {
      next = PooledArray<T>(static_cast<int>(desired));
    } else {
      next = std::move(chosen->bufferPool.front());
      pool.invalidNode.splice(pool.invalidNode.begin(), chosen->bufferPool, chosen->bufferPool.begin());
    }

    if (buffer_) std::move(buffer_.begin(), buffer_.begin() + size_, next.begin());
    PooledArray<T> old = std::exchange(buffer_, std::move(next));
    GiveBack(std::move(old), frame);
  }

  PooledArray<T> buffer_;
  int size_ = 0;
  bool handedOut_ = false;  // buffer_ was returned by ToArray
};

}  // namespace KPFramework
