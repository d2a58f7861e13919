#pragma once
// A skeleton animation drawn as a UI graphic, as far as the UI needs it until
// the skeletal-animation runtime exists: the animation each track plays,
// whether it loops, and when it began. It draws as a plain graphic.
#include <map>
#include <string>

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

  static void Describe(Fields<SkeletonGraphic>& f) { DescribeGraphic(f); }

 private:
  std::map<int, TrackEntry> tracks_;
};

}  // namespace engine::ui
