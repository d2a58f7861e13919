#pragma once
// Managers without a creator. The first read of Instance() finds the T in
// the loaded scenes or makes an object named after T under the persistent
// root "Boot" and adds the component (its Init has run when Instance returns).
// Once any T has been destroyed (from the destroy call on), Instance() creates
// no T for the rest of the run; a T placed in a scene loaded later still
// registers itself.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

template <typename T>
class MonoSingleton : public engine::Component {
 public:
  static T* Instance() {
    EnsureResetHook();
    if (T* live = mInstance.get()) return live;
    // Destroyed counts from the destroy call, not from the end of the frame
    // when the destruction completes: a read in between makes no new T.
    if (mInstance.IsDestroyed()) applicationIsQuitting = true;
    if (applicationIsQuitting) return nullptr;
    mInstance = engine::FindObjectOfType<T>();
    if (!mInstance) {
      engine::GameObject* go = engine::GameObject::Create(engine::SimpleTypeName<T>());
      T* added = go->AddComponent<T>();
      mInstance = added;
      if (!parent) {
        engine::GameObject* boot = engine::GameObject::Find("Boot");
        parent = boot ? boot : engine::GameObject::Create("Boot");
      }
      engine::DontDestroyOnLoad(parent.get());
      go->transform()->SetParent(parent->transform(), true);
    }
    return mInstance.get();
  }

  // Instance for a routine or a script path that must cope with a retired
  // T: empty once T has been destroyed, with an error naming the caller.
  static T* InstanceFor(std::string_view caller) {
    T* live = Instance();
    if (!live) LogGone(caller);
    return live;
  }
  static void LogGone(std::string_view caller) {
    engine::Log::Error(std::string(caller) + ": " + engine::SimpleTypeName<T>() +
                       " has been destroyed and is not made again in this run");
  }

  // Start-up hook of the manager; runs at the end of the creation handler.
  virtual void Init() {}
  // Release hook; only DestroySelf calls it.
  virtual void Dispose() {}

  void DestroySelf() {
    Dispose();
    mInstance.reset();
    applicationIsQuitting = true;
    engine::Destroy(gameObject());
  }
  void Startup() {}

  // Creation handler: register, refuse a duplicate, then Init.
  void Awake() override {
    EnsureResetHook();
    if (!mInstance) mInstance = static_cast<T*>(this);
    if (mInstance.get() != static_cast<T*>(this)) {
      engine::Transform* p = transform()->parent();
      std::string count = p ? std::to_string(p->childCount()) : std::string("0");
      engine::Log::Warning("Destroy unused instances of " + engine::SimpleTypeName<T>() + "   Boot has/have " + count +
                           " child(ren)");
      engine::Destroy(gameObject());
      duplicate_ = true;
      return;
    }
    if (engine::Transform* p = transform()->parent()) engine::DontDestroyOnLoad(p->gameObject());
    Init();
  }

  // Destruction handler: T is retired for the rest of the run.
  void OnDestroy() override { applicationIsQuitting = true; }

  static bool IsQuitting() { return applicationIsQuitting; }

 protected:
  bool IsDuplicate() const { return duplicate_; }

 private:
  static void EnsureResetHook() {
    static bool hooked = [] {
      engine::World::hooks().reset.Add([] {
        mInstance.reset();
        applicationIsQuitting = false;
        parent.reset();
      });
      return true;
    }();
    (void)hooked;
  }

  static inline engine::Ref<T> mInstance;
  static inline bool applicationIsQuitting = false;
  static inline engine::Ref<engine::GameObject> parent;
  bool duplicate_ = false;
};

// A plain-object singleton: Instance() makes T on first read and calls Init;
// Release() forgets it without calling Dispose.
template <typename T>
class Singleton {
 public:
  virtual ~Singleton() = default;

  static T* Instance() {
    EnsureResetHook();
    if (!m_instance) {
      m_instance = std::make_shared<T>();
      m_instance->Init();
    }
    return m_instance.get();
  }
  // The released object stays alive until the world resets, so pointers
  // handed out earlier never dangle.
  static void Release() {
    if (m_instance) s_released.push_back(std::move(m_instance));
  }

  virtual void Init() {}
  virtual void Dispose() = 0;

 private:
  static void EnsureResetHook() {
    static bool hooked = [] {
      engine::World::hooks().reset.Add([] {
        m_instance.reset();
        s_released.clear();
      });
      return true;
    }();
    (void)hooked;
  }
  static inline std::shared_ptr<T> m_instance;
  static inline std::vector<std::shared_ptr<T>> s_released;
};

