#pragma once
// The two data assets a character is made from (README "Skeletons and skin swapping"):
//   SkeletonAtlasAsset  pages (a texture each, drawn by a material made for
//                       it) and the regions packed into them;
//   SkeletonDataAsset   the skeleton JSON text, the atlases it takes its
//                       pictures from and the scale from its units to the scene's.
// Both are read lazily on first use; bad data is logged once and gives null.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine::skeleton {

struct AtlasPageRecord {
  std::string name;
  std::shared_ptr<Texture2D> texture;
  std::string shader = "Skelva/Sprite/Unlit";
  static void Describe(Fields<AtlasPageRecord>& f) {
    f.Field("name", &AtlasPageRecord::name).Field("texture", &AtlasPageRecord::texture).Field("shader", &AtlasPageRecord::shader);
  }
};

// Pixels, with (x, y) the top-left corner in the page; a rotated region is
// stored a quarter turn counter-clockwise (width and height are the picture's own).
struct AtlasRegionRecord {
  std::string name;
  std::string page;  // empty: the first page
  int x = 0, y = 0, width = 0, height = 0;
  int originalWidth = 0, originalHeight = 0;  // 0: the packed size
  float offsetX = 0.f, offsetY = 0.f;
  bool rotate = false;
  int index = -1;
  static void Describe(Fields<AtlasRegionRecord>& f) {
    f.Field("name", &AtlasRegionRecord::name)
        .Field("page", &AtlasRegionRecord::page)
        .Field("x", &AtlasRegionRecord::x)
        .Field("y", &AtlasRegionRecord::y)
        .Field("width", &AtlasRegionRecord::width)
        .Field("height", &AtlasRegionRecord::height)
        .Field("originalWidth", &AtlasRegionRecord::originalWidth)
        .Field("originalHeight", &AtlasRegionRecord::originalHeight)
        .Field("offsetX", &AtlasRegionRecord::offsetX)
        .Field("offsetY", &AtlasRegionRecord::offsetY)
        .Field("rotate", &AtlasRegionRecord::rotate)
        .Field("index", &AtlasRegionRecord::index);
  }
};

class SkeletonAtlasAsset : public ScriptableObject {
 public:
  std::vector<AtlasPageRecord> pages;
  std::vector<AtlasRegionRecord> regions;

  std::shared_ptr<Atlas> GetAtlas();
  // The pages' materials, in page order.
  std::vector<std::shared_ptr<Material>> materials();

  static void Describe(Fields<SkeletonAtlasAsset>& f) {
    f.Field("pages", &SkeletonAtlasAsset::pages).Field("regions", &SkeletonAtlasAsset::regions);
  }

 private:
  std::shared_ptr<Atlas> atlas_;
};

class SkeletonDataAsset : public ScriptableObject {
 public:
  std::shared_ptr<TextAsset> skeletonJSON;
  std::vector<std::shared_ptr<SkeletonAtlasAsset>> atlasAssets;
  float scale = 0.01f;

  std::shared_ptr<SkeletonData> GetSkeletonData();

  static void Describe(Fields<SkeletonDataAsset>& f) {
    f.Field("skeletonJSON", &SkeletonDataAsset::skeletonJSON)
        .Field("atlasAssets", &SkeletonDataAsset::atlasAssets)
        .Field("scale", &SkeletonDataAsset::scale);
  }

 private:
  std::shared_ptr<SkeletonData> data_;
  bool failed_ = false;
};

}  // namespace engine::skeleton
