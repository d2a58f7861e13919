#pragma once
// The first scene's other start-up component: shows the launch screen's
// children for the device's language and starts the services that run from
// the first moment (tracking, attribution, the coloring uploader, the native
// version handshake). GameLaunch's start routine ends with FinishLaunch: the
// promotion log, the two hidden developer switches and the promotion UI's
// native hooks.
#include <string>
#include <vector>

#include "core/RuntimeDebug.h"
#include "engine/core/Component.h"

class GameLaunchEx : public engine::Component {
 public:
  static constexpr const char* kTrackingAppId = "1160";
  static constexpr const char* kAndroidPackageId = "com.tamsel.glimmerpark";
  static constexpr int kNativeVersion = 2;
  static constexpr int kDebugConsolePort = 55055;
  static constexpr const char* kDebugConsolePrefix = "LUA:";
  // The console's two Lua commands: the container's environment and the sub-game's.
  static constexpr const char* kContainerCommand = "container";
  static constexpr const char* kGameCommand = "game";
  static constexpr const char* kLogSwitchName = "LogSwitcher";
  static constexpr const char* kConsoleSwitchName = "DebugConsoleSwitcher";

  // The launch-screen children: shown when the language is not Chinese, and
  // their Chinese counterparts ("" for none).
  struct LanguagePair {
    const char* other;
    const char* chinese;
  };
  static const std::vector<LanguagePair>& LanguageChildren();
  // The channels whose launch screen shows "launchtip" in every language.
  static const std::vector<std::string>& TipChannels();
  // The log switch's sequence when the settings record has none, and the
  // debug console's.
  static std::vector<RuntimeDebug::CommandPosEnum> DefaultLogSwitchSequence();
  static std::vector<RuntimeDebug::CommandPosEnum> ConsoleSwitchSequence();

  void Awake() override;
  void Start() override;

  // The closing steps of the start-up routine.
  static void FinishLaunch();
  // What the debug-console switch does with its new state.
  static void SwitchDebugConsole(bool on);
};
