// Tweens for scripts, under host.engine:
//
//   local t = obj.transform:DOScale(0.8, 0.1):SetEase(host.engine.Ease.InBack):SetId("press")
//   t:OnComplete(function() print("done") end)
//   local seq = host.engine.DOTween.Sequence()
//   seq:Append(panel:DOAnchorPosY(0, 0.5)):AppendInterval(1):AppendCallback(function() ... end)
//   coroutine.yield(seq:WaitForCompletion())      -- a wait object, as host.engine.WaitUntil gives
//   host.engine.DOTween.Kill(obj.transform)        -- or Kill("press")
//   image:DOFade(0, 0.5); rect:DOAnchorPosY(0, 0.2); group:DOFade(1, 0.3)
//   host.engine.DOTween.DOFade(material, 0, 0.3)   -- materials: DOFade, DOColor, DOFloat as statics
#include "engine/lua/LayerBindings.h"

#include <string>

#include "engine/core/Transform.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::lua {
namespace {

// Wraps a predicate as the wait object a script yields. Only the kind and the predicate matter for
// Until, so the time is 0 and the last field stays empty.
WaitValue Until(std::function<bool()> done) { return WaitValue{WaitValue::Kind::Until, 0.f, std::move(done), {}}; }

// Adds the chainable setters shared by Tween and Sequence to the class builder b. T is the bound
// handle type, and each lambda returns a T by value, so a chain keeps its own type: after
// seq:SetDelay(1) the result is still a Sequence and Append can follow. Putting these on
// TweenHandle instead would make the chain lose From and Append.
template <typename T, typename B>
void Settings(B& b) {
  // The three SetEase forms differ in argument count: ease alone, ease with overshoot, or ease
  // with amplitude and period. They are separate overloads, not optionals, because the second
  // number means overshoot when it stands alone and amplitude when a period follows.
  b.Method("SetEase", [](T& t, Ease e) { return T(t.SetEase(e)); })
      .Method("SetEase", [](T& t, Ease e, float overshoot) { return T(t.SetEase(e, overshoot)); })
      .Method("SetEase", [](T& t, Ease e, float amplitude, float period) { return T(t.SetEase(e, amplitude, period)); })
      .Method("SetLoops", [](T& t, int loops, std::optional<LoopType> type) {
        // An omitted loop type means Restart, so SetLoops(3) equals SetLoops(3, LoopType.Restart).
        // SetAutoKill and SetRelative below likewise read a missing flag as true, while SetUpdate
        // needs its flag spelled out.
        return T(t.SetLoops(loops, type.value_or(LoopType::Restart)));
      })
      .Method("SetDelay", [](T& t, float s) { return T(t.SetDelay(s)); })
      .Method("SetId", [](T& t, const std::string& id) { return T(t.SetId(id)); })
      .Method("SetTarget", [](T& t, Object* target) { return T(t.SetTarget(target)); })
      .Method("SetUpdate", [](T& t, bool unscaled) { return T(t.SetUpdate(unscaled)); })
      .Method("SetAutoKill", [](T& t, std::optional<bool> on) { return T(t.SetAutoKill(on.value_or(true))); })
      .Method("SetRelative", [](T& t, std::optional<bool> on) { return T(t.SetRelative(on.value_or(true))); })
      .Method("OnStart", [](T& t, std::function<void()> f) { return T(t.OnStart(std::move(f))); })
      .Method("OnPlay", [](T& t, std::function<void()> f) { return T(t.OnPlay(std::move(f))); })
      .Method("OnUpdate", [](T& t, std::function<void()> f) { return T(t.OnUpdate(std::move(f))); })
      .Method("OnStepComplete", [](T& t, std::function<void()> f) { return T(t.OnStepComplete(std::move(f))); })
      .Method("OnComplete", [](T& t, std::function<void()> f) { return T(t.OnComplete(std::move(f))); })
      .Method("OnKill", [](T& t, std::function<void()> f) { return T(t.OnKill(std::move(f))); });
}

// Binds the enums and the tween types themselves; shortcuts on engine objects come from
// BindObjectTweens.
void BindTweens() {
  auto ease = Enum<Ease>("engine.Ease");
  // Walks the enum by number, so it relies on Ease running without gaps from 0 to InOutFlash as
  // its last value. An ease added after InOutFlash would not reach scripts until this bound moves.
  // Script names come from EaseName, which therefore has to know every value in the range.
  for (int i = 0; i <= static_cast<int>(Ease::InOutFlash); ++i) ease.Value(EaseName(static_cast<Ease>(i)), static_cast<Ease>(i));
  // Unlike Ease, these names are listed by hand, so a new LoopType or RotateMode value needs its
  // own line here.
  Enum<LoopType>("engine.LoopType")
      .Value("Restart", LoopType::Restart)
      .Value("Yoyo", LoopType::Yoyo)
      .Value("Incremental", LoopType::Incremental);
  Enum<RotateMode>("engine.RotateMode")
      .Value("Fast", RotateMode::Fast)
      .Value("FastBeyond360", RotateMode::FastBeyond360)
      .Value("LocalAxisAdd", RotateMode::LocalAxisAdd);

  // The base class of Tween and Sequence, holding what works on either. Lambdas stand in where an
  // argument may be left out: Duration() and Elapsed() pass true for loops, Kill() passes false
  // for complete, and Goto(2) passes false for play. Restart and Rewind are called with no
  // arguments, so scripts cannot pass them any.
  Bind<TweenHandle>("engine.TweenHandle")
      .Method("IsActive", &TweenHandle::IsActive)
      .Method("IsPlaying", &TweenHandle::IsPlaying)
      .Method("IsComplete", &TweenHandle::IsComplete)
      .Method("Duration", [](TweenHandle& t, std::optional<bool> loops) { return t.Duration(loops.value_or(true)); })
      .Method("Elapsed", [](TweenHandle& t, std::optional<bool> loops) { return t.Elapsed(loops.value_or(true)); })
      .Method("CompletedLoops", &TweenHandle::CompletedLoops)
      .Method("Kill", [](TweenHandle& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
      .Method("Complete", &TweenHandle::Complete)
      .Method("Pause", &TweenHandle::Pause)
      .Method("Play", &TweenHandle::Play)
      .Method("TogglePause", &TweenHandle::TogglePause)
      .Method("Restart", [](TweenHandle& t) { t.Restart(); })
      .Method("Rewind", [](TweenHandle& t) { t.Rewind(); })
      .Method("Goto", [](TweenHandle& t, float to, std::optional<bool> play) { t.Goto(to, play.value_or(false)); })
      .Method("WaitForCompletion", [](TweenHandle& t) {
        // Copies the handle because t refers to the object Lua passed for this call, while the
        // predicate is polled later, after the call has returned.
        const TweenHandle h = t;
        // Being inactive also ends the wait; otherwise a coroutine waiting on a tween killed
        // halfway would never resume. The test comes first, so IsComplete is asked only of an
        // active tween. Active and unfinished gives false || false, and the wait goes on.
        return Until([h] { return !h.IsActive() || h.IsComplete(); });
      })
      .Method("WaitForKill", [](TweenHandle& t) {
        const TweenHandle h = t;
        // Completion alone is not enough here: a tween that has finished but is still active, as
        // one kept with SetAutoKill(false) can be, holds the coroutine until it is killed.
        return Until([h] { return !h.IsActive(); });
      });
  // Base lets a Tween use the TweenHandle methods bound above, and lets it be passed where a
  // TweenHandle is expected, as Append does below.
  auto tween = Bind<Tween>("engine.Tween").Base<TweenHandle>();
  Settings<Tween>(tween);
  tween.Method("From", [](Tween& t, std::optional<bool> relative) { return t.From(relative.value_or(false)); });
  auto seq = Bind<Sequence>("engine.Sequence").Base<TweenHandle>();
  Settings<Sequence>(seq);
  // The parameters are TweenHandle, the shared base, so a sequence accepts single tweens and other
  // sequences alike. Insert and InsertCallback take the time first, then what to place there.
  seq.Method("Append", [](Sequence& s, const TweenHandle& t) { return s.Append(t); })
      .Method("Prepend", [](Sequence& s, const TweenHandle& t) { return s.Prepend(t); })
      .Method("Join", [](Sequence& s, const TweenHandle& t) { return s.Join(t); })
      .Method("Insert", [](Sequence& s, float at, const TweenHandle& t) { return s.Insert(at, t); })
      .Method("AppendInterval", [](Sequence& s, float seconds) { return s.AppendInterval(seconds); })
      .Method("PrependInterval", [](Sequence& s, float seconds) { return s.PrependInterval(seconds); })
      .Method("AppendCallback", [](Sequence& s, std::function<void()> f) { return s.AppendCallback(std::move(f)); })
      .Method("PrependCallback", [](Sequence& s, std::function<void()> f) { return s.PrependCallback(std::move(f)); })
      .Method("InsertCallback",
              [](Sequence& s, float at, std::function<void()> f) { return s.InsertCallback(at, std::move(f)); });

  // Kill, Complete and IsTweening each have an overload for a target object and one for a string
  // id, so the type of the first argument picks the form: Kill(obj.transform) or Kill("press").
  // Pause and Play take an id only. A missing flag on Kill or KillAll passes false for complete.
  Bind<DOTween>("engine.DOTween")
      .StaticMethod("Sequence", [] { return DOTween::Sequence(); })
      .StaticMethod("To", [](std::function<float()> get, std::function<void(float)> set, float end, float d) {
        // The getter and setter are Lua functions held as callbacks, and the tween keeps them
        // beyond this call, so they are moved into it.
        return DOTween::To(std::move(get), std::move(set), end, d);
      })
      .StaticMethod("Kill", [](Object* target, std::optional<bool> c) { return DOTween::Kill(target, c.value_or(false)); })
      .StaticMethod("Kill", [](const std::string& id, std::optional<bool> c) { return DOTween::Kill(id, c.value_or(false)); })
      .StaticMethod("KillAll", [](std::optional<bool> c) { return DOTween::KillAll(c.value_or(false)); })
      .StaticMethod("Complete", [](Object* target) { return DOTween::Complete(target); })
      .StaticMethod("Complete", [](const std::string& id) { return DOTween::Complete(id); })
      .StaticMethod("Pause", [](const std::string& id) { return DOTween::Pause(id); })
      .StaticMethod("Play", [](const std::string& id) { return DOTween::Play(id); })
      .StaticMethod("IsTweening", [](Object* target) { return DOTween::IsTweening(target); })
      .StaticMethod("IsTweening", [](const std::string& id) { return DOTween::IsTweening(id); })
      .StaticMethod("TotalPlayingTweens", &DOTween::TotalPlayingTweens)
      .StaticProperty("defaultEaseType", &DOTween::defaultEaseType, &DOTween::set_defaultEaseType)
      .StaticProperty("timeScale", &DOTween::timeScale, &DOTween::set_timeScale);
  Bind<DOVirtual>("engine.DOVirtual")
      .StaticMethod("Float", [](float from, float to, float d, std::function<void(float)> f) {
        return DOVirtual::Float(from, to, d, std::move(f));
      })
      .StaticMethod("DelayedCall", [](float delay, std::function<void()> f, std::optional<bool> ignoreTimeScale) {
        // Without the third argument ignoreTimeScale is true; a script that wants the delay to
        // follow the time scale has to pass false.
        return DOVirtual::DelayedCall(delay, std::move(f), ignoreTimeScale.value_or(true));
      });
}

// Adds the shortcuts as methods on engine classes. Each lambda hands the object's address to the
// free function of the same name, and arguments a script leaves out are filled in here, so these
// defaults are the ones scripts get.
void BindObjectTweens() {
  // DOScale has two overloads told apart by the first argument: t:DOScale(0.8, 0.1) takes one
  // number, while a Vector3 gives each axis its own target.
  Bind<Transform>("engine.Transform")
      .Method("DOMove", [](Transform& t, const Vector3& to, float d) { return DOMove(&t, to, d); })
      .Method("DOMoveX", [](Transform& t, float to, float d) { return DOMoveX(&t, to, d); })
      .Method("DOMoveY", [](Transform& t, float to, float d) { return DOMoveY(&t, to, d); })
      .Method("DOLocalMove", [](Transform& t, const Vector3& to, float d) { return DOLocalMove(&t, to, d); })
      .Method("DOLocalMoveX", [](Transform& t, float to, float d) { return DOLocalMoveX(&t, to, d); })
      .Method("DOLocalMoveY", [](Transform& t, float to, float d) { return DOLocalMoveY(&t, to, d); })
      .Method("DOScale", [](Transform& t, float to, float d) { return DOScale(&t, to, d); })
      .Method("DOScale", [](Transform& t, const Vector3& to, float d) { return DOScale(&t, to, d); })
      .Method("DORotate", [](Transform& t, const Vector3& to, float d, std::optional<RotateMode> m) {
        return DORotate(&t, to, d, m.value_or(RotateMode::Fast));
      })
      .Method("DOLocalRotate", [](Transform& t, const Vector3& to, float d, std::optional<RotateMode> m) {
        return DOLocalRotate(&t, to, d, m.value_or(RotateMode::Fast));
      })
      .Method("DOShakeScale", [](Transform& t, float d, float strength, std::optional<int> vibrato,
                                 std::optional<float> randomness, std::optional<bool> fadeOut) {
        // The optionals are positional: DOShakeScale(0.5, 1) runs with vibrato 10, randomness 90
        // and fadeOut true, and a script reaches fadeOut only through the two places before it.
        return DOShakeScale(&t, d, strength, vibrato.value_or(10), randomness.value_or(90.f), fadeOut.value_or(true));
      })
      .Method("DOShakePosition", [](Transform& t, float d, float strength, std::optional<int> vibrato,
                                    std::optional<float> randomness, std::optional<bool> fadeOut) {
        // Same defaults as DOShakeScale; change both together to keep the two shakes alike for
        // scripts.
        return DOShakePosition(&t, d, strength, vibrato.value_or(10), randomness.value_or(90.f),
                               fadeOut.value_or(true));
      })
      .Method("DOPunchScale", [](Transform& t, const Vector3& punch, float d, std::optional<int> vibrato,
                                 std::optional<float> elasticity) {
        // The punch vector comes before the duration here, whereas the shakes above take the
        // duration first.
        return DOPunchScale(&t, punch, d, vibrato.value_or(10), elasticity.value_or(1.f));
      })
      .Method("DOKill", [](Transform& t, std::optional<bool> complete) { return DOKill(&t, complete.value_or(false)); });
  Bind<Camera>("engine.Camera").Method("DOOrthoSize", [](Camera& c, float to, float d) { return DOOrthoSize(&c, to, d); });
  // The UI classes are bound before this (under their own names); materials are
  // bound later by painting, so theirs are reached through statics.
  Bind<ui::Graphic>("engine.UI.Graphic")
      .Method("DOColor", [](ui::Graphic& g, const Color& to, float d) { return DOColor(&g, to, d); })
      .Method("DOFade", [](ui::Graphic& g, float to, float d) { return DOFade(&g, to, d); })
      .Method("DOKill", [](ui::Graphic& g, std::optional<bool> complete) { return DOKill(&g, complete.value_or(false)); });
  Bind<ui::CanvasGroup>("engine.CanvasGroup")
      .Method("DOFade", [](ui::CanvasGroup& g, float to, float d) { return DOFade(&g, to, d); })
      .Method("DOKill",
              [](ui::CanvasGroup& g, std::optional<bool> complete) { return DOKill(&g, complete.value_or(false)); });
  // DOAnchorPos and DOSizeDelta take a Vector2, the X and Y forms a single number.
  Bind<ui::RectTransform>("engine.RectTransform")
      .Method("DOAnchorPos", [](ui::RectTransform& t, const Vector2& to, float d) { return DOAnchorPos(&t, to, d); })
      .Method("DOAnchorPosX", [](ui::RectTransform& t, float to, float d) { return DOAnchorPosX(&t, to, d); })
      .Method("DOAnchorPosY", [](ui::RectTransform& t, float to, float d) { return DOAnchorPosY(&t, to, d); })
      .Method("DOSizeDelta", [](ui::RectTransform& t, const Vector2& to, float d) { return DOSizeDelta(&t, to, d); });
  // Reopens the class bound in BindTweens under the same name and adds to it. The material is the
  // first argument, not self, and DOFloat takes the property name between the target value and the
  // duration.
  Bind<DOTween>("engine.DOTween")
      .StaticMethod("DOColor", [](Material* m, const Color& to, float d) { return DOColor(m, to, d); })
      .StaticMethod("DOFade", [](Material* m, float to, float d) { return DOFade(m, to, d); })
      .StaticMethod("DOFloat", [](Material* m, float to, const std::string& p, float d) { return DOFloat(m, to, p, d); });
}

}  // namespace

// Puts all tween bindings into the shared registry; repeated calls are harmless because of the
// check below.
void RegisterTweenBindings() {
  // DOTween serves as the marker that this has already run. Binding that class anywhere else
  // beforehand would make this return early and leave out every tween binding, so it must stay
  // registered only from here.
  if (detail::Registry::Get().FindClass(typeid(DOTween))) return;
  // Runs first because it introduces DOTween and the handle types that the object shortcuts extend
  // and return.
  BindTweens();
  BindObjectTweens();
}

}  // namespace engine::lua
