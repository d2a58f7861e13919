#include "engine/net/Reachability.h"

#include <atomic>

#include "engine/core/MainThread.h"
#include "engine/core/World.h"

namespace engine::net {
namespace {

std::atomic<NetworkReachability> g_seen{NetworkReachability::ReachableViaLocalAreaNetwork};

// Refreshes the copy once per frame, so a value set straight on Application
// reaches the transfer threads without anyone asking on the main thread.
void Watch() {
  static const bool watching = [] {
    World::hooks().afterInput.Add([] { g_seen = Application::internetReachability(); });
    // A reset puts Application back to its default right after the world.
    World::hooks().reset.Add([] { g_seen = NetworkReachability::ReachableViaLocalAreaNetwork; });
    return true;
  }();
  (void)watching;
}

}  // namespace

NetworkReachability Reachability::Current() {
  if (MainThread::IsCurrent()) {
    Watch();
    NetworkReachability now = Application::internetReachability();
    g_seen = now;
    return now;
  }
  return g_seen.load();
}

void Reachability::Set(NetworkReachability reachability) {
  Watch();
  Application::set_internetReachability(reachability);
  g_seen = reachability;
}

}  // namespace engine::net
