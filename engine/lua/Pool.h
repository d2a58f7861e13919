#pragma once
// The Lua heap of a State: small blocks (Lua's tables, strings, closures and
// userdata are mostly under 256 bytes) come from per-size free lists carved
// out of 64 KB chunks, so the garbage a script makes and drops every frame
// (a vector read, a temporary table) is recycled without touching malloc.
// Larger blocks go to the C heap. Everything is released with the pool,
// after lua_close. Single-threaded, like the state.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::lua::detail {

class SmallPool {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMaxSmall = 256;
  static constexpr std::size_t kChunk = 64 * 1024;

  SmallPool() = default;
  SmallPool(const SmallPool&) = delete;
  SmallPool& operator=(const SmallPool&) = delete;
  ~SmallPool();

  // lua_Alloc: ud is the pool.
  static void* Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept;

  // Blocks taken from the C heap so far (chunks and large blocks).
  std::int64_t heapAllocations() const { return heapAllocations_; }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  static std::size_t ClassOf(std::size_t n) { return (n + kGranule - 1) / kGranule - 1; }
  void* Take(std::size_t n) noexcept;
  void Give(void* p, std::size_t n) noexcept;
  void* Large(void* ptr, std::size_t nsize) noexcept;

  FreeNode* free_[kMaxSmall / kGranule] = {};
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::vector<void*> chunks_;
  std::int64_t heapAllocations_ = 0;
};

// New states use a pool (State::SetPooledHeap).
bool PooledHeap();

}  // namespace engine::lua::detail
