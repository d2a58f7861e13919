/*
 * Turns the atlas and skeleton records into runtime objects the first time they are asked for and
 * keeps the result for later calls. Pages are built before regions, because a region needs its
 * page's pixel size to become texture coordinates. GetSkeletonData builds the atlases first and
 * hands them to the JSON reader, which takes its pictures from them. Nothing here drops a built
 * result, so editing the records afterwards has no effect on it.
 */
#include "engine/skeleton/SkeletonAssets.h"

#include "engine/core/Log.h"

namespace engine::skeleton {

std::shared_ptr<Atlas> SkeletonAtlasAsset::GetAtlas() {
  if (atlas_) return atlas_;
  atlas_ = std::make_shared<Atlas>();
  for (const AtlasPageRecord& p : pages) {
    auto page = std::make_shared<AtlasPage>();
    page->name = p.name;
    page->material = std::make_shared<Material>(p.shader);
    page->material->set_name(p.name);
    if (p.texture) {
      page->material->set_mainTexture(p.texture);
      page->width = p.texture->width();
      page->height = p.texture->height();
    }
    atlas_->pages.push_back(page);
  }
  for (const AtlasRegionRecord& r : regions) {
    std::shared_ptr<AtlasPage> page;
    for (const auto& p : atlas_->pages)
      if (r.page.empty() || p->name == r.page) {
        page = p;
        break;
      }
    // The page size is a divisor below, so a region without a sized page is dropped while the rest
    // of the atlas still loads.
    if (!page || page->width <= 0 || page->height <= 0) {
      Log::Warning("Skeleton atlas \"" + name() + "\": region \"" + r.name + "\" has no page with a texture; left out");
      continue;
    }
    auto region = std::make_shared<AtlasRegion>();
    region->name = r.name;
    region->page = page;
    region->x = r.x;
    region->y = r.y;
    region->width = r.width;
    region->height = r.height;
    region->originalWidth = r.originalWidth > 0 ? r.originalWidth : r.width;
    region->originalHeight = r.originalHeight > 0 ? r.originalHeight : r.height;
    region->offsetX = r.offsetX;
    region->offsetY = r.offsetY;
    region->rotate = r.rotate;
    region->index = r.index;
    // The packed rectangle in the page; turned, it is height wide and width tall.
    const float w = static_cast<float>(r.rotate ? r.height : r.width), h = static_cast<float>(r.rotate ? r.width : r.height);
    const float pw = static_cast<float>(page->width), ph = static_cast<float>(page->height);
    region->u = static_cast<float>(r.x) / pw;
    region->u2 = (static_cast<float>(r.x) + w) / pw;
    // Texture v runs upwards while r.y counts down from the top, so v is the upper edge: y 64 and
    // h 32 on a page 256 tall give v 0.75 and v2 0.625.
    region->v = 1.f - static_cast<float>(r.y) / ph;
    region->v2 = 1.f - (static_cast<float>(r.y) + h) / ph;
    atlas_->regions.push_back(region);
  }
  return atlas_;
}

std::vector<std::shared_ptr<Material>> SkeletonAtlasAsset::materials() {
  std::vector<std::shared_ptr<Material>> out;
  for (const auto& p : GetAtlas()->pages) out.push_back(p->material);
  return out;
}

std::shared_ptr<SkeletonData> SkeletonDataAsset::GetSkeletonData() {
  // A null data_ alone could mean "not tried yet"; failed_ keeps bad data from being parsed and
  // logged again on every call.
  if (data_ || failed_) return data_;
  std::vector<std::shared_ptr<Atlas>> atlases;
  for (const auto& a : atlasAssets)
    if (a) atlases.push_back(a->GetAtlas());
  std::string error;
  if (!skeletonJSON)
    error = "no skeleton JSON";
  else
    data_ = SkeletonData::FromJson(skeletonJSON->text(), atlases, scale, error);
  if (!data_) {
    failed_ = true;
    Log::Error("Skeleton data \"" + name() + "\": " + error);
  }
  return data_;
}

}  // namespace engine::skeleton
