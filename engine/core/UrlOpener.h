#pragma once
// The platform's URL opener (a browser or store page). The desktop stand-in
// has none: it logs the address and keeps the addresses opened, so tests and
// the player's summary can see them.
#include <string>
#include <vector>

namespace engine {

class UrlOpener {
 public:
  static void Open(const std::string& url);
  // Every address opened since start-up (or the last world reset), oldest first.
  static const std::vector<std::string>& Opened();
};

}  // namespace engine
