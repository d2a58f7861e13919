/*
 * Builds the tweens that move transforms, materials and cameras. Plain property changes go through
 * TweenProperty, whose ValuePlugin runs in a straight line from the value found at the start to
 * `to`; AxisTween narrows this to one component of a vector, and RotateTween adds the choice of
 * turning direction. Shakes and punches instead give PathPlugin a list of offsets that begins and
 * ends at zero, so the target comes back to its start value. Targets are held through Ref and
 * looked up at each read or write, so a tween whose target has gone writes nothing.
 */
#include "engine/tween/TweenExtensions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/tween/TweenPlugin.h"

namespace engine {
namespace {

using detail::TweenProperty;

// Moves through a list of offsets from the start value (the first and the
// last are zero), built when the tween starts.
class PathPlugin : public TweenPlugin {
 public:
  using Build = std::function<std::vector<Vector3>()>;
  PathPlugin(std::function<Vector3()> get, std::function<void(Vector3)> set, Build build)
      : get_(std::move(get)), set_(std::move(set)), build_(std::move(build)) {}
  // Base and path are both fixed here, not at construction, so the path runs around the value the
  // target has when the tween starts, and a shake draws its random turns only then. The relative
  // flag changes nothing because the points are already offsets.
  void Startup(bool /*relative*/) override {
    base_ = get_();
    points_ = build_();
    // Apply subtracts 1 and 2 from the unsigned size, which would wrap around on a shorter list.
    // Two zero offsets simply hold the base value.
    if (points_.size() < 2) points_ = {Vector3::zero, Vector3::zero};
  }
  // Spreads the points evenly over 0..1 and goes straight between neighbours. With 4 points there
  // are 3 segments: eased 0.5 gives at = 1.5, so i = 1 and f = 0.5, halfway from points_[1] to
  // points_[2]. The clamp keeps overshooting eases on the path. A path ends where it began, so
  // whole loops have nothing to add.
  void Apply(float eased, int /*loop*/) override {
    const float segments = static_cast<float>(points_.size() - 1);
    const float at = std::clamp(eased, 0.f, 1.f) * segments;
    // At eased 1 the cast gives the index of the last point; the cap keeps i + 1 inside the list,
    // and f = 1 then lands exactly on that point.
    const std::size_t i = std::min(points_.size() - 2, static_cast<std::size_t>(at));
    const float f = at - static_cast<float>(i);
    set_(base_ + points_[i] + (points_[i + 1] - points_[i]) * f);
  }
  void From(bool /*relative*/) override {}

 private:
  std::function<Vector3()> get_;
  std::function<void(Vector3)> set_;
  Build build_;
  Vector3 base_;
  std::vector<Vector3> points_;
};

// Turns x towards y and keeps z: (1, 0, 5) by 90 degrees becomes about (0, 1, 5).
Vector3 RotateXY(const Vector3& v, float degrees) {
  const float r = degrees * 3.14159265f / 180.f;
  const float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Returns a recipe that captures its arguments by value and can run long after this call. Without
// randomness, vibrato 2 over 0.3 s rounds to 1 move and is raised to 2; with fadeOut the offsets
// are then 0, strength, -0.5 * strength, 0.
PathPlugin::Build ShakePath(float duration, Vector3 strength, int vibrato, float randomness, bool fadeOut) {
  return [=] {
    const int moves = std::max(2, static_cast<int>(std::lround(std::max(0, vibrato) * duration)));
    // std::clamp would let a NaN through, so a value that isn't finite becomes 0 first, which
    // means a shake along a straight line.
    const float spread = std::clamp(std::isfinite(randomness) ? randomness : 0.f, 0.f, 180.f);
    std::vector<Vector3> points{Vector3::zero};
    for (int i = 0; i < moves; ++i) {
      // Falls in equal steps but never reaches 0 inside the loop: 3 moves give 1, 2/3 and 1/3. The
      // closing zero point makes the last step.
      const float decay = fadeOut ? 1.f - static_cast<float>(i) / static_cast<float>(moves) : 1.f;
      const float sign = i % 2 == 0 ? 1.f : -1.f;
      const float turn = spread > 0.f ? Random::Range(-spread, spread) : 0.f;
      points.push_back(RotateXY(strength * (sign * decay), turn));
    }
    points.push_back(Vector3::zero);
    return points;
  };
}

PathPlugin::Build PunchPath(Vector3 punch, int vibrato, float elasticity) {
  return [=] {
    const int swings = std::max(1, vibrato);
    const float el = std::clamp(std::isfinite(elasticity) ? elasticity : 1.f, 0.f, 1.f);
    std::vector<Vector3> points{Vector3::zero, punch};
    for (int i = 1; i < swings; ++i) {
      const float decay = 1.f - static_cast<float>(i) / static_cast<float>(swings);
      points.push_back(punch * (decay * (i % 2 == 1 ? -el : 1.f)));
    }
    points.push_back(Vector3::zero);
    return points;
  };
}

// Shared by shakes and punches. `which` picks the property: 0 is local position, 1 local scale,
// anything else local Euler angles; getter and setter must agree on it. `what` is only the name
// put in the warning.
Tween PathTween(Transform* t, int which, float duration, PathPlugin::Build build, const char* what) {
  if (!t || !t->IsAlive()) {
    Log::Warning(std::string(what) + ": the target is null or destroyed; no tween made");
    return Tween();
  }
  Ref<Transform> ref(t);
  std::function<Vector3()> get = [ref, which]() -> Vector3 {
    Transform* x = ref.get();
    if (!x) return Vector3::zero;
    return which == 0 ? x->localPosition() : which == 1 ? x->localScale() : x->localEulerAngles();
  };
  std::function<void(Vector3)> set = [ref, which](Vector3 v) {
    Transform* x = ref.get();
    if (!x) return;
    if (which == 0) x->set_localPosition(v);
    else if (which == 1) x->set_localScale(v);
    else x->set_localEulerAngles(v);
  };
  return detail::MakeTween(std::make_unique<PathPlugin>(get, set, std::move(build)), duration, t);
}

// Brings an angle into the range above -180 up to and including 180: 270 becomes -90, -190 becomes
// 170, and -180 becomes 180.
float WrapAngle(float a) {
  a = std::fmod(a, 360.f);
  if (a > 180.f) a -= 360.f;
  if (a <= -180.f) a += 360.f;
  return a;
}

// Tweens Euler angles, local or world. FastBeyond360 leaves the end as given, so going from 0 to
// 720 makes two full turns.
Tween RotateTween(Transform* t, const Vector3& to, float duration, RotateMode mode, bool local) {
  if (!t || !t->IsAlive()) {
    Log::Warning("DORotate: the target is null or destroyed; no tween made");
    return Tween();
  }
  Ref<Transform> ref(t);
  auto get = [ref, local]() -> Vector3 {
    Transform* x = ref.get();
    return x ? (local ? x->localEulerAngles() : x->eulerAngles()) : Vector3::zero;
  };
  auto set = [ref, local](Vector3 e) {
    if (Transform* x = ref.get()) {
      if (local) x->set_localEulerAngles(e);
      else x->set_eulerAngles(e);
    }
  };
  auto plugin = std::make_unique<ValuePlugin<Vector3>>(get, set, to);
  if (mode == RotateMode::Fast) {
    // Runs inside Startup, once the start angles are known, and must be set before the plugin is
    // moved into MakeTween. Each axis is handled alone: from 350 to 10 the difference -340 wraps
    // to 20, so the end becomes 370 and the turn is 20 degrees forward.
    plugin->adjust = [](const Vector3& start, Vector3& end) {
      for (int i = 0; i < 3; ++i) end[i] = start[i] + WrapAngle(end[i] - start[i]);
    };
  }
  Tween tween = detail::MakeTween(std::move(plugin), duration, t);
  // Makes `to` an amount added to the start angles instead of the angles to reach.
  if (mode == RotateMode::LocalAxisAdd) tween.SetRelative(true);
  return tween;
}

// One axis of a vector property.
template <typename Get, typename Set>
Tween AxisTween(Transform* t, int axis, Get get, Set set, float to, float duration, const char* what) {
  return TweenProperty<float>(
      t, [get, axis](Transform& x) { return get(x)[axis]; },
      [get, set, axis](Transform& x, float v) {
        // The whole vector is read afresh at each write, so the other two components keep what
        // other tweens or code gave them. This lets an X and a Y tween run on one target together.
        Vector3 p = get(x);
        p[axis] = v;
        set(x, p);
      },
      to, duration, what);
}

// Free functions, so one pair can serve both the whole-vector tweens and the per-axis ones below.
Vector3 Pos(Transform& x) { return x.position(); }
void SetPos(Transform& x, Vector3 v) { x.set_position(v); }
Vector3 LocalPos(Transform& x) { return x.localPosition(); }
void SetLocalPos(Transform& x, Vector3 v) { x.set_localPosition(v); }
Vector3 Scale(Transform& x) { return x.localScale(); }
void SetScale(Transform& x, Vector3 v) { x.set_localScale(v); }

}  // namespace

// Writes all three components, so alongside a DOMoveX on the same target, whichever writes last
// decides x.
Tween DOMove(Transform* t, const Vector3& to, float d) { return TweenProperty<Vector3>(t, Pos, SetPos, to, d, "DOMove"); }
Tween DOMoveX(Transform* t, float to, float d) { return AxisTween(t, 0, Pos, SetPos, to, d, "DOMoveX"); }
Tween DOMoveY(Transform* t, float to, float d) { return AxisTween(t, 1, Pos, SetPos, to, d, "DOMoveY"); }
Tween DOMoveZ(Transform* t, float to, float d) { return AxisTween(t, 2, Pos, SetPos, to, d, "DOMoveZ"); }
Tween DOLocalMove(Transform* t, const Vector3& to, float d) {
  return TweenProperty<Vector3>(t, LocalPos, SetLocalPos, to, d, "DOLocalMove");
}
Tween DOLocalMoveX(Transform* t, float to, float d) { return AxisTween(t, 0, LocalPos, SetLocalPos, to, d, "DOLocalMoveX"); }
Tween DOLocalMoveY(Transform* t, float to, float d) { return AxisTween(t, 1, LocalPos, SetLocalPos, to, d, "DOLocalMoveY"); }
Tween DOLocalMoveZ(Transform* t, float to, float d) { return AxisTween(t, 2, LocalPos, SetLocalPos, to, d, "DOLocalMoveZ"); }
Tween DOScale(Transform* t, const Vector3& to, float d) { return TweenProperty<Vector3>(t, Scale, SetScale, to, d, "DOScale"); }
Tween DOScale(Transform* t, float to, float d) { return DOScale(t, Vector3(to, to, to), d); }
Tween DOScaleX(Transform* t, float to, float d) { return AxisTween(t, 0, Scale, SetScale, to, d, "DOScaleX"); }
Tween DOScaleY(Transform* t, float to, float d) { return AxisTween(t, 1, Scale, SetScale, to, d, "DOScaleY"); }
Tween DOScaleZ(Transform* t, float to, float d) { return AxisTween(t, 2, Scale, SetScale, to, d, "DOScaleZ"); }
Tween DORotate(Transform* t, const Vector3& to, float d, RotateMode mode) { return RotateTween(t, to, d, mode, false); }
Tween DOLocalRotate(Transform* t, const Vector3& to, float d, RotateMode mode) { return RotateTween(t, to, d, mode, true); }

// The duration is used twice: ShakePath turns it into a number of moves, PathTween into the
// tween's length. Both must be the same for vibrato to count moves per second.
Tween DOShakePosition(Transform* t, float d, const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
  return PathTween(t, 0, d, ShakePath(d, strength, vibrato, randomness, fadeOut), "DOShakePosition");
}
Tween DOShakePosition(Transform* t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
  // Strength goes into x and y only, so z stays at its start value.
  return DOShakePosition(t, d, Vector3(strength, strength, 0.f), vibrato, randomness, fadeOut);
}
Tween DOShakeScale(Transform* t, float d, const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
  return PathTween(t, 1, d, ShakePath(d, strength, vibrato, randomness, fadeOut), "DOShakeScale");
}
Tween DOShakeScale(Transform* t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
  return DOShakeScale(t, d, Vector3(strength, strength, strength), vibrato, randomness, fadeOut);
}
Tween DOShakeRotation(Transform* t, float d, const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
  return PathTween(t, 2, d, ShakePath(d, strength, vibrato, randomness, fadeOut), "DOShakeRotation");
}
Tween DOShakeRotation(Transform* t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
  // Swings about z alone; x and y keep their start angles.
  return DOShakeRotation(t, d, Vector3(0.f, 0.f, strength), vibrato, randomness, fadeOut);
}
// Unlike in a shake, the duration doesn't enter the path: vibrato is the number of swings in
// total, so a longer punch swings more slowly.
Tween DOPunchPosition(Transform* t, const Vector3& punch, float d, int vibrato, float elasticity) {
  return PathTween(t, 0, d, PunchPath(punch, vibrato, elasticity), "DOPunchPosition");
}
Tween DOPunchScale(Transform* t, const Vector3& punch, float d, int vibrato, float elasticity) {
  return PathTween(t, 1, d, PunchPath(punch, vibrato, elasticity), "DOPunchScale");
}
Tween DOPunchRotation(Transform* t, const Vector3& punch, float d, int vibrato, float elasticity) {
  return PathTween(t, 2, d, PunchPath(punch, vibrato, elasticity), "DOPunchRotation");
}

Tween DOColor(Material* m, const Color& to, float d) { return DOColor(m, to, "_Color", d); }
// The lambdas copy the property name, since they run after the caller's string may be gone.
Tween DOColor(Material* m, const Color& to, const std::string& property, float d) {
  return TweenProperty<Color>(
      m, [property](Material& x) { return x.GetColor(property); },
      [property](Material& x, Color c) { x.SetColor(property, c); }, to, d, "DOColor");
}
Tween DOFade(Material* m, float to, float d) { return DOFade(m, to, "_Color", d); }
Tween DOFade(Material* m, float to, const std::string& property, float d) {
  return TweenProperty<float>(
      m, [property](Material& x) { return x.GetColor(property).a; },
      [property](Material& x, float a) {
        // Only alpha is replaced; red, green and blue are taken from the colour at this moment, so
        // changes made to them meanwhile survive the fade.
        Color c = x.GetColor(property);
        c.a = a;
        x.SetColor(property, c);
      },
      to, d, "DOFade");
}
Tween DOFloat(Material* m, float to, const std::string& property, float d) {
  return TweenProperty<float>(
      m, [property](Material& x) { return x.GetFloat(property); },
      [property](Material& x, float v) { x.SetFloat(property, v); }, to, d, "DOFloat");
}

Tween DOOrthoSize(Camera* c, float to, float d) {
  return TweenProperty<float>(
      c, [](Camera& x) { return x.orthographicSize; }, [](Camera& x, float v) { x.orthographicSize = v; }, to, d,
      "DOOrthoSize");
}
Tween DOFieldOfView(Camera* c, float to, float d) {
  return TweenProperty<float>(
      c, [](Camera& x) { return x.fieldOfView; }, [](Camera& x, float v) { x.fieldOfView = v; }, to, d,
      "DOFieldOfView");
}

// These calls pick tweens by target, which is why the makers above hand their target on to
// MakeTween.
int DOKill(const Object* target, bool complete) { return DOTween::Kill(target, complete); }
int DOComplete(const Object* target) { return DOTween::Complete(target); }
int DOPause(const Object* target) { return DOTween::Pause(target); }
int DOPlay(const Object* target) { return DOTween::Play(target); }
int DORestart(const Object* target) { return DOTween::Restart(target); }
int DORewind(const Object* target) { return DOTween::Rewind(target); }

}  // namespace engine
