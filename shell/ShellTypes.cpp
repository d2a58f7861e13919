#include "shell/ShellTypes.h"

#include "core/CoreTypes.h"
#include "core/G.h"
#include "engine/audio/AudioTypes.h"
#include "shell/ZNApplication.h"
#include "shell/ZNUtils.h"
#include "shell/lua/LuaHostBindings.h"
#include "shell/lua/ShellBindings.h"

void RegisterShellTypes() {
  // Lua bindings (engine, core, shell) are kept by the binding registry, so
  // they register again after engine::lua::ResetBindings().
  RegisterShellBindings();
  static bool done = false;
  if (done) return;
  done = true;
  RegisterCoreTypes();
  engine::RegisterAudioTypes();
  RegisterRootAndSoundTypes();
  RegisterLuaHostTypes();
  // The shared constants ask the native part for these two facts; core cannot
  // see the bridge, so the shell hands them over here.
  NativeFacts::channelName = [] { return ZNUtils::GetChannelName(); };
  NativeFacts::bundleId = [] { return ZNUtils::GetAppBundleID(); };
}
