#include "shell/ShellTypes.h"

#include "core/CoreTypes.h"
#include "core/G.h"
#include "engine/audio/AudioTypes.h"
#include "shell/ZNApplication.h"
#include "shell/ZNUtils.h"

void RegisterShellTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterCoreTypes();
  engine::RegisterAudioTypes();
  RegisterRootAndSoundTypes();
  // The shared constants ask the native part for these two facts; core cannot
  // see the bridge, so the shell hands them over here.
  NativeFacts::channelName = [] { return ZNUtils::GetChannelName(); };
  NativeFacts::bundleId = [] { return ZNUtils::GetAppBundleID(); };
}
