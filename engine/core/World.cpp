/*
 * Owns the game objects and drives the frame: Step runs scene loading, fixed steps, starts,
 * updates, routines, timers and destruction in a fixed order. A component wakes once its object is
 * active in the hierarchy, is queued for Start, and gets update calls from then on. Destruction
 * comes in stages: handles go dead at once, callbacks follow, and the memory waits in zombie lists
 * until no content code can still be running inside it. The phases share one state struct, and
 * component callbacks go through Guard, which logs exceptions so that the frame carries on.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {

namespace detail {
// Shared between the world's routine list and the handles given out, so a handle can still be
// asked after the routine has ended.
struct RoutineState : std::enable_shared_from_this<RoutineState> {
  Routine::Handle handle;
  // Compared by address in StopRoutinesOf, which runs when the owner is already marked dead and
  // ownerRef tests empty.
  Component* owner = nullptr;
  Ref<Component> ownerRef;
  bool running = true;
  // True while the coroutine body is on the stack. A stop then only clears running, and Resume
  // destroys the coroutine once it is back.
  bool resuming = false;
  // A step count to wait past: a fixed-update routine goes on only when the world's fixedSteps is
  // higher.
  int fixedStepSet = 0;
  // The routine awaiting this one as its nested step: it goes on as soon as
  // this one ends, in the same step.
  std::weak_ptr<RoutineState> awaitedBy;
};
}  // namespace detail

// A routine whose owner is destroyed has stopped, even before the world drops it.
bool RoutineHandle::IsRunning() const { return state_ && state_->running && state_->ownerRef; }

namespace {

struct Timer {
  Ref<Component> owner;
  // Lets CancelTimers find the timers of an owner whose Ref already tests empty.
  const Component* ownerKey;
  std::function<void()> action;
  double due;
  float rate;  // below 0: once
  bool cancelled = false;
};

struct DelayedDestroy {
  Ref<Object> target;
  double due;
};

struct State {
  // Keyed by address, so a pointer can be tested for ownership without reading through it.
  std::unordered_map<GameObject*, std::unique_ptr<GameObject>> objects;
  std::vector<Component*> frameList;  // components that take part in the frame
  std::vector<Ref<Component>> pendingStart;
  std::vector<GameObject*> destroyObjects;   // queued, callbacks at frame end
  std::vector<Component*> destroyComponents;
  std::vector<DelayedDestroy> delayed;
  std::vector<std::unique_ptr<GameObject>> zombies;  // dead, freed at frame end
  std::vector<std::unique_ptr<Component>> zombieComponents;
  std::vector<std::shared_ptr<detail::RoutineState>> routines;
  std::vector<Timer> timers;
  detail::RoutineState* currentRoutine = nullptr;
  // Builds may nest. Above zero, components are listed and active flags recorded, but nothing
  // wakes.
  int buildDepth = 0;
  int frameDepth = 0;
  int callbackDepth = 0;  // inside a component callback or routine step
  int fixedSteps = 0;
  double fixedAccumulator = 0.0;
  bool frameListDirty = false;
};

State& S() {
  static State s;
  return s;
}

void SetHierarchyActive(GameObject* go, bool parentActive, bool force);

World::Hooks& HooksRef() {
  static World::Hooks h;
  return h;
}

bool Live(const Component* c) { return c && c->IsAlive(); }

void ForEachFrameComponent(const std::function<void(Component*)>& fn) {
  auto& s = S();
  // New components appended during the pass wait for the next frame.
  std::size_t n = s.frameList.size();
  // Goes by index because a callback may append and reallocate the list. The second bound covers a
  // reset from inside a callback, which empties it.
  for (std::size_t i = 0; i < n && i < s.frameList.size(); ++i) {
    Component* c = s.frameList[i];
    if (!Live(c)) continue;
    fn(c);
  }
}

// Requiring started() means a component that wakes in mid-frame gets no update before its Start.
bool Runs(Component* c) {
  return c->started() && c->enabled() && c->gameObject()->activeInHierarchy();
}

void CompactFrameList() {
  auto& s = S();
  if (!s.frameListDirty) return;
  // Moves entries, so it must not run during a pass over the list. A, null, C becomes A, C, and
  // C's slot goes from 2 to 1.
  s.frameList.erase(std::remove(s.frameList.begin(), s.frameList.end(), nullptr), s.frameList.end());
  for (std::size_t i = 0; i < s.frameList.size(); ++i) s.frameList[i]->frameSlot_ = static_cast<int>(i);
  s.pendingStart.erase(std::remove_if(s.pendingStart.begin(), s.pendingStart.end(), [](auto& r) { return !r; }),
                       s.pendingStart.end());
  s.frameListDirty = false;
}

void RemoveFromFrameList(Component* c) {
  auto& s = S();
  int slot = c->frameSlot_;
  // The slot must still hold this component, so a second call does nothing. It leaves a hole
  // rather than erasing, which would shift neighbours under a running pass.
  if (slot >= 0 && slot < static_cast<int>(s.frameList.size()) && s.frameList[static_cast<std::size_t>(slot)] == c) {
    s.frameList[static_cast<std::size_t>(slot)] = nullptr;
    c->frameSlot_ = -1;
    s.frameListDirty = true;
  }
}

}  // namespace

World::Hooks& World::hooks() { return HooksRef(); }

namespace {
// While content code runs, DestroyImmediate keeps the memory of what it
// destroys until the frame ends: the caller may still be inside it.
struct CallbackScope {
  CallbackScope() { ++S().callbackDepth; }
  ~CallbackScope() { --S().callbackDepth; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};
}  // namespace

void World::Guard(const Component* c, const char* what, const std::function<void()>& fn) {
  // Also keeps c readable in the handlers below if the callback destroyed it before throwing.
  CallbackScope scope;
  try {
    fn();
  } catch (const std::exception& e) {
    std::string who = c ? c->TypeName() : std::string("?");
    std::string objectName = (c && c->gameObject()) ? c->gameObject()->name() : std::string();
    Log::Exception(who + "." + what + " on \"" + objectName + "\": " + e.what());
  } catch (...) {
    Log::Exception(std::string(what) + ": unknown exception");
  }
}

// ---------------------------------------------------------------- objects

GameObject* World::NewObject(std::string name, GameObject* parent) {
  auto& s = S();
  auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* go = owned.get();
  s.objects.emplace(go, std::move(owned));
  auto transform = std::make_unique<Transform>();
  go->transform_ = transform.get();
  transform->gameObject_ = go;
  // The transform is wired by hand instead of through AttachComponent; it takes no part in the
  // frame, so no Awake is due.
  transform->awoken_ = true;
  go->components_.push_back(std::move(transform));
  // A destroyed parent counts as none, and the object becomes a root of the active scene.
  if (parent && parent->IsAlive()) {
    go->scene_ = parent->scene_;
    parent->transform_->children_.push_back(go->transform_);
    go->transform_->parent_ = parent->transform_;
    // Copying the flag is enough, as there is no component to wake yet.
    go->activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    Scene* scene = SceneManager::GetActiveScene();
    go->scene_ = scene;
    if (scene) scene->roots_.push_back(go);
  }
  return go;
}

void World::ForEachObject(const std::function<void(GameObject*)>& fn) {
  for (Scene* scene : SceneManager::AllScenes()) {
    // A copy, since fn may destroy or move roots.
    auto roots = scene->roots_;
    for (GameObject* root : roots) Walk(root, fn);
  }
}

void World::Walk(GameObject* root, const std::function<void(GameObject*)>& fn) {
  if (!root || !root->IsAlive()) return;
  fn(root);
  // Copied after fn has run on the parent, so children it adds are visited too. A dead object is
  // skipped with its whole subtree.
  auto children = root->transform_->children_;
  for (Transform* child : children) Walk(child->gameObject(), fn);
}

int World::ObjectCount() {
  int n = 0;
  for (auto& [go, owned] : S().objects)
    if (go->IsAlive()) ++n;
  return n;
}

bool World::InFrame() { return S().frameDepth > 0; }

void World::BeginBuild() { ++S().buildDepth; }

void World::EndBuild(const std::vector<GameObject*>& roots) {
  auto& s = S();
  if (s.buildDepth > 0) --s.buildDepth;
  // Only the outermost call wakes anything, using the roots passed to it.
  if (s.buildDepth > 0) return;
  for (GameObject* root : roots) {
    // Callbacks of an earlier root may have destroyed this one.
    if (!IsAlive(root)) continue;
    Transform* p = root->transform_->parent_;
    SetHierarchyActive(root, !p || p->gameObject()->activeInHierarchy_, true);
  }
}

namespace {

void WakeComponent(Component* c);

// Brings one object's components up to date with its activeInHierarchy.
void ApplyActive(GameObject* go, bool active) {
  auto& s = S();
  // Over a copy: a callback may destroy a component at once (its memory stays
  // until the frame ends) or add one (that one wakes by itself).
  std::vector<Component*> components;
  for (auto& owned : go->components()) components.push_back(owned.get());
  for (Component* c : components) {
    if (!c->TakesPartInFrame() || !c->IsAlive()) continue;
    if (active) {
      WakeComponent(c);
    } else {
      // Pairs each OnDisable with an earlier OnEnable. The flag is cleared first, so a nested
      // change cannot call it twice.
      if (c->enableCalled_) {
        c->enableCalled_ = false;
        World::Guard(c, "OnDisable", [c] { c->OnDisable(); });
      }
    }
    // A callback destroyed the object, and the tear-down has taken care of the remaining
    // components.
    if (!go->IsAlive()) return;
  }
  if (!active) {
    // Routines end for good when the object goes inactive and do not resume with it. Timers are
    // left running, and so are the routines of a component that is merely disabled.
    for (auto& c : go->components()) World::StopRoutinesOf(c.get());
  }
  (void)s;
}

// Takes a component as far as its state allows: Awake once, OnEnable if it is enabled, then a
// place in the Start queue. The flags are set before each callback, so repeated or nested calls do
// not repeat a stage.
void WakeComponent(Component* c) {
  auto& s = S();
  if (!c->IsAlive() || !c->gameObject()->activeInHierarchy()) return;
  if (!c->awoken_) {
    c->awoken_ = true;
    World::Guard(c, "Awake", [c] { c->Awake(); });
    // Awake may have destroyed or deactivated the object; in the second case OnEnable waits for
    // the next activation.
    if (!c->IsAlive() || !c->gameObject()->activeInHierarchy()) return;
  }
  if (c->enabled_ && !c->enableCalled_) {
    c->enableCalled_ = true;
    World::Guard(c, "OnEnable", [c] { c->OnEnable(); });
    // The component may be enabled and disabled several times before its Start; it is queued only
    // once.
    if (!c->started_ && !c->startQueued_) {
      c->startQueued_ = true;
      s.pendingStart.emplace_back(c);
    }
  }
}

// force: wake components even when the flag did not change (after a build,
// the flags are already set but nothing has woken yet).
void SetHierarchyActive(GameObject* go, bool parentActive, bool force) {
  bool now = parentActive && go->activeSelf();
  bool was = go->activeInHierarchy();
  // The flags below depend on this one, so when it has not changed the subtree needs no visit.
  if (now == was && !force) return;
  go->activeInHierarchy_ = now;
  ApplyActive(go, now);
  if (!go->IsAlive()) return;
  // A copy, because callbacks may add, move or destroy children.
  auto children = go->transform()->children();
  for (Transform* child : children) {
    if (IsAlive(child)) SetHierarchyActive(child->gameObject(), now, force);
  }
}

}  // namespace

void World::OnActiveChanged(GameObject* go) {
  if (S().buildDepth > 0) {
    // Only record the flags while building; callbacks come with EndBuild.
    Transform* p = go->transform_->parent_;
    go->activeInHierarchy_ = go->activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
    return;
  }
  Transform* p = go->transform_->parent_;
  // A root has no parent to hold it back, so its own flag decides.
  bool parentActive = !p || p->gameObject()->activeInHierarchy_;
  SetHierarchyActive(go, parentActive, false);
}

void World::AttachComponent(GameObject* go, Component* c) {
  auto& s = S();
  c->gameObject_ = go;
  if (!c->TakesPartInFrame()) return;
  c->frameSlot_ = static_cast<int>(s.frameList.size());
  s.frameList.push_back(c);
  // During a build it is only listed here; EndBuild wakes it by way of its root.
  if (s.buildDepth > 0) return;
  WakeComponent(c);
}

void World::OnEnabledChanged(Component* c) {
  // Before Awake the new enabled_ value is enough, as WakeComponent reads it later.
  if (!c->awoken_ || S().buildDepth > 0) return;
  if (!c->gameObject()->activeInHierarchy()) return;
  if (c->enabled_) {
    WakeComponent(c);
  } else if (c->enableCalled_) {
    c->enableCalled_ = false;
    Guard(c, "OnDisable", [c] { c->OnDisable(); });
  }
}

// ---------------------------------------------------------------- destruction

namespace {

// Runs before any tear-down callback of the object, so in OnDestroy the whole subtree already
// tests as destroyed.
void MarkSubtreeDead(GameObject* go) {
  go->MarkDeadInternal();
  for (auto& c : go->components()) c->MarkDeadInternal();
  for (Transform* child : go->transform()->children()) MarkSubtreeDead(child->gameObject());
}

// The tear-down order of one component: OnDisable (if it was enabled), its
// routines and timers stopped, then OnDestroy (if it woke). Marks it
// destroyed, so it runs once.
void TearDownComponent(Component* c) {
  if (c->enableCalled_) {
    c->enableCalled_ = false;
    World::Guard(c, "OnDisable", [c] { c->OnDisable(); });
  }
  World::StopRoutinesOf(c);
  World::CancelTimers(c);
  // Set before OnDestroy, so a destroy from inside that callback does not start another tear-down.
  c->destroyed_ = true;
  if (c->awoken_) World::Guard(c, "OnDestroy", [c] { c->OnDestroy(); });
}

// Runs OnDisable and OnDestroy for a subtree, children after their parent.
void RunDestroyCallbacks(GameObject* go) {
  // Over a copy: a callback may destroy a neighbour at once.
  std::vector<Component*> components;
  for (auto& owned : go->components()) components.push_back(owned.get());
  for (Component* c : components) {
    // Skips the transform and components that were destroyed on their own earlier.
    if (!c->TakesPartInFrame() || c->destroyed_) continue;
    TearDownComponent(c);
    RemoveFromFrameList(c);
  }
  auto children = go->transform()->children();
  for (Transform* child : children) RunDestroyCallbacks(child->gameObject());
}

// Takes a subtree out of its parent or scene and out of the registry.
void Unlink(GameObject* go, std::vector<std::unique_ptr<GameObject>>& into) {
  auto& s = S();
  Transform* t = go->transform();
  if (t->parent_) {
    auto& siblings = t->parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), t), siblings.end());
    // Only the link at the top is cut; the subtree keeps its inner links, which the collection
    // below follows.
    t->parent_ = nullptr;
  } else if (go->scene_) {
    auto& roots = go->scene_->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), go), roots.end());
  }
  std::vector<GameObject*> all;
  std::function<void(GameObject*)> collect = [&](GameObject* g) {
    all.push_back(g);
    for (Transform* c : g->transform()->children()) collect(c->gameObject());
  };
  collect(go);
  // Ownership moves to the caller's list, so the objects leave the registry while their memory
  // stays valid.
  for (GameObject* g : all) {
    auto it = s.objects.find(g);
    if (it != s.objects.end()) {
      into.push_back(std::move(it->second));
      s.objects.erase(it);
    }
  }
}

void FinalizeComponent(Component* c) {
  auto& s = S();
  GameObject* go = c->gameObject();
  if (!c->destroyed_) TearDownComponent(c);
  RemoveFromFrameList(c);
  auto& list = go->components_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == c) {
      // Kept instead of deleted, because the call may come from one of the component's own
      // methods.
      s.zombieComponents.push_back(std::move(*it));
      list.erase(it);
      break;
    }
  }
}

void DestroyObjectNow(GameObject* go) {
  auto& s = S();
  // Lets the callbacks run once. If one of them destroys the same object again, the nested call
  // unlinks it and the outer Unlink finds nothing left to move.
  if (!go->destroyFinalized_) {
    go->destroyFinalized_ = true;
    MarkSubtreeDead(go);
    RunDestroyCallbacks(go);
  }
  Unlink(go, s.zombies);
}

void FreeZombies() {
  auto& s = S();
  // Queued destroys of what goes now (Destroy, then DestroyImmediate of its
  // object) must not outlive it.
  if (!s.destroyComponents.empty() || !s.destroyObjects.empty()) {
    // Compares addresses only, looking at waiting components, waiting objects and the components
    // those objects own.
    auto freed = [&](const Object* o) {
      for (auto& z : s.zombieComponents)
        if (z.get() == o) return true;
      for (auto& go : s.zombies) {
        if (go.get() == o) return true;
        for (auto& c : go->components())
          if (c.get() == o) return true;
      }
      return false;
    };
    auto& dc = s.destroyComponents;
    dc.erase(std::remove_if(dc.begin(), dc.end(), freed), dc.end());
    auto& dobj = s.destroyObjects;
    dobj.erase(std::remove_if(dobj.begin(), dobj.end(), freed), dobj.end());
  }
  // Destructors never follow hierarchy links, so the order does not matter.
  s.zombies.clear();
  s.zombieComponents.clear();
}

void RunPendingDestroys() {
  auto& s = S();
  double now = Time::time();
  for (std::size_t i = 0; i < s.delayed.size();) {
    // Measured in scaled time, so a time scale of 0 holds delayed destroys back. The index stays
    // put after an erase, since the next entry has moved into its place.
    if (s.delayed[i].due <= now) {
      Object* o = s.delayed[i].target.get();
      s.delayed.erase(s.delayed.begin() + static_cast<long>(i));
      // With no delay this goes into the queues handled below, so it takes effect in this same
      // call.
      if (o) World::Destroy(o, 0.f);
    } else {
      ++i;
    }
  }
  // Destroys queued by OnDestroy callbacks are handled in the same pass.
  while (!s.destroyComponents.empty() || !s.destroyObjects.empty()) {
    // Moved out first, because callbacks may queue more while the loop runs; the outer loop picks
    // those up.
    auto comps = std::move(s.destroyComponents);
    s.destroyComponents.clear();
    for (Component* c : comps) {
      GameObject* go = c->gameObject();
      if (go->destroyFinalized_) continue;  // goes with its object
      FinalizeComponent(c);
    }
    auto objs = std::move(s.destroyObjects);
    s.destroyObjects.clear();
    for (GameObject* go : objs) {
      // The pointer is only looked up, not followed. If a parent and its child are both queued,
      // destroying the parent has already taken the child out of the registry.
      if (s.objects.count(go) == 0) continue;  // already gone with a parent
      DestroyObjectNow(go);
    }
  }
}

}  // namespace

void World::Destroy(Object* object, float delay) {
  if (!object) return;
  auto& s = S();
  if (delay > 0.f) {
    // At time 10 a delay of 2 is due at 12, and the object stays alive until the end of the first
    // frame that reaches it.
    s.delayed.push_back({Ref<Object>(object), Time::time() + delay});
    return;
  }
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    // A child of a queued parent is already marked dead, so it is not queued again and goes with
    // the parent.
    if (!go->IsAlive() || go->destroyQueued_) return;
    go->destroyQueued_ = true;
    // Handles test empty from here on, while OnDisable and OnDestroy wait for the end of the
    // frame.
    MarkSubtreeDead(go);
    s.destroyObjects.push_back(go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    if (!c->IsAlive() || c->destroyQueued_) return;
    if (dynamic_cast<Transform*>(c)) {
      Log::Error("Destroying a Transform is not allowed; destroy its GameObject instead");
      return;
    }
    c->destroyQueued_ = true;
    c->MarkDeadInternal();
    s.destroyComponents.push_back(c);
  } else {
    object->MarkDeadInternal();  // assets: handles test empty; owners drop them
  }
}

void World::DestroyImmediate(Object* object) {
  if (!object) return;
  auto& s = S();
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    // Tests ownership and not IsAlive: an object queued by Destroy is already dead but still has
    // to be torn down now.
    if (s.objects.count(go) == 0) return;
    go->destroyQueued_ = true;
    DestroyObjectNow(go);
    // A leftover queue entry would point at memory that may be freed below.
    s.destroyObjects.erase(std::remove(s.destroyObjects.begin(), s.destroyObjects.end(), go), s.destroyObjects.end());
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    if (dynamic_cast<Transform*>(c)) {
      Log::Error("Destroying a Transform is not allowed; destroy its GameObject instead");
      return;
    }
    // This component was already torn down along with its object.
    if (c->destroyed_ && !c->IsAlive() && !c->destroyQueued_) return;
    c->destroyQueued_ = true;
    c->MarkDeadInternal();
    FinalizeComponent(c);
    s.destroyComponents.erase(std::remove(s.destroyComponents.begin(), s.destroyComponents.end(), c),
                              s.destroyComponents.end());
  } else {
    object->MarkDeadInternal();
  }
  // Memory is freed here only outside both frame and callbacks; otherwise it waits for the end of
  // a frame or a later outside call.
  if (!InFrame() && s.callbackDepth == 0) {
    FreeZombies();
    CompactFrameList();
  }
}

// ---------------------------------------------------------------- routines

namespace {

void Resume(const std::shared_ptr<detail::RoutineState>& st);
void ResumeAwaiting(detail::RoutineState& ended);

void FinishRoutine(detail::RoutineState* st) {
  st->running = false;
  if (st->handle) {
    // Destroys the coroutine's locals and its promise. Clearing the handle makes a second call
    // harmless, and callers that stop a routine check resuming first, as a running coroutine must
    // not be destroyed.
    st->handle.destroy();
    st->handle = nullptr;
  }
}

void Resume(const std::shared_ptr<detail::RoutineState>& st) {
  auto& s = S();
  if (!st->running || st->resuming) return;
  if (!st->handle || !st->ownerRef) {
    FinishRoutine(st.get());
    return;
  }
  CallbackScope scope;
  // Saved because one routine's step may start or resume another; afterwards the outer one is
  // current again.
  detail::RoutineState* previous = s.currentRoutine;
  s.currentRoutine = st.get();
  st->resuming = true;
  auto& promise = st->handle.promise();
  // The old wait condition is spent; left in place it would hold back the next wait too.
  promise.ready = nullptr;
  st->handle.resume();
  st->resuming = false;
  s.currentRoutine = previous;
  if (st->handle.done()) {
    // The promise lives inside the coroutine, so its error is read before FinishRoutine destroys
    // it.
    if (promise.error) {
      try {
        std::rethrow_exception(promise.error);
      } catch (const std::exception& e) {
        std::string who = st->ownerRef ? st->ownerRef->TypeName() : "?";
        Log::Exception("Routine on " + who + " failed: " + e.what());
      } catch (...) {
        Log::Exception("Routine failed with an unknown exception");
      }
    }
    FinishRoutine(st.get());
    // Also reached after an error, so a failed nested routine does not leave its parent waiting.
    ResumeAwaiting(*st);
  } else if (!st->running) {
    // Stopped from inside its own step.
    FinishRoutine(st.get());
  }
}

void ResumeAwaiting(detail::RoutineState& ended) {
  auto parent = ended.awaitedBy.lock();
  ended.awaitedBy.reset();
  if (parent && parent->running && !parent->resuming && parent->handle) Resume(parent);
}

void RunRoutines(RoutinePhase phase) {
  auto& s = S();
  // Shared pointers keep each state valid even if it is stopped or dropped during the pass.
  // Routines started meanwhile wait for a later one.
  auto snapshot = s.routines;
  int frame = Time::frameCount();
  for (auto& st : snapshot) {
    if (!st->running || !st->handle) continue;
    if (!st->ownerRef) {
      FinishRoutine(st.get());
      continue;
    }
    auto& p = st->handle.promise();
    if (p.phase != phase) continue;
    if (phase == RoutinePhase::FixedUpdate) {
      // With 5 stored in the state, the routine goes on when the step count reaches 6.
      if (s.fixedSteps <= st->fixedStepSet) continue;
    } else if (frame < p.notBeforeFrame) {
      continue;
    }
    bool ready = true;
    if (p.ready) {
      // A copy: the condition may stop its own routine, which frees the promise.
      auto condition = p.ready;
      try {
        CallbackScope scope;
        ready = condition();
      } catch (const std::exception& e) {
        Log::Exception(std::string("Routine wait condition failed: ") + e.what());
        // A wait condition that throws ends its routine, since there is no telling when it should
        // go on.
        FinishRoutine(st.get());
        continue;
      }
    }
    // Resume checks running again, which covers a condition that stopped its own routine.
    if (ready) Resume(st);
  }
  s.routines.erase(std::remove_if(s.routines.begin(), s.routines.end(), [](auto& st) { return !st->running; }),
                   s.routines.end());
}

void RunTimers() {
  auto& s = S();
  double now = Time::time();
  // Timers added by the actions below wait for the next frame.
  std::size_t n = s.timers.size();
  for (std::size_t i = 0; i < n && i < s.timers.size(); ++i) {
    if (s.timers[i].cancelled) continue;
    if (!s.timers[i].owner) {
      s.timers[i].cancelled = true;
      continue;
    }
    if (s.timers[i].due > now) continue;
    // A copy, because the action may add timers and reallocate the vector it is stored in.
    auto action = s.timers[i].action;
    Component* owner = s.timers[i].owner.get();
    if (s.timers[i].rate < 0.f) {
      s.timers[i].cancelled = true;
    } else {
      // Moves on from the due time, not from now, and fires once per frame. Due at 1.0 with rate
      // 0.5, a timer reached at 2.2 fires, becomes due at 1.5 and fires again next frame. A rate
      // of 0 fires every frame.
      s.timers[i].due += s.timers[i].rate;
    }
    World::Guard(owner, "Invoke", action);
  }
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [](const Timer& t) { return t.cancelled; }),
                 s.timers.end());
}

}  // namespace

RoutineHandle World::StartRoutine(Component* owner, Routine routine) {
  auto& s = S();
  if (!routine) return {};
  if (!Live(owner)) {
    Log::Warning("StartRoutine on a destroyed component is ignored");
    return {};
  }
  if (!owner->gameObject()->activeInHierarchy()) {
    Log::Warning("Routine couldn't be started because the game object '" + owner->gameObject()->name() +
                 "' is inactive!");
    return {};
  }
  auto st = std::make_shared<detail::RoutineState>();
  st->handle = routine.Release();
  st->owner = owner;
  st->ownerRef = Ref<Component>(owner);
  // Set before the first Resume, so the state can be reached through the promise while the body
  // runs.
  st->handle.promise().state = st.get();
  s.routines.push_back(st);
  // Runs up to the first wait inside this call, so the returned handle may belong to a routine
  // that has already ended.
  Resume(st);
  return RoutineHandle(st);
}

void World::StopRoutine(const RoutineHandle& handle) {
  auto st = handle.state();
  if (!st || !st->running) return;
  st->running = false;
  // A routine that stops itself is still executing here; Resume frees it when the step returns.
  if (!st->resuming) FinishRoutine(st.get());
}

void World::StopRoutinesOf(const Component* owner) {
  for (auto& st : S().routines) {
    if (st->owner == owner && st->running) {
      // The entry stays in the list, which may be in use; RunRoutines drops it at the end of a
      // pass.
      st->running = false;
      if (!st->resuming) FinishRoutine(st.get());
    }
  }
}

detail::RoutineState* World::CurrentRoutine() { return S().currentRoutine; }
int World::FixedStepCount() { return S().fixedSteps; }
int World::RunningRoutineCount() {
  int n = 0;
  for (auto& st : S().routines)
    if (st->running) ++n;
  return n;
}

void World::AddTimer(Component* owner, std::function<void()> action, float delay, float rate) {
  if (!Live(owner) || !action) return;
  // A negative delay counts as 0, while a negative rate marks a timer that fires once.
  S().timers.push_back({Ref<Component>(owner), owner, std::move(action), Time::time() + std::max(0.f, delay), rate});
}

void World::CancelTimers(const Component* owner) {
  for (auto& t : S().timers)
    if (t.ownerKey == owner) t.cancelled = true;
}

bool World::HasTimers(const Component* owner) {
  for (auto& t : S().timers)
    if (t.ownerKey == owner && !t.cancelled) return true;
  return false;
}

// ---------------------------------------------------------------- frame

namespace {

void RunPendingStarts() {
  auto& s = S();
  // Taken out first, so Start callbacks can queue more components without disturbing the loop.
  auto pending = std::move(s.pendingStart);
  s.pendingStart.clear();
  std::vector<Ref<Component>> keep;
  for (auto& ref : pending) {
    Component* c = ref.get();
    if (!c || c->started_) continue;
    if (!c->enabled_ || !c->gameObject()->activeInHierarchy()) {
      keep.push_back(ref);  // starts when it is next enabled
      continue;
    }
    c->started_ = true;
    c->startQueued_ = false;
    World::Guard(c, "Start", [c] { c->Start(); });
  }
  // Components queued during Start wait for the next frame.
  keep.insert(keep.end(), s.pendingStart.begin(), s.pendingStart.end());
  s.pendingStart = std::move(keep);
}

}  // namespace

void World::Step(float unscaledDelta) {
  auto& s = S();
  ++s.frameDepth;
  // Comes first because SceneManager compares the new frame count with the one stored in each
  // request.
  Time::BeginFrame(unscaledDelta);
  MainThread::Drain();
  SceneManager::ProcessPending();
  Input::BeginFrame();
  hooks().afterInput.Raise();

  // The frame's delta is already capped by maximumDeltaTime, which bounds the
  // number of steps; the remainder carries over to the next frame.
  s.fixedAccumulator += Time::deltaTime();
  // With a step of 0.02 and 0.05 gathered, two steps run and about 0.01 carries over. At time
  // scale 0 nothing is added, so no steps build up.
  while (s.fixedAccumulator >= Time::fixedDeltaTime()) {
    s.fixedAccumulator -= Time::fixedDeltaTime();
    Time::BeginFixedStep();
    ForEachFrameComponent([](Component* c) {
      if (Runs(c)) World::Guard(c, "FixedUpdate", [c] { c->FixedUpdate(); });
    });
    hooks().physicsStep.Raise();
    // Counted before the routines run, so those waiting for this step see the higher number.
    ++s.fixedSteps;
    RunRoutines(RoutinePhase::FixedUpdate);
    Time::EndFixedStep();
  }

  // Follows the fixed steps, so a component started here gets Update in this frame but its first
  // FixedUpdate in a later one.
  RunPendingStarts();
  ForEachFrameComponent([](Component* c) {
    if (Runs(c)) World::Guard(c, "Update", [c] { c->Update(); });
  });
  RunRoutines(RoutinePhase::Update);
  RunTimers();
  hooks().afterUpdate.Raise();
  ForEachFrameComponent([](Component* c) {
    if (Runs(c)) World::Guard(c, "LateUpdate", [c] { c->LateUpdate(); });
  });
  hooks().render.Raise();
  RunRoutines(RoutinePhase::EndOfFrame);
  // Order matters: this moves the dead into the zombie lists and leaves holes in the frame list,
  // the next call frees them, and the last closes the holes.
  RunPendingDestroys();
  FreeZombies();
  CompactFrameList();
  hooks().frameEnd.Raise();
  --s.frameDepth;
}

void World::CompleteAtNextFrameEnd(const std::shared_ptr<AsyncOperation>& op) {
  if (!op) return;
  int frame = Time::frameCount();
  // Shared with the handler, which needs its own id to remove itself but is created before Add
  // returns that id.
  auto id = std::make_shared<HandlerId>(0);
  *id = hooks().frameEnd.Add([op, frame, id] {
    // Asked for during frame 7, it lets that frame's end pass and completes at the end of frame 8.
    if (Time::frameCount() <= frame) return;
    op->Complete();
    hooks().frameEnd.Remove(*id);
  });
}

void World::ApplicationPause(bool paused) {
  ForEachFrameComponent([paused](Component* c) {
    // Needs only Awake and an active object, so disabled components are told as well.
    if (c->awoken() && c->gameObject()->activeInHierarchy())
      World::Guard(c, "OnApplicationPause", [c, paused] { c->OnApplicationPause(paused); });
  });
}

void World::ApplicationFocus(bool focused) {
  ForEachFrameComponent([focused](Component* c) {
    if (c->awoken() && c->gameObject()->activeInHierarchy())
      World::Guard(c, "OnApplicationFocus", [c, focused] { c->OnApplicationFocus(focused); });
  });
}

void World::ApplicationQuit() {
  ForEachFrameComponent([](Component* c) {
    // Inactive objects are told too, as long as the component has woken.
    if (c->awoken()) World::Guard(c, "OnApplicationQuit", [c] { c->OnApplicationQuit(); });
  });
}

void World::Reset() {
  auto& s = S();
  // Destroy every root of every scene at once, with callbacks.
  for (int pass = 0; pass < 4 && !s.objects.empty(); ++pass) {
    // Repeated up to four times, because OnDestroy callbacks may create new objects.
    for (Scene* scene : SceneManager::AllScenes()) {
      auto roots = scene->roots_;
      for (GameObject* root : roots) DestroyImmediate(root);
    }
    // Objects left outside any scene (should not happen) go too.
    std::vector<GameObject*> rest;
    for (auto& [go, owned] : s.objects)
      if (!go->transform()->parent()) rest.push_back(go);
    for (GameObject* go : rest) DestroyImmediate(go);
  }
  for (auto& st : s.routines) FinishRoutine(st.get());
  int depth = s.frameDepth;
  int callbackDepth = s.callbackDepth;
  s.frameDepth = 0;
  FreeZombies();
  s = State{};
  // Restored so that a Step still on the stack brings the depth back to zero when it returns.
  s.frameDepth = depth;
  s.callbackDepth = callbackDepth;  // a reset from inside a callback unwinds through it
  SceneManager::Reset();
  // Layers drop their state last, so nothing destroyed above can leave any behind.
  hooks().reset.Raise();
}

}  // namespace engine

namespace engine::detail {
Component* RoutineOwner(RoutineState* state) { return state ? state->owner : nullptr; }
void RoutineAwaitedBy(RoutineState* child, RoutineState* parent) {
  // A weak link, so a nested routine does not keep the state of the one awaiting it alive.
  if (child && parent) child->awaitedBy = parent->weak_from_this();
}
int RoutineFixedStepSet(RoutineState* state, int value) { return state->fixedStepSet = value; }
}  // namespace engine::detail
