#pragma once
// A small character for skeleton tests, as content ships it: a page picture,
// its atlas, the skeleton JSON and the data asset tying them together,
// written as built-in resources under "Characters/".
//
// The 64 x 64 page (top-left origin): body green (0, 0), head yellow (32, 0),
// hat red (0, 32), and the shoe packed turned, blue, at (32, 32), 32 wide
// and 16 tall in the page (a 16 x 32 picture). A second 16 x 16 page holds
// only the bow, which no attachment uses.
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Texture2D.h"

namespace skeleton_support {

inline const engine::Color32 kBody{40, 170, 60, 255}, kHead{240, 210, 60, 255}, kHat{220, 40, 40, 255},
    kShoe{40, 80, 220, 255}, kBow{230, 120, 190, 255};

inline std::string PngOf(const engine::Texture2D& t) {
  auto bytes = t.EncodeToPNG();
  return std::string(bytes.begin(), bytes.end());
}

// Pixel colour by top-left-origin position.
inline std::string Picture(int w, int h, const std::function<engine::Color32(int x, int top)>& at) {
  engine::Texture2D t(w, h, engine::TextureFormat::RGBA32, false);
  std::vector<engine::Color32> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(at(x, h - 1 - y));
  t.SetPixels32(px);
  return PngOf(t);
}

inline std::string PagePng() {
  return Picture(64, 64, [](int x, int top) {
    if (top < 32) return x < 32 ? kBody : kHead;
    if (x < 32) return kHat;
    return top < 48 ? kShoe : engine::Color32(0, 0, 0, 0);
  });
}

inline const char* kAtlas = R"({"type": "SkeletonAtlasAsset",
  "pages": [{"name": "girl_page.png", "texture": {"$asset": "Characters/girl_page"}},
            {"name": "extra_page.png", "texture": {"$asset": "Characters/extra_page"}}],
  "regions": [
    {"name": "body", "x": 0, "y": 0, "width": 32, "height": 32},
    {"name": "head", "x": 32, "y": 0, "width": 32, "height": 32},
    {"name": "hat", "x": 0, "y": 32, "width": 32, "height": 32},
    {"name": "shoe", "x": 32, "y": 32, "width": 16, "height": 32, "rotate": true},
    {"name": "bow", "page": "extra_page.png", "x": 0, "y": 0, "width": 16, "height": 16}]})";

inline const char* kSkeleton = R"({"skeleton": {"name": "girl"},
  "bones": [{"name": "root"}, {"name": "body", "parent": "root", "y": -10}, {"name": "head", "parent": "body", "y": 30}],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "head", "bone": "head", "attachment": "head"},
    {"name": "hat", "bone": "head", "attachment": "hat"},
    {"name": "shoe", "bone": "root", "attachment": "shoe"},
    {"name": "box", "bone": "root", "attachment": "box"},
    {"name": "cape", "bone": "body"}],
  "skins": [
    {"name": "default", "attachments": {
      "body": {"body": {"width": 32, "height": 32}},
      "head": {"head": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                        "vertices": [-16, 16, 16, 16, 16, -16, -16, -16],
                        "triangles": [0, 1, 2, 0, 2, 3], "hull": 4, "edges": [0, 2, 2, 4, 4, 6, 6, 0]}},
      "hat": {"hat": {"y": 14, "width": 32, "height": 16}},
      "shoe": {"shoe": {"x": 24, "y": -30, "width": 16, "height": 32}},
      "box": {"box": {"type": "boundingbox", "vertices": [0, 0, 10, 0, 10, 10]}}}},
    {"name": "winter", "attachments": {
      "hat": {"hat": {"path": "head", "y": 20, "width": 40, "height": 12}},
      "cape": {"cape": {"path": "body", "width": 20, "height": 20}}}}]})";

inline const char* kData = R"({"type": "SkeletonDataAsset", "scale": 0.01,
  "skeletonJSON": {"$asset": "Characters/girl_skeleton"},
  "atlasAssets": [{"$asset": "Characters/girl_atlas"}]})";

// Writes the five files with the given writer (relative path, bytes).
inline void WriteCharacter(const std::function<void(const std::string&, const std::string&)>& write) {
  write("Characters/girl_page.png", PagePng());
  write("Characters/extra_page.png", Picture(16, 16, [](int, int) { return kBow; }));
  write("Characters/girl_atlas.asset", kAtlas);
  write("Characters/girl_skeleton.json", kSkeleton);
  write("Characters/girl_data.asset", kData);
}

}  // namespace skeleton_support
