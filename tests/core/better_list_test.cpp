/*
 * Checks a growable list whose arrays come from pools shared by all lists of one element type.
 * Adding to a list without room asks the pools for an array; growth, Trim and Release hand the old
 * one back, while ToArray takes an array out of that cycle because the caller now holds it. The
 * list's size marks the live items and its buffer shows the whole array, so freed slots are read
 * through buffer. Looking for an array also drives the cleaning of idle pools, timed by the frame
 * number from BufferPoolClock. Pools outlive the lists, so pool counts depend on the reset before
 * each test.
 */
#include "core/BetterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

using KPFramework::BetterList;
using KPFramework::BufferPoolClock;
using KPFramework::PooledArray;

namespace {

// Copies the live items only, since the list's iterators stop at size and not at the end of the
// array. Spare capacity therefore never shows up in a comparison.
template <typename T>
std::vector<T> Items(const BetterList<T>& list) {
  return std::vector<T>(list.begin(), list.end());
}

// Collects the Error messages logged during its lifetime and ignores other log types. The handler
// captures this, so the object must stay where it was built and must remove the handler when it
// dies.
class LogCapture {
 public:
  LogCapture() {
    id_ = engine::Log::MessageReceived().Add(
        [this](const std::string& message, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) errors.push_back(message);
        });
  }
  ~LogCapture() { engine::Log::MessageReceived().Remove(id_); }
  std::vector<std::string> errors;

 private:
  engine::HandlerId id_ = 0;
};

// Each test starts with empty pools and a frame clock it drives itself.
class BetterListTest : public ::testing::Test {
 protected:
  // Pools are kept per element type, so each type whose pool counts are checked needs its own
  // reset.
  void SetUp() override {
    BetterList<int>::ResetPool();
    BetterList<std::string>::ResetPool();
    BufferPoolClock::FrameSource = [this] { return frame; };
  }
  // The frame source captures the fixture, so it is cleared before the fixture is destroyed; a
  // later call would otherwise reach a dead object.
  void TearDown() override {
    BufferPoolClock::FrameSource = nullptr;
    BetterList<int>::ResetPool();
    BetterList<std::string>::ResetPool();
  }
  int frame = 0;
};

TEST_F(BetterListTest, GrowsTo32Then64) {
  BetterList<int> list;
  EXPECT_FALSE(list.buffer);
  list.Add(0);
  EXPECT_EQ(list.buffer.Length(), 32);
  // Items 1 to 31 fill the 32 slots exactly. The next Add is the 33rd item and the first that
  // needs a longer array.
  for (int i = 1; i < 32; ++i) list.Add(i);
  EXPECT_EQ(list.buffer.Length(), 32);
  list.Add(32);
  EXPECT_EQ(list.buffer.Length(), 64);
  EXPECT_EQ(list.size, 33);
  std::vector<int> expected(33);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(Items(list), expected);
  EXPECT_EQ(BetterList<int>::PooledCount(32), 1);  // the outgrown array waits for reuse
}

TEST_F(BetterListTest, LargeReservationRoundsToMultipleOf64) {
  BetterList<int> list;
  list.Reserve(100);
  EXPECT_EQ(list.buffer.Length(), 192);  // 2 x 100 rounded down to 64s
  list.Reserve(50);                      // already enough
  EXPECT_EQ(list.buffer.Length(), 192);
  EXPECT_EQ(list.size, 0);
}

TEST_F(BetterListTest, ToArrayReturnsTheListsOwnTrimmedArray) {
  BetterList<int> list;
  for (int v : {7, 8, 9}) list.Add(v);
  // The list first trims its 32-slot array down to 3, then shares that exact array with the
  // caller. This is why the list's buffer and the result are the same array afterwards.
  PooledArray<int> array = list.ToArray();
  ASSERT_EQ(array.Length(), 3);
  EXPECT_TRUE(array.SameArray(list.buffer));
  EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{7, 8, 9}));
  list[0] = 70;  // one array, two views
  EXPECT_EQ(array[0], 70);
  // The array throws on a bad index, while the list itself logs and carries on.
  EXPECT_THROW(array[3], std::out_of_range);

  BetterList<int> empty;
  // With no items the result is a null array, not an array of length 0.
  EXPECT_FALSE(empty.ToArray());
}

TEST_F(BetterListTest, ArrayFromToArrayIsNeverHandedToAnotherList) {
  BetterList<int> owner;
  for (int v : {1, 2, 3}) owner.Add(v);
  PooledArray<int> kept = owner.ToArray();

  // The trimmed array is full at 3 of 3, so this Add must move to another one. The old array is
  // still held by the caller and stays out of the pool, which leaves the count for length 3 at 0.
  owner.Add(4);  // grows away from the handed-out array
  EXPECT_FALSE(kept.SameArray(owner.buffer));
  EXPECT_EQ(BetterList<int>::PooledCount(3), 0);

  BetterList<int> other;
  for (int v : {5, 6, 7}) other.Add(v);
  // Had the kept array been pooled, this request for length 3 would take it, and the 5, 6, 7 would
  // overwrite the caller's 1, 2, 3.
  other.Trim();  // asks for exactly 3 items
  EXPECT_FALSE(kept.SameArray(other.buffer));
  EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()), (std::vector<int>{1, 2, 3}));

  // Releasing right after ToArray does not give it back either.
  BetterList<int> third;
  for (int v : {8, 9, 10}) third.Add(v);
  PooledArray<int> alsoKept = third.ToArray();
  // The count is compared before and after the release, so the check does not rely on what the
  // earlier lists left in this pool.
  const int pooledBefore = BetterList<int>::PooledCount(3);
  third.Release();
  EXPECT_EQ(BetterList<int>::PooledCount(3), pooledBefore);
  EXPECT_EQ(std::vector<int>(alsoKept.begin(), alsoKept.end()), (std::vector<int>{8, 9, 10}));
}

TEST_F(BetterListTest, ReleasedArrayIsReusedByTheNextList) {
  BetterList<int> first;
  first.Add(1);
  // This second handle outlives the release, so the array can still be recognised when the next
  // list receives it.
  const PooledArray<int> released = first.buffer;
  first.Release();
  EXPECT_FALSE(first.buffer);
  EXPECT_EQ(first.size, 0);
  EXPECT_EQ(BetterList<int>::PooledCount(32), 1);

  BetterList<int> second;
  second.Add(2);
  EXPECT_TRUE(second.buffer.SameArray(released));
  EXPECT_EQ(BetterList<int>::PooledCount(32), 0);
  EXPECT_EQ(Items(second), std::vector<int>{2});
  EXPECT_EQ(second.buffer.data()[1], 0);  // pooled arrays come back cleared
}

TEST_F(BetterListTest, GrowthTakesALongerPooledArrayWhenThereIsOne) {
  BetterList<int> big;
  // Any pooled array that is long enough will do for growth. A new list needs only 32 slots, yet
  // it takes this longer array because the pool for 32 is empty.
  big.Reserve(256);
  const PooledArray<int> array = big.buffer;
  big.Release();

  BetterList<int> small;
  small.Add(1);
  EXPECT_TRUE(small.buffer.SameArray(array));
}

TEST_F(BetterListTest, TrimMovesToAnExactArrayOrReleases) {
  BetterList<std::string> list;
  list.Add("a");
  list.Add("b");
  // Trim copies the two items into an array of length 2 and returns the 32-slot one to its pool.
  list.Trim();
  EXPECT_EQ(list.buffer.Length(), 2);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(BetterList<std::string>::PooledCount(32), 1);

  list.Clear();
  // With size 0 there is nothing to keep, so Trim acts as a release: the buffer becomes null and
  // the array of length 2 goes to its pool.
  list.Trim();
  EXPECT_FALSE(list.buffer);
  EXPECT_EQ(BetterList<std::string>::PooledCount(2), 1);
}

TEST_F(BetterListTest, InsertPlacesOrAppends) {
  struct Case {
    const char* name;
    int index;
    std::vector<int> expected;
  };
  // An index from 0 to size - 1 inserts before that item. Any other index, even a negative one,
  // appends and does not throw, unlike InsertRange.
  const Case cases[] = {
      {"front", 0, {9, 1, 2, 3}},
      {"middle", 2, {1, 2, 9, 3}},
      {"at size appends", 3, {1, 2, 3, 9}},
      {"above size appends", 10, {1, 2, 3, 9}},
      {"negative appends", -1, {1, 2, 3, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BetterList<int> list;
    for (int v : {1, 2, 3}) list.Add(v);
    list.Insert(c.index, 9);
    EXPECT_EQ(Items(list), c.expected);
  }
}

TEST_F(BetterListTest, InsertIntoAFullArrayGrows) {
  BetterList<int> list;
  for (int i = 0; i < 32; ++i) list.Add(i);
  // The array is full at 32, so the insert has to grow and shift in one go. The old last item, 31,
  // moves from index 31 to index 32.
  list.Insert(0, -1);
  EXPECT_EQ(list.buffer.Length(), 64);
  EXPECT_EQ(list.size, 33);
  EXPECT_EQ(list[0], -1);
  EXPECT_EQ(list[32], 31);
}

TEST_F(BetterListTest, InsertRangeAndAddRange) {
  const std::vector<int> source{10, 20, 30};
  struct Case {
    const char* name;
    int index, start, count;
    std::vector<int> expected;
  };
  // The count is cut to what the source has left after start: start 1 and count 99 on three items
  // gives 20 and 30. A start equal to the source's length is allowed and leaves nothing to copy.
  const Case cases[] = {
      {"all at front", 0, 0, 99, {10, 20, 30, 1, 2}},
      {"two in the middle", 1, 0, 2, {1, 10, 20, 2}},
      {"from a start index", 2, 1, 99, {1, 2, 20, 30}},
      {"start at the end adds nothing", 0, 3, 99, {1, 2}},
      {"negative count adds nothing", 0, 0, -4, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BetterList<int> list;
    list.Add(1);
    list.Add(2);
    list.InsertRange(c.index, c.start, source, c.count);
    EXPECT_EQ(Items(list), c.expected);
  }

  BetterList<int> list;
  list.AddRange(source, 2);
  list.AddRange(source);
  list.AddRange(std::vector<int>{});
  EXPECT_EQ(Items(list), (std::vector<int>{10, 20, 10, 20, 30}));
}

TEST_F(BetterListTest, InsertRangeOutsideTheListThrows) {
  BetterList<int> list;
  list.Add(1);
  const std::vector<int> source{5, 6};
  // The index may run from 0 to size, so with one item 2 is already outside. The start may run
  // from 0 to the source's length, so 3 fails for a source of two. The checks come before any
  // change, which leaves the list as it was.
  EXPECT_THROW(list.InsertRange(2, source, 1), std::out_of_range);
  EXPECT_THROW(list.InsertRange(-1, source, 1), std::out_of_range);
  EXPECT_THROW(list.InsertRange(0, 3, source, 1), std::out_of_range);
  EXPECT_THROW(list.InsertRange(0, -1, source, 1), std::out_of_range);
  EXPECT_EQ(Items(list), std::vector<int>{1});
}

TEST_F(BetterListTest, AddRangeOfItselfSurvivesGrowing) {
  BetterList<int> list;
  for (int i = 0; i < 20; ++i) list.Add(i);
  // The copy must take the 20 original items, although the list swaps its 32-slot array for a
  // longer one on the way. Item 25, for example, must equal item 5.
  list.AddRange(list);  // 40 items: the array grows while the source is itself
  ASSERT_EQ(list.size, 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(list[i], i % 20);
}

TEST_F(BetterListTest, SearchAndRemoval) {
  BetterList<std::string> list;
  for (const char* s : {"a", "b", "c", "b"}) list.Add(s);
  EXPECT_TRUE(list.Contains("c"));
  EXPECT_FALSE(list.Contains("z"));
  EXPECT_EQ(list.IndexOf("b"), 1);
  EXPECT_EQ(list.IndexOf("z"), -1);

  EXPECT_TRUE(list.Remove("b"));  // the first one
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_FALSE(list.Remove("z"));
  // Size is now 3, so list[3] would be out of range; the slot is read from the array directly.
  // Clearing it stops the array from holding on to the old string.
  EXPECT_EQ(list.buffer.data()[3], "");  // freed slot cleared

  // Indexes outside the list are ignored without a throw, and the size stays 3.
  list.RemoveAt(7);
  list.RemoveAt(-1);
  EXPECT_EQ(list.size, 3);
  list.RemoveAt(0);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "b"}));

  EXPECT_EQ(list.Pop(), "b");
  EXPECT_EQ(list.buffer.data()[1], "");
  EXPECT_EQ(list.Pop(), "c");
  // Popping an empty list returns a default value and does not take the size below 0.
  EXPECT_EQ(list.Pop(), "");  // empty
  EXPECT_EQ(list.size, 0);
}

TEST_F(BetterListTest, ClearKeepsTheArrayAndItsContents) {
  BetterList<std::string> list;
  list.Add("kept");
  const PooledArray<std::string> array = list.buffer;
  // Clear only sets the size to 0. Unlike Release it keeps the array, and unlike RemoveAt it does
  // not clear the slots.
  list.Clear();
  EXPECT_EQ(list.size, 0);
  EXPECT_TRUE(list.buffer.SameArray(array));
  EXPECT_EQ(array[0], "kept");
  EXPECT_TRUE(Items(list).empty());
}

TEST_F(BetterListTest, OutOfRangeIndexingLogsAndDoesNotTouchTheList) {
  LogCapture log;
  BetterList<int> list;
  list.Add(5);
  list.Add(6);

  EXPECT_EQ(list[2], 0);
  EXPECT_EQ(list[-1], 0);
  // The write must not land anywhere a later read can see it: the same index reads 0 again on the
  // next line.
  list[7] = 99;  // dropped
  EXPECT_EQ(list[7], 0);
  const BetterList<int>& view = list;
  EXPECT_EQ(view[100], 0);
  BetterList<int> empty;
  EXPECT_EQ(empty[0], 0);

  EXPECT_EQ(Items(list), (std::vector<int>{5, 6}));
  // Each bad access logs once: indexes 2 and -1, the write and the read at 7, the const read at
  // 100, and the read on the empty list make six.
  ASSERT_EQ(log.errors.size(), 6u);
  EXPECT_NE(log.errors[0].find("index 2"), std::string::npos);
  EXPECT_NE(log.errors[0].find("size 2"), std::string::npos);

  list[1] = 60;  // in range: no log
  EXPECT_EQ(list[1], 60);
  EXPECT_EQ(log.errors.size(), 6u);
}

TEST_F(BetterListTest, SortIsStable) {
  using Item = std::pair<int, char>;
  const std::vector<Item> input{{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}, {3, 'f'}, {0, 'g'}, {2, 'h'}};
  // The comparer looks at the number only and returns a negative, zero or positive value. The
  // letters record the input order, so a swap among equal keys such as 3a, 3c and 3f shows up in
  // the result.
  const auto byKey = [](const Item& l, const Item& r) { return l.first - r.first; };

  BetterList<Item> list;
  list.AddRange(input);
  list.Sort(byKey);

  std::vector<Item> expected = input;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Item& l, const Item& r) { return l.first < r.first; });
  EXPECT_EQ(Items(list), expected);
}

TEST_F(BetterListTest, SortOrdersEveryShape) {
  const std::vector<std::vector<int>> inputs{
      {}, {1}, {2, 1}, {1, 2, 3, 4}, {4, 3, 2, 1}, {5, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5}, {1, 1, 1, 0}};
  for (const auto& input : inputs) {
    BetterList<int> list;
    list.AddRange(input);
    // Subtraction works as a comparer because the values are small. Operands far enough apart
    // would overflow int and give the wrong sign.
    list.Sort([](int l, int r) { return l - r; });
    std::vector<int> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Items(list), expected);
  }
}

TEST_F(BetterListTest, SortWithoutComparerLogs) {
  LogCapture log;
  BetterList<int> list;
  list.Add(2);
  list.Add(1);
  // A null comparer leaves the order alone and costs one error line.
  list.Sort(nullptr);
  EXPECT_EQ(Items(list), (std::vector<int>{2, 1}));
  EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(BetterListTest, CleaningDropsOddLengthsAfter12000IdleFrames) {
  // Pools of 3, 32 and 64, all last used at frame 0.
  {
    // Growing to 33 items leaves arrays of 32 and 64 in the pools. The second list then adds the
    // exact array of length 3.
    BetterList<int> grown;
    for (int i = 0; i < 33; ++i) grown.Add(i);
    grown.Release();
    BetterList<int> trimmed;
    for (int v : {1, 2, 3}) trimmed.Add(v);
    trimmed.Trim();
    trimmed.Release();
  }
  ASSERT_EQ(BetterList<int>::PooledCount(3), 1);
  ASSERT_EQ(BetterList<int>::PooledCount(32), 1);
  ASSERT_EQ(BetterList<int>::PooledCount(64), 1);

  // One cleaning step runs per frame when a list looks for an array; this one
  // only ever uses the 32 pool.
  BetterList<int> worker;
  // The loop counts with the fixture's own frame member, which is what the pool clock reads.
  // Releasing after each Add forces the next Add to look for an array again, and that lookup is
  // what runs a cleaning step.
  auto runFrames = [&](int from, int to) {
    for (frame = from; frame <= to; ++frame) {
      worker.Add(frame);
      worker.Release();
    }
  };

  // The highest idle time a step can see here is 11999 - 0, one frame short of the limit.
  runFrames(11990, 11999);  // every node examined, none idle long enough
  EXPECT_EQ(BetterList<int>::PooledCount(3), 1);

  // From frame 12000 the idle time reaches the limit. One step per frame is not sure to meet the
  // pool of 3 at once, so eleven frames give the cleaner time to get round to it.
  runFrames(12000, 12010);
  EXPECT_EQ(BetterList<int>::PooledCount(3), 0);
  EXPECT_EQ(BetterList<int>::PooledCount(64), 1);  // powers of two stay
  EXPECT_EQ(BetterList<int>::PooledCount(32), 1);

  // The emptied pool still works: an exact trim to 3 allocates afresh.
  BetterList<int> again;
  for (int v : {4, 5, 6}) again.Add(v);
  again.Trim();
  EXPECT_EQ(again.buffer.Length(), 3);
  EXPECT_EQ(Items(again), (std::vector<int>{4, 5, 6}));
}

TEST_F(BetterListTest, MovingTransfersTheArray) {
  BetterList<int> source;
  source.Add(1);
  const PooledArray<int> array = source.buffer;
  // The source must give up its handle and its size. If both lists kept the array, each could
  // write to it or release it.
  BetterList<int> moved(std::move(source));
  EXPECT_TRUE(moved.buffer.SameArray(array));
  EXPECT_EQ(moved.size, 1);
  EXPECT_FALSE(source.buffer);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(source.size, 0);

  BetterList<int> assigned;
  assigned = std::move(moved);
  EXPECT_TRUE(assigned.buffer.SameArray(array));
  EXPECT_EQ(Items(assigned), std::vector<int>{1});
}

}  // namespace
