/*
 * Sets up the app's single root component and connects the native part's messages to it. Awake
 * names the object and installs the message handlers, then SuperOnAwake either claims the one
 * instance slot or destroys the object as a duplicate. After that, Start runs the subclass hook,
 * LateUpdate drives the screenshot watermark, and the background, foreground and more-games
 * notices are raised as events if they have subscribers.
 */
#include "shell/ZNApplication.h"

#include <any>

#include "engine/assets/ComponentFactory.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "shell/ZNScreenshots.h"
#include "shell/ZNSound2D.h"
#include "shell/ZNUtils.h"

namespace {
// Empties by itself when the root component is destroyed (a new world, a test).
engine::Ref<ZNApplication> g_appInstance;
}  // namespace

ZNApplication* ZNApplication::AppInstance() { return g_appInstance.get(); }

void ZNApplication::Awake() {
  gameObject()->set_name(kObjectName);
  // The text may come as a std::string or as a C string. The pointer form of any_cast gives null
  // on another type instead of throwing, so a wrong type, like a null C string, ends in the
  // warning.
  OnMessage("Native_Callback", [this](const std::any& arg) {
    if (const auto* text = std::any_cast<std::string>(&arg)) {
      Native_Callback(*text);
    } else if (const auto* chars = std::any_cast<const char*>(&arg); chars && *chars) {
      Native_Callback(*chars);
    } else {
      engine::Log::Warning("ZNApplication: Native_Callback needs a text argument; message ignored");
    }
  });
  // The native part sends its background and foreground notices by method
  // name; no argument is needed.
  OnMessage("ApplicationDidEnterBackground", [this](const std::any&) { ApplicationDidEnterBackground(); });
  OnMessage("ApplicationWillEnterForeground", [this](const std::any&) { ApplicationWillEnterForeground(); });
  SuperOnAwake();
}

void ZNApplication::SuperOnAwake() {
  // A duplicate returns before it touches the frame rate, the sound player or the instance
  // reference, so the first root stays in charge.
  if (AppInstance()) {
    engine::Log::Error("KPLibrary: There can be only one instance for ZNApplication. This gameObject would be destroyed");
    engine::Destroy(gameObject());
    return;
  }
  engine::Application::set_targetFrameRate(60);
  g_appInstance = this;
  // A sound player already on the object is kept; a second one is not added.
  if (!GetComponent<ZNSound2D>()) gameObject()->AddComponent<ZNSound2D>();
  engine::DontDestroyOnLoad(gameObject());
}

void ZNApplication::Start() { SuperOnStart(); }

void ZNApplication::SuperOnStart() { OnApplicationStart(); }

void ZNApplication::OnApplicationStart() {}

void ZNApplication::LateUpdate() { WatermarkStep(); }

void ZNApplication::WatermarkStep() { ZNScreenshots::AppendWatermarkStep(); }

void ZNApplication::ApplicationDidEnterBackground() {
  if (!onApplicationDidEnterBackground.Empty()) onApplicationDidEnterBackground.Raise();
}

void ZNApplication::ApplicationWillEnterForeground() {
  if (!onApplicationWillEnterForeground.Empty()) onApplicationWillEnterForeground.Raise();
}

void ZNApplication::OnMoreGameEvent(MoreGameEvent e) {
  if (!onMoreGameEventCallback.Empty()) onMoreGameEventCallback.Raise(e);
}

void ZNApplication::Native_Callback(const std::string& text) { ZNUtils::Native_Callback(text); }

void RegisterRootAndSoundTypes() {
  engine::RegisterAudioTypes();
  engine::ComponentFactory::Register<ZNApplication>("ZNApplication");
  engine::ComponentFactory::Register<ZNSound2D>("ZNSound2D");
}
