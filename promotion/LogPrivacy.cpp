#include "promotion/LogPrivacy.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/World.h"

namespace TAMSEL {

namespace {

struct Secret {
  std::string value;
  LogPrivacy::Kind kind;
};

std::vector<Secret>& Secrets() {
  static std::vector<Secret> secrets;
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { Secrets().clear(); });
    return true;
  }();
  (void)hooked;
  return secrets;
}

}  // namespace

void LogPrivacy::Protect(std::string_view value, Kind kind) {
  if (value.size() < kMinLength) return;
  auto& secrets = Secrets();
  for (const Secret& s : secrets)
    if (s.value == value) return;
  secrets.push_back({std::string(value), kind});
  // Longer values first, so a value inside another is not masked half way.
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const Secret& a, const Secret& b) { return a.value.size() > b.value.size(); });
}

std::string LogPrivacy::Shortened(std::string_view value) {
  // Short identifiers show nothing: four characters of eight would be half of it.
  const std::size_t shown = value.size() >= 12 ? 4 : 0;
  return std::string(value.substr(0, shown)) + "\xE2\x80\xA6";
}

std::string LogPrivacy::Mask(std::string text) {
  for (const Secret& s : Secrets()) {
    const std::string replacement = s.kind == Kind::Key ? std::string("<key>") : Shortened(s.value);
    for (std::size_t at = text.find(s.value); at != std::string::npos; at = text.find(s.value, at + replacement.size()))
      text.replace(at, s.value.size(), replacement);
  }
  return text;
}

}  // namespace TAMSEL
