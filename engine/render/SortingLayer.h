#pragma once
// Sorting layers: the named layers renderers and canvases sort by, in
// order ("Default" is always there; names not listed sort as "Default").
#include <string>
#include <vector>

namespace engine {

class SortingLayer {
 public:
  static void SetLayers(std::vector<std::string> names);
  static const std::vector<std::string>& layers();
  // The position of the name in the list.
  static int GetLayerValueFromName(const std::string& name);
};

}  // namespace engine
