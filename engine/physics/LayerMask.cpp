/*
 * Keeps one table of 32 layer names and translates between names, numbers and bit masks. The table
 * is built on first use, which also registers the reset hook that puts the default names back.
 */
#include "engine/physics/LayerMask.h"

#include <array>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {
namespace {

using NameTable = std::array<std::string, LayerMask::kLayerCount>;

NameTable DefaultNames() {
  NameTable t;
  t[0] = "Default";
  t[1] = "TransparentFX";
  t[2] = "Ignore Raycast";
  t[4] = "Water";
  t[5] = "UI";
  return t;
}

NameTable& Names() {
  static NameTable names = [] {
    World::hooks().reset.Add([] { LayerMask::ResetNames(); });
    return DefaultNames();
  }();
  return names;
}

}  // namespace

int LayerMask::NameToLayer(const std::string& layerName) {
  // Unnamed layers hold an empty string, so without this test an empty name would match the first
  // of them, layer 3 by default.
  if (layerName.empty()) return -1;
  const NameTable& names = Names();
  for (int i = 0; i < kLayerCount; ++i)
    if (names[i] == layerName) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return "";
  return Names()[layer];
}

int LayerMask::GetMask(const std::vector<std::string>& layerNames) {
  unsigned mask = 0;
  for (const std::string& name : layerNames) {
    int layer = NameToLayer(name);
    // The unsigned 1 lets layer 31 be shifted too. "Default" and "Water" give 1 | 16 = 17.
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

bool LayerMask::SetLayerName(int layer, const std::string& layerName) {
  if (layer < 0 || layer >= kLayerCount) {
    Log::Error("LayerMask: there is no layer " + std::to_string(layer) + " (layers are 0..31)");
    return false;
  }
  Names()[layer] = layerName;
  return true;
}

void LayerMask::ResetNames() { Names() = DefaultNames(); }

}  // namespace engine
