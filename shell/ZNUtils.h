#pragma once
// ZNUtils: the static bridge to the phone's native part and the shell's local
// utilities, as one class for callers and scripts. Its members come from
// four groups: the native calls and operations, the native messages and
// events, the local scene, file and math utilities, and the screenshots.
#include "shell/ZNLocalUtils.h"
#include "shell/ZNNativeMessages.h"
#include "shell/ZNScreenshots.h"

class ZNUtils : public ZNNativeMessages, public ZNLocalUtils, public ZNScreenshots {
 public:
  // One plain object for callers that want an instance; it has no state.
  static ZNUtils& SharedInstance() {
    static ZNUtils instance;
    return instance;
  }
};
