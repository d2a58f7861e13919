/*
 * Keeps one entry per track, stamped with its scaled start time; setting a track again overwrites
 * its entry and restarts that time.
 */
#include "engine/ui/SkeletonGraphic.h"

#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

void SkeletonGraphic::SetAnimation(int track, const std::string& animation, bool loop) {
  tracks_[track] = TrackEntry{animation, loop, Time::time()};
}

const SkeletonGraphic::TrackEntry* SkeletonGraphic::Current(int track) const {
  auto it = tracks_.find(track);
  return it == tracks_.end() ? nullptr : &it->second;
}

void SkeletonGraphic::Initialize(bool overwrite) {
  if (!overwrite) return;
  tracks_.clear();
  SetAllDirty();
}

void SkeletonGraphic::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!overrideTexture || !rt) return;
  // With both anchors at one point, sizeDelta is the full size; with anchors apart it would only
  // add to the span between them.
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta(Vector2(static_cast<float>(overrideTexture->width()), static_cast<float>(overrideTexture->height())));
  SetAllDirty();
}

}  // namespace engine::ui
