#pragma once
// Whether the device is online and how (Wi-Fi or carrier data), as the platform
// reports it. The value lives in Application::internetReachability (scripts and
// the platform set it there); this is the view the network layer uses, safe
// from any thread: transfer threads see the value the main thread last read or
// set, refreshed every frame.
#include "engine/core/Application.h"

namespace engine::net {

class Reachability {
 public:
  static NetworkReachability Current();
  // Main thread (it sets Application's value too); tests use it to go offline.
  static void Set(NetworkReachability reachability);

  static bool IsReachable() { return Current() != NetworkReachability::NotReachable; }
  static bool IsViaLocalAreaNetwork() { return Current() == NetworkReachability::ReachableViaLocalAreaNetwork; }
  static bool IsViaCarrierDataNetwork() { return Current() == NetworkReachability::ReachableViaCarrierDataNetwork; }
};

}  // namespace engine::net
