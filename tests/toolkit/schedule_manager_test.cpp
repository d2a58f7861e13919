// Schedules: the delay, repetition, unscheduling (not during the first
// delay), stopping everything, one mark per action, the single persistent
// "[Schedule]" instance, and surviving scene loads.
#include "toolkit/ScheduleManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/lua/ToolkitBindings.h"

namespace schedule_manager_test {

using engine::GameObject;

// Runs actions after a delay, once or repeatedly, through one shared manager that outlives scene
// changes. Schedule and UnSchedule are static and work on the instance that inst() finds or
// creates. A repeating action has an entry in the schedules map, true while it should go on;
// UnSchedule turns it false, and the entry goes when the next run would have come. The tests
// advance in quarter seconds and mostly check between due times, so each count of runs is
// unambiguous.
class ScheduleManagerTest : public engine::testing::WorldTest {
 protected:
  // Steps whole quarter seconds, exact in binary.
  void Seconds(float s) { Step(static_cast<int>(s * 4.f + 0.5f), 0.25f); }
  int ObjectsNamed(const std::string& name) {
    int n = 0;
    // Visits all objects in the world, whatever their scene, so a duplicate in the persistent
    // scene is counted too. Each match adds 1.
    engine::World::ForEachObject([&](GameObject* go) { n += go->name() == name; });
    return n;
  }
};

TEST_F(ScheduleManagerTest, InstIsOnePersistentObject) {
  ScheduleManager* m = ScheduleManager::inst();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->gameObject()->name(), "[Schedule]");
  EXPECT_EQ(ScheduleManager::inst(), m);
  EXPECT_EQ(m->gameObject()->scene(), engine::SceneManager::PersistentScene());

  // A second component is refused: its object goes.
  engine::Ref<GameObject> extra = GameObject::Create("Extra");
  extra->AddComponent<ScheduleManager>();
  Step();
  EXPECT_FALSE(extra);
  EXPECT_EQ(ScheduleManager::inst(), m);
  EXPECT_EQ(ObjectsNamed("[Schedule]"), 1);
}

TEST_F(ScheduleManagerTest, RunsOnceAfterTheDelay) {
  int runs = 0;
  ScheduleManager::Schedule([&] { ++runs; }, 1.f);
  // The checks come at 0.5 s, 1.5 s and 6.5 s, around the single run due at 1 s.
  Seconds(0.5f);
  EXPECT_EQ(runs, 0);
  Seconds(1.f);
  EXPECT_EQ(runs, 1);
  Seconds(5.f);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(ScheduleManager::inst()->schedules.empty()) << "a one-off action is never marked";
}

// A script may schedule nothing (a nil function): it runs nothing, keeps a
// mark of its own and leaves the other schedules alone.
TEST_F(ScheduleManagerTest, AnEmptyActionRunsNothingAndLeavesOthersAlone) {
  int runs = 0;
  ScheduleAction tick([&] { ++runs; });
  ScheduleManager::Schedule(ScheduleAction(), 0.25f, true, 0.25f);
  ScheduleManager::Schedule(tick, 0.25f, true, 0.25f);
  Seconds(1.f);
  // Due at 0.25, 0.5, 0.75 and 1 s. The first run comes after the delay and the others follow at
  // the loop time.
  EXPECT_EQ(runs, 4);
  auto& marks = ScheduleManager::inst()->schedules;
  EXPECT_EQ(marks.size(), 2u);
  // A newly made empty action matches the mark of the one scheduled above, so that mark is gone a
  // second later while the one for tick stays.
  ScheduleManager::UnSchedule(ScheduleAction());
  Seconds(1.f);
  EXPECT_EQ(runs, 8) << "unscheduling the empty action leaves the real one running";
  EXPECT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.count(tick), 1u);
}

TEST_F(ScheduleManagerTest, RepeatsEveryLoopTimeUntilUnscheduled) {
  int runs = 0;
  ScheduleAction tick([&] { ++runs; });
  // Runs fall at 1, 3, 5 and 7 s: the delay once, then the loop time again and again.
  ScheduleManager::Schedule(tick, 1.f, true, 2.f);
  Seconds(1.5f);
  EXPECT_EQ(runs, 1);
  auto& marks = ScheduleManager::inst()->schedules;
  // Checked by count first, because indexing the map with an absent key would insert a false mark.
  ASSERT_EQ(marks.count(tick), 1u);
  EXPECT_TRUE(marks[tick]);
  Seconds(2.f);  // 3.5 s
  EXPECT_EQ(runs, 2);
  Seconds(4.f);  // 7.5 s
  EXPECT_EQ(runs, 4);

  ScheduleManager::UnSchedule(tick);
  // Still present but false. The repetition reads it when its next run is due, and nothing is
  // interrupted before then.
  EXPECT_FALSE(marks[tick]);
  Seconds(1.f);  // 8.5 s: past the next tick (at 9 s the mark goes)
  Seconds(1.f);
  EXPECT_EQ(runs, 4) << "no more runs";
  // By count again, since indexing would put back the very entry whose removal is tested.
  EXPECT_EQ(marks.count(tick), 0u) << "the mark is removed at what would have been the next run";
  Seconds(10.f);
  EXPECT_EQ(runs, 4);
}

TEST_F(ScheduleManagerTest, UnScheduleDuringTheFirstDelayDoesNotStopIt) {
  int runs = 0;
  ScheduleAction tick([&] { ++runs; });
  ScheduleManager::Schedule(tick, 2.f, true, 1.f);
  Seconds(1.f);
  // One second in, with the first run due at 2 s. Whatever this call does, it does not outlast the
  // delay: runs follow at 2, 3, 4 and 5 s, which makes four by 5.5 s.
  ScheduleManager::UnSchedule(tick);
  Seconds(1.5f);
  EXPECT_EQ(runs, 1);
  Seconds(3.f);
  EXPECT_EQ(runs, 4) << "still repeating";
}

TEST_F(ScheduleManagerTest, UnScheduleOfAnUnknownActionDoesNothing) {
  ScheduleManager::UnSchedule(ScheduleAction([] {}));
  EXPECT_TRUE(ScheduleManager::inst()->schedules.empty());
}

TEST_F(ScheduleManagerTest, OneActionScheduledTwiceSharesOneMark) {
  int runs = 0;
  ScheduleAction tick([&] { ++runs; });
  // Copies keep the identity of the action they came from, so both schedules use the same key in
  // the map.
  ScheduleAction copy = tick;  // the same action
  ScheduleManager::Schedule(tick, 0.5f, true, 1.f);
  ScheduleManager::Schedule(copy, 0.5f, true, 1.f);
  Seconds(0.75f);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ScheduleManager::inst()->schedules.size(), 1u);
  // Stopping either copy stops both, since both repetitions depend on the single mark.
  ScheduleManager::UnSchedule(copy);
  Seconds(5.f);
  EXPECT_EQ(runs, 2) << "both repetitions end on the one mark";
  EXPECT_TRUE(ScheduleManager::inst()->schedules.empty());

  // Two actions of the same code are two actions.
  int other = 0;
  auto fn = [&] { ++other; };
  // fn is a plain lambda and becomes a new ScheduleAction in each call. Identity comes from that
  // conversion and not from the code, hence two marks. To unschedule an action later, the caller
  // has to keep the ScheduleAction itself.
  ScheduleManager::Schedule(fn, 0.25f, true, 1.f);
  ScheduleManager::Schedule(fn, 0.25f, true, 1.f);
  Seconds(0.5f);
  EXPECT_EQ(ScheduleManager::inst()->schedules.size(), 2u);
}

TEST_F(ScheduleManagerTest, UnScheduleAllStopsDelaysAndRepetitionsButKeepsMarks) {
  int once = 0, looped = 0;
  ScheduleAction loop([&] { ++looped; });
  ScheduleManager::Schedule(loop, 0.25f, true, 1.f);
  // Still in its first delay when everything is stopped, a stage at which UnSchedule would have
  // had no effect.
  ScheduleManager::Schedule([&] { ++once; }, 3.f);
  Seconds(0.5f);
  ASSERT_EQ(looped, 1);
  ScheduleManager::UnScheduleAll();
  Seconds(10.f);
  EXPECT_EQ(once, 0);
  EXPECT_EQ(looped, 1);
  auto& marks = ScheduleManager::inst()->schedules;
  ASSERT_EQ(marks.count(loop), 1u);
  // The mark stays true although nothing runs any more, so a true mark does not prove that an
  // action is still repeating.
  EXPECT_TRUE(marks[loop]);

  // New schedules run after it.
  ScheduleManager::Schedule([&] { ++once; }, 0.5f);
  Seconds(1.f);
  EXPECT_EQ(once, 1);
}

TEST_F(ScheduleManagerTest, SurvivesSceneLoads) {
  WriteResource("One.scene", R"({"objects": [{"name": "Level1"}]})");
  WriteResource("Two.scene", R"({"objects": [{"name": "Level2"}]})");
  ASSERT_NE(engine::SceneManager::LoadScene("One"), nullptr);
  Step();
  int runs = 0;
  ScheduleManager* m = ScheduleManager::inst();
  ScheduleManager::Schedule([&] { ++runs; }, 1.f, true, 1.f);
  // Half the delay passes before the load and the rest after it, so the pending action has to
  // carry over. Runs come at 1, 2 and 3 s, three in all by 3.25 s.
  Seconds(0.5f);
  ASSERT_NE(engine::SceneManager::LoadScene("Two"), nullptr);
  Seconds(0.75f);
  EXPECT_EQ(GameObject::Find("Level1"), nullptr);
  EXPECT_EQ(ScheduleManager::inst(), m);
  EXPECT_EQ(runs, 1) << "the first run comes after the load";
  Seconds(2.f);
  EXPECT_EQ(runs, 3);
}

TEST_F(ScheduleManagerTest, PlacedInASceneItRegistersAndTakesItsRootAlong) {
  RegisterToolkitTypes();
  WriteResource("Timers.scene", R"({"objects": [{"name": "Systems", "children": [
      {"name": "Timers", "components": [{"type": "ScheduleManager"}]}]}]})");
  WriteResource("Next.scene", R"({"objects": []})");
  ASSERT_NE(engine::SceneManager::LoadScene("Timers"), nullptr);
  engine::Ref<GameObject> timers = GameObject::Find("Timers");
  ASSERT_TRUE(timers);
  // No frame has run since the load, so the placed component is registered while the scene loads
  // and inst() has no reason to create its own object.
  EXPECT_EQ(ScheduleManager::inst(), timers->GetComponent<ScheduleManager>());
  EXPECT_EQ(ObjectsNamed("[Schedule]"), 0);
  ASSERT_NE(engine::SceneManager::LoadScene("Next"), nullptr);
  Step();
  // Timers is a child of Systems, and it survives because the whole tree under its root is kept.
  EXPECT_TRUE(timers);

  // Once it is gone, inst makes a new one.
  engine::DestroyImmediate(timers->transform()->root()->gameObject());
  ScheduleManager* fresh = ScheduleManager::inst();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->gameObject()->name(), "[Schedule]");
}

}  // namespace schedule_manager_test
