#pragma once
// The app's persistent root: the one scene object the native part addresses
// its messages to ("_KPLibraryOrvane_"). It fixes the frame rate, survives
// scene loads, forwards native messages to the bridge, owns the sound player
// and raises the app-level events that scripts and panels subscribe to.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

enum class MoreGameEvent { Show = 0, Close = 1, Selected = 2 };

class ZNApplication : public engine::Component {
 public:
  // Handler shapes of the three events.
  using OnApplicationDidEnterBackground = std::function<void()>;
  using OnApplicationWillEnterForeground = std::function<void()>;
  using OnMoreGameEventCallback = std::function<void(MoreGameEvent)>;

  // The object name the native part sends its messages to.
  static constexpr const char* kObjectName = "_KPLibraryOrvane_";

  // The registered root component; null before it is created and once it is gone.
  static ZNApplication* AppInstance();

  engine::Event<> onApplicationDidEnterBackground;
  engine::Event<> onApplicationWillEnterForeground;
  engine::Event<MoreGameEvent> onMoreGameEventCallback;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  // Overridable steps, in slot order.
  virtual void SuperOnAwake();
  virtual void SuperOnStart();
  // Called by the native part (by object and method name) or by scripts.
  virtual void ApplicationDidEnterBackground();
  virtual void ApplicationWillEnterForeground();
  // Hook for subclasses; empty here.
  virtual void OnApplicationStart();
  // The native more-games page was shown, closed or an entry selected.
  virtual void OnMoreGameEvent(MoreGameEvent e);

  // Target of the native messages: hands the text to the native bridge.
  void Native_Callback(const std::string& text);

 private:
  void WatermarkStep();
};

// Registers ZNApplication and ZNSound2D (and the engine audio types they
// need) with the component factory. Idempotent.
void RegisterRootAndSoundTypes();
