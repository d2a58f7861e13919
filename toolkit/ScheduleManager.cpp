/*
 * Runs delayed and repeating callbacks as routines on a single instance that is created on first
 * use. The static calls fetch that instance and hand the work to it. A repetition and its
 * cancelling meet only in the schedules map: one side clears the mark, the other reads it after
 * each wait.
 */
#include "toolkit/ScheduleManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

ScheduleManager* ScheduleManager::inst() {
  if (ScheduleManager* live = _inst.get()) return live;
  engine::GameObject* go = engine::GameObject::Create("[Schedule]");
  go->AddComponent<ScheduleManager>();  // registers itself in Awake
  return _inst.get();
}

void ScheduleManager::Awake() {
  // A second manager removes its whole object, so the first stays registered.
  if (_inst && _inst.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  _inst = this;
  // Only a root object can survive a load; a manager placed deeper takes its root along.
  engine::DontDestroyOnLoad(transform()->root()->gameObject());
}

void ScheduleManager::OnDestroy() {
  // A duplicate being destroyed must not unregister the live instance.
  if (_inst.get() == this) _inst.reset();
}

void ScheduleManager::Schedule(const ScheduleAction& action, float delayTime, bool loop, float loopTime) {
  if (ScheduleManager* m = inst()) m->_Schedule(action, delayTime, loop, loopTime);
}

void ScheduleManager::UnSchedule(const ScheduleAction& action) {
  ScheduleManager* m = inst();
  if (!m) return;
  auto it = m->schedules.find(action);
  if (it != m->schedules.end() && it->second) it->second = false;
}

void ScheduleManager::UnScheduleAll() {
  if (ScheduleManager* m = inst()) m->StopAllRoutines();
}

void ScheduleManager::_Schedule(const ScheduleAction& action, float delayTime, bool loop, float loopTime) {
  StartRoutine(Run(action, delayTime, loop, loopTime));
}

engine::Routine ScheduleManager::Run(ScheduleAction action, float delayTime, bool loop, float loopTime) {
  co_await engine::WaitForSeconds(delayTime);
  action();
  if (!loop) co_return;
  schedules[action] = true;
  for (;;) {
    co_await engine::WaitForSeconds(loopTime);
    // Looked up afresh after each wait, since the map can change meanwhile.
    auto it = schedules.find(action);
    if (it == schedules.end()) co_return;
    if (!it->second) {
      schedules.erase(it);
      co_return;
    }
    action();
  }
}
