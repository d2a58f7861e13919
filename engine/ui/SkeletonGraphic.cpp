#include "engine/ui/SkeletonGraphic.h"

#include "engine/core/Time.h"

namespace engine::ui {

void SkeletonGraphic::SetAnimation(int track, const std::string& animation, bool loop) {
  tracks_[track] = TrackEntry{animation, loop, Time::time()};
}

const SkeletonGraphic::TrackEntry* SkeletonGraphic::Current(int track) const {
  auto it = tracks_.find(track);
  return it == tracks_.end() ? nullptr : &it->second;
}

}  // namespace engine::ui
