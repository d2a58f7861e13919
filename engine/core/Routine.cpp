/*
 * Turns each co_await into a record in the waiting coroutine's promise: the phase to resume in, an
 * optional test, and the earliest frame. Nothing here resumes a coroutine; the await_suspend
 * methods only fill in that record through Wait. Awaiting a Routine also starts it as a child on
 * the same owner. AsyncOperation is the other half of WaitForAsync: Complete sets the flag that
 * the wait tests, then runs the callbacks.
 */
#include "engine/core/Routine.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

namespace detail {
// Defined in World.cpp; only the owner is needed here.
struct RoutineState;
Component* RoutineOwner(RoutineState* state);
int RoutineFixedStepSet(RoutineState* state, int value);
void RoutineAwaitedBy(RoutineState* child, RoutineState* parent);
}  // namespace detail

namespace {
// Overwrites all three fields, so nothing is left over from the routine's previous wait.
void Wait(Routine::Handle h, RoutinePhase phase, std::function<bool()> ready, int notBefore) {
  auto& p = h.promise();
  p.phase = phase;
  p.ready = std::move(ready);
  p.notBeforeFrame = notBefore;
}
int NextFrameNumber() { return Time::frameCount() + 1; }
}  // namespace

void NextFrame::await_suspend(Routine::Handle h) const { Wait(h, RoutinePhase::Update, nullptr, NextFrameNumber()); }

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  // The end time is fixed at the await: at time 10 with 0.5 seconds, the first frame at 10.5 or
  // later passes. Zero or negative seconds still wait for the next frame.
  double until = static_cast<double>(Time::time()) + seconds;
  Wait(h, RoutinePhase::Update, [until] { return Time::time() >= until; }, NextFrameNumber());
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  double until = Time::realtimeSinceStartup() + seconds;
  Wait(h, RoutinePhase::Update, [until] { return Time::realtimeSinceStartup() >= until; }, NextFrameNumber());
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  Wait(h, RoutinePhase::Update, predicate, NextFrameNumber());
}

void WaitWhile::await_suspend(Routine::Handle h) const {
  auto p = predicate;
  // Calling an empty std::function would throw, so an empty predicate ends the wait instead.
  Wait(h, RoutinePhase::Update, [p] { return !p || !p(); }, NextFrameNumber());
}

void WaitForEndOfFrame::await_suspend(Routine::Handle h) const {
  // The current frame number, not the next, lets the routine resume at the end of this same frame.
  Wait(h, RoutinePhase::EndOfFrame, nullptr, Time::frameCount());
}

void WaitForFixedUpdate::await_suspend(Routine::Handle h) const {
  // Frame number 0 sets no frame limit; the current fixed step count is recorded instead.
  Wait(h, RoutinePhase::FixedUpdate, nullptr, 0);
  if (h.promise().state) detail::RoutineFixedStepSet(h.promise().state, World::FixedStepCount());
}

void WaitForRoutine::await_suspend(Routine::Handle h) const {
  RoutineHandle r = routine;
  Wait(h, RoutinePhase::Update, [r] { return !r.IsRunning(); }, NextFrameNumber());
}

void WaitForAsync::await_suspend(Routine::Handle h) const {
  auto op = operation;
  Wait(h, RoutinePhase::Update, [op] { return !op || op->isDone(); }, NextFrameNumber());
}

void Routine::promise_type::NestedAwaiter::await_suspend(Routine::Handle h) {
  // Without an owner the nested routine is not started, the child handle stays empty, and the
  // parent goes on next frame.
  Component* owner = h.promise().state ? detail::RoutineOwner(h.promise().state) : nullptr;
  RoutineHandle child = owner ? World::StartRoutine(owner, std::move(nested)) : RoutineHandle();
  // A child that ended in its first step lets the parent go on next frame,
  // as every wait does; one that runs on resumes the parent in the step it
  // ends, so a chain of steps costs no frame per link.
  if (child.IsRunning()) detail::RoutineAwaitedBy(child.state().get(), h.promise().state);
  Wait(h, RoutinePhase::Update, [child] { return !child.IsRunning(); }, NextFrameNumber());
}

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
  if (!callback) return;
  if (done_) {
    // Runs on the caller's stack, so an exception reaches the caller, whereas Complete logs it.
    callback(*this);
    return;
  }
  completed_.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
  if (done_) return;
  // Set before the callbacks run, so a callback that calls OnCompleted on this operation has its
  // function run at once, and a nested Complete returns early.
  done_ = true;
  progress_ = 1.f;
  auto callbacks = std::move(completed_);
  completed_.clear();
  for (auto& cb : callbacks) {
    // One try per callback, so a std::exception from one does not keep the rest from running.
    try {
      cb(*this);
    } catch (const std::exception& e) {
      Log::Exception(std::string("AsyncOperation completion callback failed: ") + e.what());
    }
  }
}

}  // namespace engine
