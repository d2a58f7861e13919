#pragma once
// A skeleton animation drawn as a UI graphic, as far as the UI needs it: the
// skeleton data it shows, the animation each track plays, whether it loops,
// and when it began. It draws as a plain graphic, textured by its override
// texture when it has one.
#include <map>
#include <memory>
#include <string>

#include "engine/render/Texture2D.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class SkeletonGraphic : public Graphic {
 public:
  struct TrackEntry {
    std::string animation;
    bool loop = false;
    float startedAt = 0.f;  // scaled time
  };
  // Replaces what the track plays.
  void SetAnimation(int track, const std::string& animation, bool loop);
  // What the track plays; null when nothing was set on it.
  const TrackEntry* Current(int track) const;
  void ClearTracks() { tracks_.clear(); }

  std::shared_ptr<skeleton::SkeletonDataAsset> skeletonDataAsset;
  // Drawn in place of the atlas pages when set.
  std::shared_ptr<Texture2D> overrideTexture;
  // Starts again from the data asset (when overwrite): every track is cleared.
  void Initialize(bool overwrite);

  const Texture* mainTexture() const override { return overrideTexture.get(); }
  // The override texture's size in pixels.
  void SetNativeSize() override;

  static void Describe(Fields<SkeletonGraphic>& f) {
    DescribeGraphic(f);
    f.Field("skeletonDataAsset", &SkeletonGraphic::skeletonDataAsset)
        .Field("overrideTexture", &SkeletonGraphic::overrideTexture);
  }

 private:
  std::map<int, TrackEntry> tracks_;
};

}  // namespace engine::ui
