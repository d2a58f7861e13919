#pragma once
// The world: every live scene object, the life-cycle bookkeeping, routines,
// timers and the frame. One world per process; tests reset it between cases.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Routine.h"

namespace engine {

class Object;
class GameObject;
class Component;

class World {
 public:
  // One frame, in this order: time advances, posted main-thread work and
  // async loads, input, fixed steps (FixedUpdate, physics, fixed routines),
  // Start of new components, Update, routines and timers, tweens, LateUpdate,
  // render, end-of-frame routines, pending destroys.
  static void Step(float unscaledDelta);

  // Destroys every object (persistent ones too) at once and clears all state.
  static void Reset();

  // Hooks for the layers that join the frame later (physics, tweens, render).
  struct Hooks {
    Event<> afterInput;    // after input is read
    Event<> physicsStep;   // once per fixed step, after FixedUpdate
    Event<> afterUpdate;   // after routines and timers: tweens
    Event<> render;        // after LateUpdate
    Event<> frameEnd;      // after pending destroys
    Event<> reset;         // World::Reset: layers drop their state
  };
  static Hooks& hooks();

  // Every live object of the loaded scenes, roots first then their children,
  // scene by scene (the persistent scene last).
  static void ForEachObject(const std::function<void(GameObject*)>& fn);
  // Pre-order walk of one subtree.
  static void Walk(GameObject* root, const std::function<void(GameObject*)>& fn);
  static int ObjectCount();
  static bool InFrame();

  // Scene and template loading: while building, components added get no
  // callbacks; EndBuild activates the built roots in order.
  static void BeginBuild();
  static void EndBuild(const std::vector<GameObject*>& roots);

  // Internal: used by GameObject, Component, Scene and SceneManager.
  static GameObject* NewObject(std::string name, GameObject* parent);
  static void AttachComponent(GameObject* go, Component* c);
  static void OnActiveChanged(GameObject* go);
  static void OnEnabledChanged(Component* c);
  static void Destroy(Object* object, float delay);
  static void DestroyImmediate(Object* object);
  static void ApplicationPause(bool paused);
  static void ApplicationFocus(bool focused);
  static void ApplicationQuit();

  // Routines and timers.
  static RoutineHandle StartRoutine(Component* owner, Routine routine);
  static void StopRoutine(const RoutineHandle& handle);
  static void StopRoutinesOf(const Component* owner);
  static detail::RoutineState* CurrentRoutine();
  static int FixedStepCount();
  static void AddTimer(Component* owner, std::function<void()> action, float delay, float rate);
  static void CancelTimers(const Component* owner);
  static bool HasTimers(const Component* owner);
  static int RunningRoutineCount();

  // Completes an operation at the end of the next frame, as a real
  // background load would (the asynchronous asset and bundle loads).
  static void CompleteAtNextFrameEnd(const std::shared_ptr<AsyncOperation>& op);

  // Calls a callback of a component, catching and logging what it throws.
  static void Guard(const Component* c, const char* what, const std::function<void()>& fn);
};

}  // namespace engine
