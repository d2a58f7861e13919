/*
 * Moves values over time and runs callbacks, for single tweens and for sequences that hold other
 * tweens. Each one lives as a Core in one shared Store and is reached by slot and generation, so a
 * handle to a killed one finds nothing. After each world update Tick walks the top-level Cores;
 * Advance uses up the delay, then SetPosition turns the new time into a loop and a share and hands
 * it to the plugin, or to ApplySequence, which places the children the same way. A kill takes
 * effect at once, but the slot is reused only after a pass, because callers up the stack may still
 * hold the Core.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/tween/TweenPlugin.h"

namespace engine {
namespace {

// As the total of an endless tween, infinity lets SetPosition's clamp to the total pass any finite
// time through.
constexpr double kEndless = std::numeric_limits<double>::infinity();
// The order must match the numbers 0 to 7 that TweenSettings passes to On; kCallbackCount sizes
// the array and bounds SetCallbackOf.
enum Callback { kStart, kPlay, kUpdate, kStepComplete, kComplete, kKill, kPause, kRewind, kCallbackCount };

struct Core;

// One entry on a sequence's time line. A child is held by slot and generation, not by pointer, so
// a child that has died is simply skipped.
struct Item {
  double at = 0.0;
  std::uint32_t slot = 0;         // 0: a callback
  std::uint32_t generation = 0;
  TweenCallback callback;
  // Starts at -1 because real local times are 0 or more, so the first visit is not mistaken for a
  // repeat.
  double last = -1.0;             // the child's local time last applied
};

// State of one tween or sequence. A tween works through its plugin, a sequence through its items;
// timing, loops and callbacks are shared by both.
struct Core {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool alive = false;
  bool isSequence = false;
  std::uint32_t parent = 0;  // the sequence's slot, 0 when top-level

  float duration = 0.f;
  float delay = 0.f;
  int loops = 1;  // -1 endless
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::Unset;
  float overshoot = kDefaultOvershoot;
  float period = 0.f;
  std::function<float(float)> curve;
  std::string id;
  // Tells "had a target that is gone" from "never had one"; it is tested for null and not
  // dereferenced.
  const Object* targetKey = nullptr;
  Ref<Object> target;
  bool unscaled = false;
  bool autoKill = true;
  bool relative = false;
  TweenCallback callbacks[kCallbackCount];

  bool playing = true;
  // Set at the first SetPosition, when the plugin's Startup runs. A restart leaves it set, so
  // Startup is not run again.
  bool started = false;
  // Kept apart from started because Goto starts a tween silently; OnStart is then still owed to
  // the next step that fires callbacks.
  bool startFired = false;
  // OnPlay is owed. Advance pays it once the delay is over, not at the moment of the Play call.
  bool playPending = true;
  bool complete = false;
  float delayElapsed = 0.f;
  double position = 0.0;  // after the delay, loops included
  int completedLoops = 0;
  // First pass allowed to move this tween, which keeps one made inside a callback out of the
  // running pass.
  std::uint64_t firstPass = 0;

  std::unique_ptr<TweenPlugin> plugin;

  std::vector<Item> items;
  double lastAppendAt = 0.0;
  // At -1 even a callback placed at 0 lies after it, so it fires on the first step.
  double seqPrev = -1.0;  // the sequence's local time last applied
  int seqLoop = 0;

  // The endless case is split off so that a zero duration is not multiplied by infinity.
  double Total() const { return loops < 0 ? kEndless : static_cast<double>(duration) * loops; }
  // Delay plus every loop: the length it takes inside a sequence.
  double Span() const { return delay + (loops < 0 ? static_cast<double>(duration) : Total()); }
};

struct Store {
  // Held by pointer so that a Core keeps its address when the vector grows; order and the running
  // functions keep raw pointers to them.
  std::vector<std::unique_ptr<Core>> slots;  // slot 0 stays empty
  std::vector<std::uint32_t> freeSlots;
  // Slots of killed tweens, moved to freeSlots at the end of the next pass.
  std::vector<std::uint32_t> pendingFree;
  // Dead and adopted Cores stay listed until a pass ends, so readers must test alive and parent
  // themselves.
  std::vector<Core*> order;  // top-level tweens in creation order
  std::uint64_t pass = 0;
  bool inPass = false;
  Ease defaultEase = Ease::OutQuad;
  bool defaultAutoKill = true;
  LoopType defaultLoopType = LoopType::Restart;
  float timeScale = 1.f;
};

Store& S() {
  static Store s;
  return s;
}

void Tick();

// The static initialiser runs once, so the hooks are added once however many tweens are made. The
// default setters call it too, so a reset also restores defaults changed before any tween exists.
void EnsureHooks() {
  static bool hooked = [] {
    World::hooks().afterUpdate.Add([] { Tick(); });
    World::hooks().reset.Add([] {
      auto& s = S();
      // Dead at once: handles held anywhere stop working; memory goes when no pass runs.
      for (auto& c : s.slots)
        if (c && c->alive) {
          // No OnKill runs here; the new generation alone cuts off the handles.
          c->alive = false;
          ++c->generation;
        }
      // Not during a pass, as Tick is then walking order by index and functions on the stack still
      // use the Cores.
      if (!s.inPass) {
        const std::size_t kept = s.slots.size();
        s.freeSlots.clear();
        s.pendingFree.clear();
        // The free list is rebuilt from nothing, so no slot can be in it twice. It begins at 1
        // because 0 means an empty handle or a callback item.
        for (std::size_t i = 1; i < kept; ++i) s.freeSlots.push_back(static_cast<std::uint32_t>(i));
        s.order.clear();
      }
      s.defaultEase = Ease::OutQuad;
      s.defaultAutoKill = true;
      s.defaultLoopType = LoopType::Restart;
      s.timeScale = 1.f;
    });
    return true;
  }();
  (void)hooked;
}

// Gives null for slot 0, an unknown slot, a dead tween or an older generation. Handle calls rely
// on this to do nothing on a stale handle.
Core* Find(std::uint32_t slot, std::uint32_t generation) {
  auto& s = S();
  if (slot == 0 || slot >= s.slots.size()) return nullptr;
  Core* c = s.slots[slot].get();
  return (c && c->alive && c->generation == generation) ? c : nullptr;
}
Core* Find(const TweenHandle& h) { return Find(h.slot(), h.generation()); }

Core& NewCore() {
  EnsureHooks();
  auto& s = S();
  if (s.slots.empty()) s.slots.emplace_back();  // slot 0: the empty handle
  std::uint32_t slot;
  std::uint32_t generation = 1;
  if (!s.freeSlots.empty()) {
    slot = s.freeSlots.back();
    s.freeSlots.pop_back();
    // Saved before the Core is wiped. Free or the reset has already raised it, so handles to the
    // former tween in this slot do not match the new one.
    generation = s.slots[slot]->generation;
    *s.slots[slot] = Core{};
  } else {
    slot = static_cast<std::uint32_t>(s.slots.size());
    s.slots.push_back(std::make_unique<Core>());
  }
  Core& c = *s.slots[slot];
  c.slot = slot;
  c.generation = generation;
  c.alive = true;
  c.ease = s.defaultEase;
  c.autoKill = s.defaultAutoKill;
  c.loopType = s.defaultLoopType;
  // With pass at 7, a tween made during that pass gets 8 and is skipped until the next one. Made
  // between passes it also gets 8 and runs in the very next Tick.
  c.firstPass = s.pass + 1;
  s.order.push_back(&c);
  return c;
}

// Exceptions are logged and stop here, so one failing callback does not break the pass for other
// tweens. Callers must test alive afterwards, since the callback may have killed the tween.
void Fire(Core& c, int which) {
  if (!c.callbacks[which]) return;
  // A copy: the callback may replace itself or kill its tween.
  TweenCallback f = c.callbacks[which];
  try {
    f();
  } catch (const std::exception& e) {
    Log::Exception(std::string("Tween callback failed: ") + e.what());
  } catch (...) {
    Log::Exception("Tween callback failed");
  }
}

// A tween without a target does not count as gone.
bool TargetGone(const Core& c) { return c.targetKey && !c.target; }

// A custom curve wins over the named ease. If it throws, the plain share is used and the tween
// moves on linearly.
float Eased(const Core& c, float t) {
  if (c.curve) {
    try {
      return c.curve(t);
    } catch (...) {
      return t;
    }
  }
  return EvaluateEase(c.ease, t, c.overshoot, c.period);
}

void KillCore(Core& c, bool complete);
void SetPosition(Core& c, double pos, bool fire);

Core* Child(const Item& item) { return item.slot ? Find(item.slot, item.generation) : nullptr; }

// Puts a nested tween back to its start, children last-first.
void RewindChild(Core& c) {
  if (c.isSequence) {
    // Where several children drive the same value, the one added first writes last, so its start
    // value is the one left standing. Children that have not started have nothing to put back.
    for (auto it = c.items.rbegin(); it != c.items.rend(); ++it) {
      if (Core* child = Child(*it); child && child->started) RewindChild(*child);
      it->last = -1.0;
    }
    c.seqPrev = -1.0;
    c.seqLoop = 0;
  } else if (c.started && c.plugin && !TargetGone(c)) {
    // Loop 0 also drops the offset an incremental tween has built up.
    c.plugin->Apply(Eased(c, 0.f), 0);
  }
  c.position = 0.0;
  c.completedLoops = 0;
  c.complete = false;
}

// Brings the children to a local time within one loop. Callbacks fire on forward steps that pass
// them; children are moved in either direction.
void ApplySequence(Core& c, double local, int loop, bool fire) {
  if (loop != c.seqLoop && c.loopType != LoopType::Yoyo) {
    // A new loop starts over: everything back to the start, then forward again.
    for (auto it = c.items.rbegin(); it != c.items.rend(); ++it) {
      if (Core* child = Child(*it); child && child->started) RewindChild(*child);
      it->last = -1.0;
    }
    // Lets callbacks at time 0 fire again in the new loop. Yoyo skips this whole block because it
    // walks back through the same times instead.
    c.seqPrev = -1.0;
  }
  c.seqLoop = loop;
  const double prev = c.seqPrev;
  c.seqPrev = local;
  const bool backwards = local < prev;
  auto visit = [&](Item& item) {
    if (!item.slot) {
      // The window leaves out prev and includes local, so a callback fires once per crossing.
      // Going from 0.4 to 0.6 fires one at 0.5; the next step starts at 0.6 and does not.
      if (!backwards && prev < item.at && item.at <= local && fire && item.callback) {
        TweenCallback f = item.callback;
        try {
          f();
        } catch (const std::exception& e) {
          Log::Exception(std::string("Sequence callback failed: ") + e.what());
        }
      }
      return;
    }
    Core* child = Child(item);
    if (!child) return;
    // Left unstarted until its time comes, so its start value is read after earlier tweens have
    // moved it.
    if (!child->started && local < item.at) return;
    const double childLocal = std::clamp(local - item.at, 0.0, child->Span());
    // A finished child is clamped to its span on each later step and stops here. Without this it
    // would keep writing its end value over a later child that drives the same thing.
    if (childLocal == item.last) return;
    item.last = childLocal;
    if (childLocal < child->delay) {
      // Reached when a yoyo walks back into the child's delay: the child is held at its start.
      if (child->started) SetPosition(*child, 0.0, fire);
      return;
    }
    SetPosition(*child, childLocal - child->delay, fire);
  };
  // Index loops: a callback may append to the sequence.
  if (backwards) {
    // Backwards the items go last to first, so with shared values the child added first has the
    // final word.
    for (std::size_t i = c.items.size(); i-- > 0;) visit(c.items[i]);
  } else {
    for (std::size_t i = 0; i < c.items.size(); ++i) visit(c.items[i]);
  }
}

// Moves a tween to a time after its delay (loops included) and applies it.
void SetPosition(Core& c, double pos, bool fire) {
  const double d = c.duration;
  const bool endless = c.loops < 0;
  const double total = c.Total();
  // Written this way round so that NaN also becomes 0.
  if (!(pos >= 0.0)) pos = 0.0;
  if (pos > total) pos = total;
  int loop;
  double t;
  if (d <= 0.0) {
    // A zero-length tween jumps straight to its last loop; dividing by d below would fail.
    loop = endless ? 0 : c.loops - 1;
    t = 0.0;
  } else {
    // The cap keeps the cast within int for long-running endless tweens. With d = 2 and pos = 2.5
    // this is loop 1 with t = 0.5; a yoyo mirrors that to 1.5.
    loop = static_cast<int>(std::min(std::floor(pos / d), 2.0e9));
    t = pos - loop * d;
    if (!endless && loop >= c.loops) {
      // Exactly at the end the division gives one loop too many. With d = 2, 3 loops and pos = 6
      // it gives loop 3, t = 0, which would show the start; this turns it into loop 2, t = 2.
      loop = c.loops - 1;
      t = d;
    }
  }
  const bool mirrored = c.loopType == LoopType::Yoyo && loop % 2 == 1;
  double local = mirrored ? d - t : t;
  // Without a length, local stands for the share itself: the end value, or the start when the last
  // loop runs backwards.
  if (d <= 0.0) local = mirrored ? 0.0 : 1.0;
  // Startup must come before the first Apply, and is skipped when the target is gone.
  if (!c.started) {
    c.started = true;
    if (c.plugin && !TargetGone(c)) c.plugin->Startup(c.relative);
  }
  // Advance has usually fired OnStart already; this serves nested tweens and those completed
  // before their first step.
  if (fire && !c.startFired) {
    c.startFired = true;
    Fire(c, kStart);
    if (!c.alive) return;
  }
  // Stored before the update and completion callbacks, so that Elapsed called in them gives the
  // new time.
  c.position = pos;
  if (c.isSequence) {
    ApplySequence(c, d <= 0.0 ? (mirrored ? 0.0 : 0.0) : local, loop, fire);
  } else if (c.plugin && !TargetGone(c)) {
    // The plugin is given the loop number for incremental loops, and 0 otherwise so that nothing
    // builds up.
    const float share = d <= 0.0 ? static_cast<float>(local) : static_cast<float>(local / d);
    c.plugin->Apply(Eased(c, share), c.loopType == LoopType::Incremental ? loop : 0);
  }
  if (!c.alive) return;
  int done;
  if (d <= 0.0)
    done = endless ? 0 : c.loops;
  else
    done = static_cast<int>(std::min(std::floor(pos / d), endless ? 2.0e9 : static_cast<double>(c.loops)));
  const bool reachedEnd = !endless && pos >= total;
  if (fire) Fire(c, kUpdate);
  if (!c.alive) return;
  // One call for each loop passed, even in a single step: with d = 1, going from 0.5 to 3.2 fires
  // three times. Moving back fires none and lowers the count.
  if (fire)
    for (int k = c.completedLoops; k < done && c.alive; ++k) Fire(c, kStepComplete);
  if (!c.alive) return;
  c.completedLoops = done;
  if (reachedEnd && !c.complete) {
    // Set before the callback, so OnComplete sees the tween as complete and staying at the end
    // does not fire it again. Moving back from the end clears it.
    c.complete = true;
    if (fire) Fire(c, kComplete);
  } else if (!reachedEnd) {
    c.complete = false;
  }
}

// One step of a top-level tween; nested ones get their time from ApplySequence instead.
void Advance(Core& c, float dt) {
  if (!c.playing || c.complete) return;
  // Negative and NaN steps count as no time.
  if (!(dt >= 0.f)) dt = 0.f;
  if (c.delayElapsed < c.delay) {
    c.delayElapsed += dt;
    if (c.delayElapsed < c.delay) return;
    // The part of the step beyond the delay is not lost: with delay 0.5, 0.4 elapsed and dt 0.2,
    // the tween starts 0.1 in.
    dt = c.delayElapsed - c.delay;
    c.delayElapsed = c.delay;
  }
  if (c.playPending) {
    c.playPending = false;
    // OnStart comes before the first OnPlay.
    if (!c.startFired) {
      // On this path OnStart runs before the plugin's Startup, which SetPosition calls afterwards.
      // The flag keeps SetPosition from firing it again.
      c.startFired = true;
      Fire(c, kStart);
      if (!c.alive) return;
    }
    Fire(c, kPlay);
    // OnPlay may have killed or paused the tween; a paused one must not move.
    if (!c.alive || !c.playing) return;
  }
  SetPosition(c, c.position + dt, true);
}

// Raising the generation kills the handles at once, while the Core stays in place for code still
// using it.
void Free(Core& c) {
  c.alive = false;
  ++c.generation;
  S().pendingFree.push_back(c.slot);
}

// Works from the deepest level up. Children are freed directly, so their OnKill does not run.
void KillChildren(Core& c) {
  for (auto& item : c.items) {
    if (Core* child = Child(item)) {
      KillChildren(*child);
      Free(*child);
    }
  }
}

// An endless tween has no end to go to, so it is left as it is. Others skip what remains of the
// delay and any owed OnPlay, and jump to the end in one step.
void CompleteCore(Core& c, bool fire) {
  if (c.loops < 0 || c.complete) return;
  c.delayElapsed = c.delay;
  c.playPending = false;
  SetPosition(c, c.Total(), fire);
}

void KillCore(Core& c, bool complete) {
  if (!c.alive) return;
  if (complete) CompleteCore(c, true);
  // Callbacks run by the completion may have killed the tween already; a second Free would list
  // its slot twice.
  if (!c.alive) return;
  // Taken out first and called after Free, so inside OnKill the handle is already dead and another
  // Kill does nothing.
  TweenCallback onKill = std::move(c.callbacks[kKill]);
  KillChildren(c);
  Free(c);
  if (onKill) {
    try {
      onKill();
    } catch (const std::exception& e) {
      Log::Exception(std::string("Tween callback failed: ") + e.what());
    }
  }
}

// Serves both Restart and Rewind, which differ in play. OnRewind fires for either, after the state
// is back at the start.
void RestartCore(Core& c, bool includeDelay, bool play) {
  if (c.started) RewindChild(c);
  c.position = 0.0;
  c.completedLoops = 0;
  c.complete = false;
  // Otherwise the delay keeps what it has counted, so a finished delay is not waited for again.
  if (includeDelay) c.delayElapsed = 0.f;
  c.playing = play;
  c.playPending = play;
  Fire(c, kRewind);
}

void FreePending() {
  auto& s = S();
  s.freeSlots.insert(s.freeSlots.end(), s.pendingFree.begin(), s.pendingFree.end());
  s.pendingFree.clear();
}

// Index loop, because callbacks may add tweens to order; those are reached in this same walk and
// held back by firstPass.
void Tick() {
  auto& s = S();
  ++s.pass;
  s.inPass = true;
  for (std::size_t i = 0; i < s.order.size(); ++i) {
    Core* c = s.order[i];
    if (!c->alive || c->parent || c->firstPass > s.pass) continue;
    if (TargetGone(*c)) {
      KillCore(*c, false);
      continue;
    }
    // The tween time scale applies to unscaled tweens too, so 0 freezes them as well.
    const float dt = (c->unscaled ? Time::unscaledDeltaTime() : Time::deltaTime()) * s.timeScale;
    Advance(*c, dt);
    if (c->alive && c->complete && c->autoKill) KillCore(*c, false);
  }
  s.inPass = false;
  // Must come before FreePending: if a slot were reused while its old entry remained, the same
  // Core would be listed twice and run twice per pass. Adopted tweens also leave the list here.
  s.order.erase(std::remove_if(s.order.begin(), s.order.end(), [](Core* c) { return !c->alive || c->parent; }),
                s.order.end());
  FreePending();
}

// Top-level tweens matching a test, collected first: the calls may change the store.
std::vector<TweenHandle> Matching(const std::function<bool(const Core&)>& test) {
  std::vector<TweenHandle> out;
  for (Core* c : S().order)
    if (c->alive && !c->parent && test(*c)) out.emplace_back(c->slot, c->generation);
  return out;
}

// Without the null test, tweens that have no target would all match. The result counts matches,
// not how many of them changed.
int ForTarget(const Object* target, const std::function<void(TweenHandle)>& fn) {
  if (!target) return 0;
  auto list = Matching([target](const Core& c) { return c.target.get() == target; });
  for (auto& h : list) fn(h);
  return static_cast<int>(list.size());
}

int ForId(const std::string& id, const std::function<void(TweenHandle)>& fn) {
  auto list = Matching([&id](const Core& c) { return c.id == id; });
  for (auto& h : list) fn(h);
  return static_cast<int>(list.size());
}

// Control calls go through this, so they do nothing on a nested tween.
Core* TopLevel(const TweenHandle& h) {
  Core* c = Find(h);
  return (c && !c->parent) ? c : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- settings

namespace detail {

void SetEaseOf(TweenHandle h, Ease ease, float overshoot, float period) {
  if (Core* c = Find(h)) {
    // The default is looked up now; changing it later does not affect this tween.
    c->ease = ease == Ease::Unset ? S().defaultEase : ease;
    c->overshoot = overshoot;
    c->period = period;
    // Eased prefers a curve, so an old one would hide the new ease.
    c->curve = nullptr;
  }
}
void SetCurveOf(TweenHandle h, std::function<float(float)> curve) {
  if (Core* c = Find(h)) c->curve = std::move(curve);
}
void SetLoopsOf(TweenHandle h, int loops, LoopType type) {
  if (Core* c = Find(h)) {
    // Any negative count becomes -1 and 0 becomes 1, so the loop arithmetic sees either endless or
    // at least one.
    c->loops = loops < 0 ? -1 : std::max(1, loops);
    c->loopType = type;
  }
}
void SetDelayOf(TweenHandle h, float seconds) {
  if (Core* c = Find(h)) c->delay = std::isfinite(seconds) ? std::max(0.f, seconds) : 0.f;
}
void SetIdOf(TweenHandle h, std::string id) {
  if (Core* c = Find(h)) c->id = std::move(id);
}
void SetTargetOf(TweenHandle h, const Object* target) {
  if (Core* c = Find(h)) {
    // Both are set together because TargetGone compares them; null clears both and unties the
    // tween from any object.
    c->targetKey = target;
    c->target = Ref<Object>(const_cast<Object*>(target));
  }
}
void SetUnscaledOf(TweenHandle h, bool on) {
  if (Core* c = Find(h)) c->unscaled = on;
}
void SetAutoKillOf(TweenHandle h, bool on) {
  if (Core* c = Find(h)) c->autoKill = on;
}
void SetRelativeOf(TweenHandle h, bool on) {
  if (Core* c = Find(h)) c->relative = on;
}
void SetCallbackOf(TweenHandle h, int which, std::function<void()> f) {
  if (which < 0 || which >= kCallbackCount) return;
  if (Core* c = Find(h)) c->callbacks[which] = std::move(f);
}

// Entry point for new tweens. A null plugin is allowed and gives a tween that just times its
// callbacks; a negative or non-finite duration becomes 0.
Tween MakeTween(std::unique_ptr<TweenPlugin> plugin, float duration, const Object* target) {
  Core& c = NewCore();
  c.duration = std::isfinite(duration) ? std::max(0.f, duration) : 0.f;
  c.plugin = std::move(plugin);
  Tween t(c.slot, c.generation);
  if (target) t.SetTarget(target);
  return t;
}

}  // namespace detail

// ---------------------------------------------------------------- queries and control

bool TweenHandle::IsActive() const { return Find(*this) != nullptr; }
bool TweenHandle::IsPlaying() const {
  const Core* c = Find(*this);
  return c && c->playing && !c->complete;
}
bool TweenHandle::IsComplete() const {
  const Core* c = Find(*this);
  return c && c->complete;
}
bool TweenHandle::IsNested() const {
  const Core* c = Find(*this);
  return c && c->parent;
}
float TweenHandle::Duration(bool includeLoops) const {
  const Core* c = Find(*this);
  if (!c) return 0.f;
  return includeLoops ? static_cast<float>(c->Total()) : c->duration;
}
float TweenHandle::Elapsed(bool includeLoops) const {
  const Core* c = Find(*this);
  if (!c) return 0.f;
  if (includeLoops || c->duration <= 0.f) return static_cast<float>(c->position);
  // The count is capped at the last loop so that a finished tween shows a full one: d = 2, 3 loops
  // and position 6 give 6 - 4 = 2, not 0.
  return static_cast<float>(c->position - c->duration * std::min<double>(c->completedLoops, c->loops < 0 ? 1e9 : c->loops - 1));
}
float TweenHandle::ElapsedPercentage(bool includeLoops) const {
  const float d = Duration(includeLoops);
  // With no length or an endless one there is no share to work out, so it is 1 when complete and 0
  // otherwise.
  if (!(d > 0.f) || !std::isfinite(d)) return IsComplete() ? 1.f : 0.f;
  return Elapsed(includeLoops) / d;
}
int TweenHandle::CompletedLoops() const {
  const Core* c = Find(*this);
  return c ? c->completedLoops : 0;
}
int TweenHandle::Loops() const {
  const Core* c = Find(*this);
  return c ? c->loops : 0;
}
float TweenHandle::Delay() const {
  const Core* c = Find(*this);
  return c ? c->delay : 0.f;
}
std::string TweenHandle::id() const {
  const Core* c = Find(*this);
  return c ? c->id : std::string();
}

void TweenHandle::Kill(bool complete) const {
  if (Core* c = TopLevel(*this)) KillCore(*c, complete);
}
void TweenHandle::Complete() const {
  Core* c = TopLevel(*this);
  if (!c) return;
  CompleteCore(*c, true);
  // Kills now instead of waiting for the next pass. An endless tween is not complete at this point
  // and survives.
  if (c->alive && c->complete && c->autoKill) KillCore(*c, false);
}
void TweenHandle::Pause() const {
  Core* c = TopLevel(*this);
  if (!c || !c->playing) return;
  c->playing = false;
  Fire(*c, kPause);
}
void TweenHandle::Play() const {
  Core* c = TopLevel(*this);
  if (!c || c->playing) return;
  c->playing = true;
  c->playPending = true;
}
void TweenHandle::TogglePause() const {
  const Core* c = TopLevel(*this);
  if (!c) return;
  if (c->playing)
    Pause();
  else
    Play();
}
void TweenHandle::Restart(bool includeDelay) const {
  if (Core* c = TopLevel(*this)) RestartCore(*c, includeDelay, true);
}
void TweenHandle::Rewind(bool includeDelay) const {
  if (Core* c = TopLevel(*this)) RestartCore(*c, includeDelay, false);
}
// Moves silently, with no callbacks, and treats the delay as over. The playing flag is set last
// because SetPosition decides whether the end was reached.
void TweenHandle::Goto(float to, bool andPlay) const {
  Core* c = TopLevel(*this);
  if (!c) return;
  c->delayElapsed = c->delay;
  c->playPending = false;
  SetPosition(*c, std::isfinite(to) ? to : 0.0, false);
  c->playing = andPlay && !c->complete;
}

WaitUntil TweenHandle::WaitForCompletion() const {
  const TweenHandle h = *this;
  // A killed tween counts as finished; with auto-kill it is usually gone before the routine looks
  // again. The handle is copied so that the wait does not depend on the caller's.
  return WaitUntil([h] { return !h.IsActive() || h.IsComplete(); });
}
WaitUntil TweenHandle::WaitForKill() const {
  const TweenHandle h = *this;
  return WaitUntil([h] { return !h.IsActive(); });
}
WaitUntil TweenHandle::WaitForElapsedLoops(int loops) const {
  const TweenHandle h = *this;
  // A dead handle reports 0 loops, so without the active test this could wait for ever.
  return WaitUntil([h, loops] { return !h.IsActive() || h.CompletedLoops() >= loops; });
}

// Has an effect only before the start, as the plugin must know the direction before Startup. When
// relative, the tween's own flag is cleared so that Startup is not asked for an offset as well.
Tween& Tween::From(bool relative) {
  Core* c = Find(*this);
  if (c && c->plugin && !c->started && !TargetGone(*c)) {
    if (relative) c->relative = false;
    c->plugin->From(relative);
  }
  return *this;
}

// ---------------------------------------------------------------- sequences

namespace {

// Takes a tween into a sequence; false (logged) when it cannot be.
Core* Adopt(Core& seq, const TweenHandle& h) {
  Core* child = Find(h);
  if (!child) return nullptr;
  if (child == &seq || child->parent) {
    Log::Warning("Sequence: a tween cannot be added to a sequence twice, or to itself");
    return nullptr;
  }
  if (child->started || child->position > 0.0 || child->delayElapsed > 0.f) {
    Log::Warning("Sequence: a tween that has already started cannot be added to a sequence");
    return nullptr;
  }
  // An endless child would give the sequence no finite length.
  if (child->loops < 0) {
    Log::Warning("Sequence: a nested tween with endless loops runs one loop");
    child->loops = 1;
  }
  // Climbs from the sequence to its outermost parent; a loop in that chain would make the
  // recursive walks endless.
  for (std::uint32_t p = seq.parent; p; p = S().slots[p]->parent)
    if (p == child->slot) {
      Log::Warning("Sequence: a sequence cannot hold one of its own parents");
      return nullptr;
    }
  // Done after all the checks, so a refused tween stays top-level and runs by itself. From here on
  // Tick skips it.
  child->parent = seq.slot;
  return child;
}

// The length is the latest end among the items, taken at this moment, so a child's delay, duration
// and loops should be set before it is added.
void Recalculate(Core& seq) {
  double end = 0.0;
  for (const auto& item : seq.items) {
    const Core* child = Child(item);
    end = std::max(end, item.at + (child ? child->Span() : 0.0));
  }
  seq.duration = static_cast<float>(end);
}

bool CanEdit(Core* seq) {
  if (!seq) return false;
  if (seq->started) {
    Log::Warning("Sequence: it has already started and cannot be changed");
    return false;
  }
  return true;
}

// Moves lastAppendAt along, so that Join still lines up with the same tween.
void Shift(Core& seq, double by) {
  for (auto& item : seq.items) item.at += by;
  seq.lastAppendAt += by;
}

}  // namespace

// Uses the length of one loop: a 2 second sequence set to 3 loops gets the tween at 2, not at 6.
Sequence& Sequence::Append(const TweenHandle& tween) { return Insert(static_cast<float>(Duration(false)), tween); }

Sequence& Sequence::Prepend(const TweenHandle& tween) {
  Core* seq = Find(*this);
  if (!CanEdit(seq)) return *this;
  Core* child = Adopt(*seq, tween);
  if (!child) return *this;
  // The others move by the child's full span, delay included. Adopt comes first so that a refused
  // tween shifts nothing.
  Shift(*seq, child->Span());
  seq->items.insert(seq->items.begin(), Item{0.0, child->slot, child->generation, nullptr, -1.0});
  seq->lastAppendAt = 0.0;
  Recalculate(*seq);
  return *this;
}

Sequence& Sequence::Join(const TweenHandle& tween) {
  Core* seq = Find(*this);
  if (!seq) return *this;
  return Insert(static_cast<float>(seq->lastAppendAt), tween);
}

Sequence& Sequence::Insert(float atPosition, const TweenHandle& tween) {
  Core* seq = Find(*this);
  if (!CanEdit(seq)) return *this;
  Core* child = Adopt(*seq, tween);
  if (!child) return *this;
  const double at = std::isfinite(atPosition) ? std::max(0.f, atPosition) : 0.0;
  // Items stay in the order they were added, not sorted by time; that order decides who writes
  // last when children share a value.
  seq->items.push_back(Item{at, child->slot, child->generation, nullptr, -1.0});
  seq->lastAppendAt = at;
  Recalculate(*seq);
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  Core* seq = Find(*this);
  if (!CanEdit(seq) || !(seconds > 0.f) || !std::isfinite(seconds)) return *this;
  // The gap is no item, just extra length: a 1 second tween and a 0.5 interval put the next Append
  // at 1.5.
  seq->duration += seconds;
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  Core* seq = Find(*this);
  if (!CanEdit(seq) || !(seconds > 0.f) || !std::isfinite(seconds)) return *this;
  Shift(*seq, seconds);
  seq->duration += seconds;
  return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback callback) {
  return InsertCallback(static_cast<float>(Duration(false)), std::move(callback));
}

Sequence& Sequence::PrependCallback(TweenCallback callback) {
  Core* seq = Find(*this);
  if (!CanEdit(seq)) return *this;
  // A callback takes no time, so nothing shifts and the length stays the same.
  seq->items.insert(seq->items.begin(), Item{0.0, 0, 0, std::move(callback), -1.0});
  return *this;
}

Sequence& Sequence::InsertCallback(float atPosition, TweenCallback callback) {
  Core* seq = Find(*this);
  if (!CanEdit(seq)) return *this;
  const double at = std::isfinite(atPosition) ? std::max(0.f, atPosition) : 0.0;
  seq->items.push_back(Item{at, 0, 0, std::move(callback), -1.0});
  // Lengthens the sequence if needed so that the callback can be reached. lastAppendAt is left
  // alone, so Join still pairs with the last tween.
  seq->duration = static_cast<float>(std::max<double>(seq->duration, at));
  return *this;
}

// ---------------------------------------------------------------- DOTween

engine::Sequence DOTween::Sequence() {
  Core& c = NewCore();
  c.isSequence = true;
  // The ease of a sequence shapes its own time; its tweens keep theirs.
  c.ease = Ease::Linear;
  return engine::Sequence(c.slot, c.generation);
}

namespace {
// If either function is missing, the error is logged and an empty handle returned, on which
// further chained settings do nothing.
template <typename T>
Tween ToValue(std::function<T()> getter, std::function<void(T)> setter, T end, float duration) {
  if (!getter || !setter) {
    Log::Error("DOTween.To: the getter or the setter is missing");
    return Tween();
  }
  return detail::MakeTween(std::make_unique<ValuePlugin<T>>(std::move(getter), std::move(setter), end), duration,
                           nullptr);
}
}  // namespace

Tween DOTween::To(std::function<float()> g, std::function<void(float)> s, float end, float duration) {
  return ToValue<float>(std::move(g), std::move(s), end, duration);
}
Tween DOTween::To(std::function<Vector2()> g, std::function<void(Vector2)> s, Vector2 end, float duration) {
  return ToValue<Vector2>(std::move(g), std::move(s), end, duration);
}
Tween DOTween::To(std::function<Vector3()> g, std::function<void(Vector3)> s, Vector3 end, float duration) {
  return ToValue<Vector3>(std::move(g), std::move(s), end, duration);
}
Tween DOTween::To(std::function<Vector4()> g, std::function<void(Vector4)> s, Vector4 end, float duration) {
  return ToValue<Vector4>(std::move(g), std::move(s), end, duration);
}
Tween DOTween::To(std::function<Color()> g, std::function<void(Color)> s, Color end, float duration) {
  return ToValue<Color>(std::move(g), std::move(s), end, duration);
}
Tween DOTween::ToAlpha(std::function<Color()> g, std::function<void(Color)> s, float end, float duration) {
  // Passes nulls on so that the missing function is logged in one place; the lambdas below would
  // hide it.
  if (!g || !s) return ToValue<float>(nullptr, nullptr, end, duration);
  auto get = [g] { return g().a; };
  auto set = [g, s](float a) {
    // The colour is read afresh at each step, so changes made elsewhere to its other channels are
    // kept.
    Color c = g();
    c.a = a;
    s(c);
  };
  return ToValue<float>(get, set, end, duration);
}

int DOTween::Kill(const Object* target, bool complete) {
  return ForTarget(target, [complete](TweenHandle h) { h.Kill(complete); });
}
int DOTween::Kill(const std::string& id, bool complete) {
  return ForId(id, [complete](TweenHandle h) { h.Kill(complete); });
}
// A tween killed by an earlier one's callback is still counted, but its own Kill then does
// nothing.
int DOTween::KillAll(bool complete) {
  auto list = Matching([](const Core&) { return true; });
  for (auto& h : list) h.Kill(complete);
  return static_cast<int>(list.size());
}
int DOTween::Complete(const Object* target) { return ForTarget(target, [](TweenHandle h) { h.Complete(); }); }
int DOTween::Complete(const std::string& id) { return ForId(id, [](TweenHandle h) { h.Complete(); }); }
int DOTween::Pause(const Object* target) { return ForTarget(target, [](TweenHandle h) { h.Pause(); }); }
int DOTween::Pause(const std::string& id) { return ForId(id, [](TweenHandle h) { h.Pause(); }); }
int DOTween::Play(const Object* target) { return ForTarget(target, [](TweenHandle h) { h.Play(); }); }
int DOTween::Play(const std::string& id) { return ForId(id, [](TweenHandle h) { h.Play(); }); }
int DOTween::Restart(const Object* target) { return ForTarget(target, [](TweenHandle h) { h.Restart(); }); }
int DOTween::Restart(const std::string& id) { return ForId(id, [](TweenHandle h) { h.Restart(); }); }
int DOTween::Rewind(const Object* target) { return ForTarget(target, [](TweenHandle h) { h.Rewind(); }); }
int DOTween::Rewind(const std::string& id) { return ForId(id, [](TweenHandle h) { h.Rewind(); }); }

bool DOTween::IsTweening(const Object* target, bool alsoCheckIfIsPlaying) {
  if (!target) return false;
  return !Matching([&](const Core& c) {
            return c.target.get() == target && (!alsoCheckIfIsPlaying || (c.playing && !c.complete));
          }).empty();
}
bool DOTween::IsTweening(const std::string& id, bool alsoCheckIfIsPlaying) {
  return !Matching([&](const Core& c) {
            return c.id == id && (!alsoCheckIfIsPlaying || (c.playing && !c.complete));
          }).empty();
}
// A sequence counts as one whatever it holds, and completed tweens that are kept alive count too.
int DOTween::TotalActiveTweens() {
  return static_cast<int>(Matching([](const Core&) { return true; }).size());
}
int DOTween::TotalPlayingTweens() {
  return static_cast<int>(Matching([](const Core& c) { return c.playing && !c.complete; }).size());
}

Ease DOTween::defaultEaseType() { return S().defaultEase; }
void DOTween::set_defaultEaseType(Ease ease) {
  EnsureHooks();
  // Unset is replaced here so that SetEaseOf and NewCore always take a real curve from the
  // default.
  S().defaultEase = ease == Ease::Unset ? Ease::OutQuad : ease;
}
bool DOTween::defaultAutoKill() { return S().defaultAutoKill; }
void DOTween::set_defaultAutoKill(bool on) {
  EnsureHooks();
  S().defaultAutoKill = on;
}
LoopType DOTween::defaultLoopType() { return S().defaultLoopType; }
void DOTween::set_defaultLoopType(LoopType type) {
  EnsureHooks();
  S().defaultLoopType = type;
}
float DOTween::timeScale() { return S().timeScale; }
void DOTween::set_timeScale(float scale) {
  EnsureHooks();
  // A negative scale stops tweens rather than reversing them; a non-finite one falls back to
  // normal speed.
  S().timeScale = std::isfinite(scale) ? std::max(0.f, scale) : 1.f;
}

// ---------------------------------------------------------------- DOVirtual

Tween DOVirtual::Float(float from, float to, float duration, std::function<void(float)> onUpdate) {
  // Shared by the getter and setter: it supplies the start value and then follows the tween,
  // living as long as they do.
  auto value = std::make_shared<float>(from);
  auto t = DOTween::To([value] { return *value; },
                       [value, onUpdate = std::move(onUpdate)](float v) {
                         *value = v;
                         if (onUpdate) onUpdate(v);
                       },
                       to, duration);
  return t;
}

// Has no plugin and no length, so it completes on the first step after the delay. Even with delay
// 0 the callback waits for a pass and does not run inside this call.
Tween DOVirtual::DelayedCall(float delay, TweenCallback callback, bool ignoreTimeScale) {
  auto t = detail::MakeTween(nullptr, 0.f, nullptr);
  t.SetDelay(delay).SetUpdate(ignoreTimeScale).SetEase(Ease::Linear).OnComplete(std::move(callback));
  return t;
}

// Worked out directly, without creating a tween; a share outside 0..1 is clamped by EvaluateEase,
// though some eases still overshoot.
float DOVirtual::EasedValue(float from, float to, float lifetimePercentage, Ease ease) {
  return from + (to - from) * EvaluateEase(ease, lifetimePercentage);
}

}  // namespace engine
