#pragma once
// The running application: facts about it, pause, focus and quit.
#include <string>

#include "engine/core/Event.h"

namespace engine {

enum class RuntimePlatform { LinuxPlayer = 13, Android = 11, IPhonePlayer = 8 };
enum class SystemLanguage { Chinese = 6, English = 10, ChineseSimplified = 40, ChineseTraditional = 41, Unknown = 43 };
// The engine's names of the languages and platforms ("ChineseSimplified", "Android").
const char* ToString(SystemLanguage language);
const char* ToString(RuntimePlatform platform);
enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

class Application {
 public:
  static std::string version();
  static std::string identifier();
  static std::string productName();
  static RuntimePlatform platform();
  static SystemLanguage systemLanguage();
  static NetworkReachability internetReachability();
  static int targetFrameRate();
  static bool isFocused();
  static bool isPaused();
  static bool isQuitting();
  static bool runInBackground();
  // Running inside the authoring editor (never on a device or in the player).
  static bool isEditor();
  // Running without a screen (the headless player): nobody taps, so content
  // that waits for a child's touch may go on by itself.
  static bool isBatchMode();

  static void set_version(std::string v);
  static void set_identifier(std::string id);
  static void set_productName(std::string name);
  static void set_platform(RuntimePlatform p);
  static void set_systemLanguage(SystemLanguage l);
  static void set_internetReachability(NetworkReachability r);
  static void set_targetFrameRate(int fps);
  static void set_runInBackground(bool v);
  static void set_isEditor(bool v);
  static void set_isBatchMode(bool v);

  // Asks the player to stop after the current frame.
  static void Quit();
  static bool quitRequested();

  // Raised by the platform (the player, the native part, tests): every active
  // component hears OnApplicationPause / OnApplicationFocus; the preferences
  // are saved when the app pauses.
  static void SetPaused(bool paused);
  static void SetFocused(bool focused);
  // Runs the quit sequence once: OnApplicationQuit on every component, the
  // quitting event, the preferences saved.
  static void RunQuit();

  static Event<>& quitting();
  static Event<bool>& pauseChanged();
  static Event<bool>& focusChanged();

  static void Reset();
};

}  // namespace engine
