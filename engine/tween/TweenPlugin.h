#pragma once
// How a tween changes its value: the tween decides the eased share of the
// way, a plugin turns it into the value. The DO... calls build their tweens
// from these; a new kind of tween needs only a new plugin.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

#include "engine/tween/Tween.h"

namespace engine {

class TweenPlugin {
 public:
  virtual ~TweenPlugin() = default;
  // Reads the start value (once, when the tween first starts).
  virtual void Startup(bool relative) = 0;
  // eased: the share of the way (may leave 0..1 with overshooting eases);
  // loop: the number of whole loops to add (incremental loops), else 0.
  virtual void Apply(float eased, int loop) = 0;
  // Runs from `end` to the current value from now on (see Tween::From).
  virtual void From(bool relative) = 0;
};

// A value with a getter and a setter, moved along a straight line.
template <typename T>
class ValuePlugin : public TweenPlugin {
 public:
  ValuePlugin(std::function<T()> get, std::function<void(T)> set, T end)
      : get_(std::move(get)), set_(std::move(set)), end_(end) {}
  // Called after reading the start: may move the end (shortest rotations).
  std::function<void(const T& start, T& end)> adjust;

  void Startup(bool relative) override {
    if (fromDone_) return;
    start_ = get_();
    if (relative) end_ = start_ + end_;
    if (adjust) adjust(start_, end_);
    change_ = end_ - start_;
  }
  void Apply(float eased, int loop) override { set_(start_ + change_ * (static_cast<float>(loop) + eased)); }
  void From(bool relative) override {
    const T current = get_();
    start_ = relative ? current + end_ : end_;
    end_ = current;
    change_ = end_ - start_;
    fromDone_ = true;
    set_(start_);
  }

 private:
  std::function<T()> get_;
  std::function<void(T)> set_;
  T end_;
  T start_{};
  T change_{};
  bool fromDone_ = false;
};

namespace detail {
// A new top-level tween driven by the plugin; target may be null.
Tween MakeTween(std::unique_ptr<TweenPlugin> plugin, float duration, const Object* target);

// A tween of one property of a live object: get(target) and set(target, value).
// A null or destroyed target gives an empty handle (logged).
template <typename T, typename Target, typename Get, typename Set>
Tween TweenProperty(Target* target, Get get, Set set, T to, float duration, const char* what) {
  if (!target || !target->IsAlive()) {
    Log::Warning(std::string(what) + ": the target is null or destroyed; no tween made");
    return Tween();
  }
  Ref<Target> ref(target);
  auto getter = [ref, get]() -> T {
    Target* t = ref.get();
    return t ? static_cast<T>(get(*t)) : T{};
  };
  auto setter = [ref, set](T v) {
    if (Target* t = ref.get()) set(*t, v);
  };
  return MakeTween(std::make_unique<ValuePlugin<T>>(getter, setter, to), duration, target);
}

}  // namespace detail

}  // namespace engine
