#pragma once
// Easing curves by name: each maps the share of a tween's time that has
// passed (0..1) to the share of the way travelled. In, Out and InOut forms
// of the usual families; Back overshoots by `overshoot` (1.70158 unless
// given), Elastic rings with `amplitude` and `period`.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class Ease {
  Unset = 0,  // the default ease (OutQuad unless DOTween::defaultEaseType says otherwise)
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};

inline constexpr float kDefaultOvershoot = 1.70158f;

// t outside 0..1 is clamped. For Elastic, overshoot is the amplitude (at
// least 1) and period 0 means 0.3 (0.45 for InOut). Flash eases blink
// `overshoot` times (rounded) with period deciding how the blinks fade.
float EvaluateEase(Ease ease, float t, float overshoot = kDefaultOvershoot, float period = 0.f);

// "OutBack", "Linear"...; nullopt for an unknown name.
std::optional<Ease> EaseFromName(std::string_view name);
const char* EaseName(Ease ease);

}  // namespace engine
