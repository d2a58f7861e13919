#pragma once
// Layer names and layer masks. An object's layer is a number 0..31; a mask
// has bit n set for layer n. The name table starts with the usual names and
// can be changed (content settings); World::Reset restores the defaults.
#include <initializer_list>
#include <string>
#include <vector>

namespace engine {

struct LayerMask {
  static constexpr int kLayerCount = 32;

  int value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(int v) : value(v) {}  // NOLINT: masks are ints to callers
  constexpr operator int() const { return value; }

  // -1 for a name no layer has.
  static int NameToLayer(const std::string& layerName);
  // "" for an unnamed layer or a number outside 0..31.
  static std::string LayerToName(int layer);
  // Unknown names add nothing.
  static int GetMask(const std::vector<std::string>& layerNames);
  static int GetMask(std::initializer_list<std::string> layerNames) {
    return GetMask(std::vector<std::string>(layerNames));
  }

  // Names a layer ("" removes the name); false (and logged) for a number outside 0..31.
  static bool SetLayerName(int layer, const std::string& layerName);
  // Back to "Default" 0, "TransparentFX" 1, "Ignore Raycast" 2, "Water" 4, "UI" 5.
  static void ResetNames();
};

}  // namespace engine
