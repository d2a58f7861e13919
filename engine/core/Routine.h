#pragma once
// Routines: work that runs over several frames, written as C++20 coroutines.
//
//   engine::Routine Blink() {
//     for (;;) { Toggle(); co_await engine::WaitForSeconds(0.5f); }
//   }
//   StartRoutine(Blink());
//
// A routine belongs to the component that started it and stops when that
// component is destroyed or its object is deactivated. Write routines as
// member functions or free functions taking their inputs by value: a lambda
// coroutine's captures die with the lambda object.
//
// g++ 12 destroys the captures of a lambda written inside a co_await
// expression twice when one of them has a destructor (a shared_ptr, a Ref, a
// string): `co_await WaitUntil([p] {...})` with such a p is a use-after-free.
// Capture only pointers and plain values there, or build the predicate
// before the co_await.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Component;
class AsyncOperation;

enum class RoutinePhase { Update, FixedUpdate, EndOfFrame };

namespace detail {
struct RoutineState;
}

// A started routine; empty handles are fine to stop or test.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  bool IsRunning() const;
  bool IsDone() const { return !IsRunning(); }
  explicit operator bool() const { return state_ != nullptr; }
  const std::shared_ptr<detail::RoutineState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::RoutineState> state_;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    // What the routine waits for before its next step.
    RoutinePhase phase = RoutinePhase::Update;
    std::function<bool()> ready;  // null: ready at the phase
    int notBeforeFrame = 0;       // never resumed in the frame it yielded (except end of frame)
    std::exception_ptr error;
    detail::RoutineState* state = nullptr;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Awaiting another (not yet started) routine starts it as a nested routine.
    struct NestedAwaiter;
    NestedAwaiter await_transform(Routine&& nested);
    template <typename A>
    A&& await_transform(A&& awaitable) {
      return std::forward<A>(awaitable);
    }
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = o.handle_;
      o.handle_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }
  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_;
};

// The waits. Each suspends the routine until its condition holds; none
// resumes in the frame it was awaited, except WaitForEndOfFrame.
struct WaitBase {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};

struct NextFrame : WaitBase {
  void await_suspend(Routine::Handle h) const;
};

struct WaitForSeconds : WaitBase {
  explicit WaitForSeconds(float s) : seconds(s) {}
  float seconds;
  void await_suspend(Routine::Handle h) const;
};

struct WaitForSecondsRealtime : WaitBase {
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  float seconds;
  void await_suspend(Routine::Handle h) const;
};

struct WaitUntil : WaitBase {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  void await_suspend(Routine::Handle h) const;
};

struct WaitWhile : WaitBase {
  explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  void await_suspend(Routine::Handle h) const;
};

struct WaitForEndOfFrame : WaitBase {
  void await_suspend(Routine::Handle h) const;
};

struct WaitForFixedUpdate : WaitBase {
  void await_suspend(Routine::Handle h) const;
};

// Waits until a started routine has ended.
struct WaitForRoutine : WaitBase {
  explicit WaitForRoutine(RoutineHandle r) : routine(std::move(r)) {}
  RoutineHandle routine;
  void await_suspend(Routine::Handle h) const;
};

// Waits until an asynchronous operation is done.
struct WaitForAsync : WaitBase {
  explicit WaitForAsync(std::shared_ptr<AsyncOperation> op) : operation(std::move(op)) {}
  std::shared_ptr<AsyncOperation> operation;
  void await_suspend(Routine::Handle h) const;
};

struct Routine::promise_type::NestedAwaiter : WaitBase {
  Routine nested;
  void await_suspend(Routine::Handle h);
};

inline Routine::promise_type::NestedAwaiter Routine::promise_type::await_transform(Routine&& nested) {
  return NestedAwaiter{{}, std::move(nested)};
}

// Progress of something that finishes over several frames.
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  bool isDone() const { return done_; }
  float progress() const { return done_ ? 1.f : progress_; }
  bool allowSceneActivation = true;
  int priority = 0;
  // Called once when the operation completes (at once if it already has).
  void OnCompleted(std::function<void(AsyncOperation&)> callback);

  // For the code that runs the operation.
  void SetProgress(float p) { progress_ = p; }
  void Complete();

 private:
  bool done_ = false;
  float progress_ = 0.f;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

}  // namespace engine
