/*
 * Logs each opened address and records it in a list that a world reset empties.
 */
#include "engine/core/UrlOpener.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

namespace {

std::vector<std::string>& List() {
  static std::vector<std::string> opened;
  // A static initialiser runs once, so the reset handler is added on the first use of the list and
  // not again.
  static const bool hooked = [] {
    World::hooks().reset.Add([] { List().clear(); });
    return true;
  }();
  (void)hooked;
  return opened;
}

}  // namespace

void UrlOpener::Open(const std::string& url) {
  Log::Info("Application.OpenURL: " + url);
  List().push_back(url);
}

const std::vector<std::string>& UrlOpener::Opened() { return List(); }

}  // namespace engine
