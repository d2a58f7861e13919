// The Lua heap of a state: contents survive every kind of resize, and the
// garbage of a busy loop is recycled rather than taken from malloc again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/lua/Lua.h"
#include "engine/lua/Pool.h"

namespace {

using engine::lua::detail::SmallPool;

TEST(LuaHeap, ResizesKeepTheContentsAcrossSmallAndLargeBlocks) {
  SmallPool pool;
  // new, grow within a class, grow to another class, to a large block, shrink back, free
  const std::vector<std::size_t> sizes = {8, 12, 40, 256, 257, 5000, 100, 3};
  void* p = SmallPool::Alloc(&pool, nullptr, 4 /* a kind, not a size */, sizes[0]);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5a, sizes[0]);
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    p = SmallPool::Alloc(&pool, p, sizes[i - 1], sizes[i]);
    ASSERT_NE(p, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t b = 0; b < std::min(sizes[i - 1], sizes[i]); ++b) ASSERT_EQ(bytes[b], 0x5a) << sizes[i];
    std::memset(p, 0x5a, sizes[i]);
  }
  EXPECT_EQ(SmallPool::Alloc(&pool, p, sizes.back(), 0), nullptr);
  // A freed block of a class is the next one handed out for it.
  void* a = SmallPool::Alloc(&pool, nullptr, 0, 30);
  SmallPool::Alloc(&pool, a, 30, 0);
  EXPECT_EQ(SmallPool::Alloc(&pool, nullptr, 0, 32), a);
}

TEST(LuaHeap, ABusyLoopsGarbageIsRecycled) {
  engine::lua::State lua;
  if (lua.HeapAllocations() < 0) GTEST_SKIP() << "this build keeps Lua on the C heap";
  ASSERT_TRUE(lua.DoString("for i = 1, 1000 do local t = {x = i} end collectgarbage()", "warm").ok());
  const auto before = lua.HeapAllocations();
  ASSERT_TRUE(lua.DoString(R"(
    local s = 0
    for i = 1, 200000 do local t = {x = i, y = i}; s = s + t.x end
    local big = string.rep("a", 100000)
    local grow = {}
    for i = 1, 5000 do grow[i] = i end
    assert(#big == 100000 and #grow == 5000 and s > 0)
  )", "busy").ok());
  // 200,000 tables made and dropped; a few chunks and the large blocks from malloc.
  EXPECT_LT(lua.HeapAllocations() - before, 100);
}

}  // namespace
