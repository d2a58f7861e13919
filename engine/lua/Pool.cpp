/*
 * Acts as a Lua state's allocator, recycling small blocks through free lists by size and leaving
 * larger ones to the C heap. Alloc picks the route from the old and new sizes; Take and Give share
 * the free lists and the current chunk. Blocks carry no header, so the osize Lua reports is what
 * leads a block back to its list.
 */
#include "engine/lua/Pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace engine::lua::detail {

SmallPool::~SmallPool() {
  for (void* c : chunks_) std::free(c);
}

// Classes are 16 bytes apart: 1 to 16 bytes is class 0, 17 to 32 is class 1, and 256 is class 15.
void* SmallPool::Take(std::size_t n) noexcept {
  const std::size_t cls = ClassOf(n);
  if (FreeNode* f = free_[cls]) {
    free_[cls] = f->next;
    return f;
  }
  const std::size_t size = (cls + 1) * kGranule;
  if (left_ < size) {
    void* chunk = std::malloc(kChunk);
    if (!chunk) return nullptr;
    try {
      chunks_.push_back(chunk);
    } catch (...) {
      std::free(chunk);
      return nullptr;
    }
    ++heapAllocations_;
    // The tail of the old chunk goes to the free lists it fits.
    while (left_ >= kGranule) {
      // With 48 bytes left and 64 wanted, the 48 become one free block of class 2.
      const std::size_t piece = std::min(left_, kMaxSmall) / kGranule * kGranule;
      Give(cursor_, piece);
      cursor_ += piece;
      left_ -= piece;
    }
    cursor_ = static_cast<char*>(chunk);
    left_ = kChunk;
  }
  void* p = cursor_;
  cursor_ += size;
  left_ -= size;
  return p;
}

void SmallPool::Give(void* p, std::size_t n) noexcept {
  auto* f = static_cast<FreeNode*>(p);
  const std::size_t cls = ClassOf(n);
  f->next = free_[cls];
  free_[cls] = f;
}

void* SmallPool::Large(void* ptr, std::size_t nsize) noexcept {
  void* p = std::realloc(ptr, nsize);
  if (p && !ptr) ++heapAllocations_;
  return p;
}

void* SmallPool::Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept {
  auto* pool = static_cast<SmallPool*>(ud);
  if (!ptr) osize = 0;  // osize is then the kind of object, not a size
  const bool oldSmall = ptr && osize <= kMaxSmall;
  if (nsize == 0) {
    if (oldSmall) pool->Give(ptr, osize);
    else std::free(ptr);
    return nullptr;
  }
  const bool newSmall = nsize <= kMaxSmall;
  if (!ptr) return newSmall ? pool->Take(nsize) : pool->Large(nullptr, nsize);
  // Growing from 20 to 30 bytes stays in class 1, so the block need not move.
  if (oldSmall && newSmall && ClassOf(osize) == ClassOf(nsize)) return ptr;
  if (!oldSmall && !newSmall) return std::realloc(ptr, nsize);
  void* p = newSmall ? pool->Take(nsize) : pool->Large(nullptr, nsize);
  // The old block is still untouched here, as Lua expects when an allocation fails.
  if (!p) return nullptr;
  std::memcpy(p, ptr, std::min(osize, nsize));
  if (oldSmall) pool->Give(ptr, osize);
  else std::free(ptr);
  return p;
}

}  // namespace engine::lua::detail
