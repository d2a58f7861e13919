#pragma once
// Tweens: values that move to an end value over time, on the engine clock.
//
//   engine::DOScale(button->transform(), 0.8f, 0.1f).SetEase(engine::Ease::InBack).SetId("press");
//   auto seq = engine::DOTween::Sequence();
//   seq.Append(engine::DOScale(box, 1.f, 0.3f)).AppendInterval(0.5f).AppendCallback([] { Done(); });
//   co_await seq.WaitForCompletion();
//
// Tweens tick once per frame after Update routines and timers, by the
// scaled frame time (or the unscaled one with SetUpdate(true)). A tween
// waits for its delay, then runs its loops; when it completes it is killed
// unless SetAutoKill(false). A tween whose target object is destroyed is
// killed without completing. A tween made during the tween pass (inside a
// callback) first runs in the next pass. Handles are plain values: once a
// tween is killed its handle stays dead for good (slots carry a generation
// number), so using or killing an old handle is always safe and does nothing.
//
// Start values are read when the tween starts (after its delay); SetRelative
// makes the end value an offset from that start. A tween put in a sequence
// belongs to the sequence: it runs on the sequence's time and cannot be
// played, paused or killed by itself.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/tween/Ease.h"

namespace engine {

class Object;

enum class LoopType { Restart = 0, Yoyo = 1, Incremental = 2 };

// What every tween handle can be asked and told.
class TweenHandle {
 public:
  TweenHandle() = default;

  // Not killed (a completed tween kept with SetAutoKill(false) is active).
  bool IsActive() const;
  bool IsPlaying() const;
  bool IsComplete() const;
  // Inside a sequence.
  bool IsNested() const;
  // One loop's length without the delay, or with every loop (infinity for
  // endless loops).
  float Duration(bool includeLoops = true) const;
  float Elapsed(bool includeLoops = true) const;
  float ElapsedPercentage(bool includeLoops = true) const;
  int CompletedLoops() const;
  int Loops() const;
  float Delay() const;
  std::string id() const;

  // Killing completes first when asked (values go to their end, OnComplete
  // runs); OnKill runs either way. Nested tweens are left alone.
  void Kill(bool complete = false) const;
  void Complete() const;
  void Pause() const;
  void Play() const;
  void TogglePause() const;
  // Back to the start (values too); plays again unless paused after.
  void Restart(bool includeDelay = true) const;
  void Rewind(bool includeDelay = true) const;
  // To a time after the delay (loops included); paused unless andPlay.
  void Goto(float to, bool andPlay = false) const;

  // Waits in a routine until the tween completes or is killed.
  WaitUntil WaitForCompletion() const;
  WaitUntil WaitForKill() const;
  WaitUntil WaitForElapsedLoops(int loops) const;

  // Distinct for every tween ever made; 0 for an empty handle.
  std::uint64_t handleId() const { return (static_cast<std::uint64_t>(generation_) << 32) | slot_; }
  friend bool operator==(const TweenHandle& a, const TweenHandle& b) {
    return a.slot_ == b.slot_ && a.generation_ == b.generation_;
  }

  // Internal: the tween store.
  TweenHandle(std::uint32_t slot, std::uint32_t generation) : slot_(slot), generation_(generation) {}
  std::uint32_t slot() const { return slot_; }
  std::uint32_t generation() const { return generation_; }

 protected:
  std::uint32_t slot_ = 0;
  std::uint32_t generation_ = 0;
};

using TweenCallback = std::function<void()>;

namespace detail {
void SetEaseOf(TweenHandle h, Ease ease, float overshoot, float period);
void SetCurveOf(TweenHandle h, std::function<float(float)> curve);
void SetLoopsOf(TweenHandle h, int loops, LoopType type);
void SetDelayOf(TweenHandle h, float seconds);
void SetIdOf(TweenHandle h, std::string id);
void SetTargetOf(TweenHandle h, const Object* target);
void SetUnscaledOf(TweenHandle h, bool on);
void SetAutoKillOf(TweenHandle h, bool on);
void SetRelativeOf(TweenHandle h, bool on);
void SetCallbackOf(TweenHandle h, int which, std::function<void()> f);
}  // namespace detail

// Settings return the handle's own type so calls chain. On a dead handle
// they do nothing. Changing timing settings of a tween that has started
// takes effect from the next pass.
template <typename Self>
class TweenSettings : public TweenHandle {
 public:
  using TweenHandle::TweenHandle;
  Self& SetEase(Ease ease) { return Set([&](TweenHandle h) { detail::SetEaseOf(h, ease, kDefaultOvershoot, 0.f); }); }
  Self& SetEase(Ease ease, float overshoot) { return Set([&](TweenHandle h) { detail::SetEaseOf(h, ease, overshoot, 0.f); }); }
  Self& SetEase(Ease ease, float amplitude, float period) {
    return Set([&](TweenHandle h) { detail::SetEaseOf(h, ease, amplitude, period); });
  }
  // A curve of its own (0..1 to 0..1 or beyond).
  Self& SetEase(std::function<float(float)> curve) { return Set([&](TweenHandle h) { detail::SetCurveOf(h, std::move(curve)); }); }
  // loops -1: endless. 0 counts as 1.
  Self& SetLoops(int loops, LoopType type = LoopType::Restart) {
    return Set([&](TweenHandle h) { detail::SetLoopsOf(h, loops, type); });
  }
  Self& SetDelay(float seconds) { return Set([&](TweenHandle h) { detail::SetDelayOf(h, seconds); }); }
  Self& SetId(std::string id) { return Set([&](TweenHandle h) { detail::SetIdOf(h, std::move(id)); }); }
  Self& SetId(int id) { return SetId(std::to_string(id)); }
  // The object DOTween::Kill(target) and friends find it by; its
  // destruction kills the tween. The DO... calls set it.
  Self& SetTarget(const Object* target) { return Set([&](TweenHandle h) { detail::SetTargetOf(h, target); }); }
  // Unscaled time (it runs on while the game's time scale is 0).
  Self& SetUpdate(bool independentUpdate) { return Set([&](TweenHandle h) { detail::SetUnscaledOf(h, independentUpdate); }); }
  Self& SetAutoKill(bool autoKill = true) { return Set([&](TweenHandle h) { detail::SetAutoKillOf(h, autoKill); }); }
  Self& SetRelative(bool relative = true) { return Set([&](TweenHandle h) { detail::SetRelativeOf(h, relative); }); }

  Self& OnStart(TweenCallback f) { return On(0, std::move(f)); }        // first start, after the delay
  Self& OnPlay(TweenCallback f) { return On(1, std::move(f)); }         // each time it starts playing
  Self& OnUpdate(TweenCallback f) { return On(2, std::move(f)); }       // after every step
  Self& OnStepComplete(TweenCallback f) { return On(3, std::move(f)); } // at the end of each loop
  Self& OnComplete(TweenCallback f) { return On(4, std::move(f)); }     // at the end of the last loop
  Self& OnKill(TweenCallback f) { return On(5, std::move(f)); }
  Self& OnPause(TweenCallback f) { return On(6, std::move(f)); }
  Self& OnRewind(TweenCallback f) { return On(7, std::move(f)); }

 private:
  template <typename F>
  Self& Set(F&& f) {
    f(static_cast<TweenHandle>(*this));
    return static_cast<Self&>(*this);
  }
  Self& On(int which, TweenCallback f) { return Set([&](TweenHandle h) { detail::SetCallbackOf(h, which, std::move(f)); }); }
};

// One value moving from a start to an end.
class Tween : public TweenSettings<Tween> {
 public:
  using TweenSettings<Tween>::TweenSettings;
  // Runs from the given value to the current one instead (the value jumps
  // there at once); relative: from current + value.
  Tween& From(bool relative = false);
};
using Tweener = Tween;

// Tweens and callbacks placed on one time line.
class Sequence : public TweenSettings<Sequence> {
 public:
  using TweenSettings<Sequence>::TweenSettings;
  // After everything so far.
  Sequence& Append(const TweenHandle& tween);
  // At the start, moving everything else later.
  Sequence& Prepend(const TweenHandle& tween);
  // At the same time as the last tween appended or prepended (the start when none).
  Sequence& Join(const TweenHandle& tween);
  Sequence& Insert(float atPosition, const TweenHandle& tween);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(TweenCallback callback);
  Sequence& PrependCallback(TweenCallback callback);
  Sequence& InsertCallback(float atPosition, TweenCallback callback);
};

class DOTween {
 public:
  static engine::Sequence Sequence();

  // Any value through a getter and a setter.
  static Tween To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration);
  static Tween To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 endValue,
                  float duration);
  static Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 endValue,
                  float duration);
  static Tween To(std::function<Vector4()> getter, std::function<void(Vector4)> setter, Vector4 endValue,
                  float duration);
  static Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue, float duration);
  // Only the alpha of a colour.
  static Tween ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float endValue,
                       float duration);

  // By target or id, top-level tweens only; each returns how many it reached.
  static int Kill(const Object* target, bool complete = false);
  static int Kill(const std::string& id, bool complete = false);
  static int KillAll(bool complete = false);
  static int Complete(const Object* target);
  static int Complete(const std::string& id);
  static int Pause(const Object* target);
  static int Pause(const std::string& id);
  static int Play(const Object* target);
  static int Play(const std::string& id);
  static int Restart(const Object* target);
  static int Restart(const std::string& id);
  static int Rewind(const Object* target);
  static int Rewind(const std::string& id);
  static bool IsTweening(const Object* target, bool alsoCheckIfIsPlaying = false);
  static bool IsTweening(const std::string& id, bool alsoCheckIfIsPlaying = false);
  static int TotalActiveTweens();
  static int TotalPlayingTweens();

  // What new tweens start with.
  static Ease defaultEaseType();
  static void set_defaultEaseType(Ease ease);
  static bool defaultAutoKill();
  static void set_defaultAutoKill(bool on);
  static LoopType defaultLoopType();
  static void set_defaultLoopType(LoopType type);
  // Scales every tween's time (on top of the game's time scale for scaled ones).
  static float timeScale();
  static void set_timeScale(float scale);
};

class DOVirtual {
 public:
  // Calls onUpdate with the value every step.
  static Tween Float(float from, float to, float duration, std::function<void(float)> onUpdate);
  // Calls back after the delay (real time unless told otherwise).
  static Tween DelayedCall(float delay, TweenCallback callback, bool ignoreTimeScale = true);
  // The eased value between two numbers at a share of the way.
  static float EasedValue(float from, float to, float lifetimePercentage, Ease ease);
};

}  // namespace engine
