#include "shell/ShellTypes.h"

#include "core/CoreTypes.h"
#include "core/lua/ConsoleBindings.h"
#include "core/NativeFacts.h"
#include "engine/audio/AudioTypes.h"
#include "engine/assets/ComponentFactory.h"
#include "shell/KeyBoardEventsHandler.h"
#include "shell/LaunchSceneScript.h"
#include "shell/LoadingSceneScript.h"
#include "shell/ModifiedInputModule.h"
#include "shell/ZNApplication.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNUtils.h"
#include "shell/lua/LuaHostBindings.h"
#include "shell/lua/InputBindings.h"
#include "shell/lua/ScreenBindings.h"
#include "shell/lua/ScreenshotBindings.h"
#include "shell/lua/ShellBindings.h"

void RegisterShellTypes() {
  // Lua bindings (engine, core, shell) are kept by the binding registry, so
  // they register again after engine::lua::ResetBindings().
  RegisterShellBindings();
  RegisterShellThemeBindings();
  static bool done = false;
  if (done) return;
  done = true;
  AddLuaBindingRegistrar(&RegisterShellThemeBindings);
  RegisterCoreTypes();
  engine::RegisterAudioTypes();
  RegisterRootAndSoundTypes();
  RegisterLuaHostTypes();
  engine::ComponentFactory::Register<ModifiedInputModule>("ModifiedInputModule");
  engine::ComponentFactory::Register<MainApp::Scripts::Common::KeyBoardEventsHandler>("KeyBoardEventsHandler");
  engine::ComponentFactory::Register<LaunchSceneScript>("LaunchSceneScript");
  engine::ComponentFactory::Register<LoadingSceneScript>("LoadingSceneScript");
  InstallNativeFacts();
}

// The shell's bindings kept in files of their own, by theme.
void RegisterShellThemeBindings() {
  RegisterConsoleBindings();
  RegisterInputBindings();
  RegisterScreenBindings();
  RegisterScreenshotBindings();
}

// Core and the layers above ask the native part through these hooks; they
// cannot see the bridge, so the shell hands it over here.
void InstallNativeFacts() {
  NativeFacts::channelName = [] { return ZNUtils::GetChannelName(); };
  NativeFacts::bundleId = [] { return ZNUtils::GetAppBundleID(); };
  NativeFacts::appVersionName = [] { return ZNUtils::GetThisAppVerName(); };
  NativeFacts::deviceId = [] { return ZNUtils::GetDeviceUID(); };
  NativeFacts::osFullName = [] { return ZNUtils::GetDeviceOSFullname(); };
  NativeFacts::channelLanguage = [] { return ZNChannelUtils::GetLanguageByChannel(); };
  NativeFacts::packagedText = [](const std::string& path) { return ZNUtils::ReadStreamingAssetsFileAllText(path); };
}
