/*
 * Keeps one shared, ordered list of layer names, where a name's index is its sorting value and a
 * world reset restores the single default.
 */
#include "engine/render/SortingLayer.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

namespace {
std::vector<std::string>& Layers() {
  static std::vector<std::string> layers{"Default"};
  static bool hooked = [] {
    World::hooks().reset.Add([] { Layers() = {"Default"}; });
    return true;
  }();
  (void)hooked;
  return layers;
}
}  // namespace

void SortingLayer::SetLayers(std::vector<std::string> names) {
  // A list that already places "Default" keeps its order; {"Back"} becomes {"Default", "Back"}.
  if (std::find(names.begin(), names.end(), "Default") == names.end()) names.insert(names.begin(), "Default");
  Layers() = std::move(names);
}

const std::vector<std::string>& SortingLayer::layers() { return Layers(); }

int SortingLayer::GetLayerValueFromName(const std::string& name) {
  auto& layers = Layers();
  auto it = std::find(layers.begin(), layers.end(), name);
  // Unlisted names take Default's index, which need not be 0: {"Back", "Default"} gives 1.
  if (it == layers.end()) it = std::find(layers.begin(), layers.end(), "Default");
  return static_cast<int>(it - layers.begin());
}

}  // namespace engine
