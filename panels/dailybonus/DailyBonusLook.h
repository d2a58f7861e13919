#pragma once
// Small look helpers the daily bonus's tile and panel share.
#include "core/Extensions.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

namespace TAMSEL::MODULE::DailyBonus {

inline void SetShown(const engine::Component* c, bool shown) {
  if (c && c->gameObject()) c->gameObject()->SetActive(shown);
}

// The picture's aspect fit into a box, times scale (empty without a picture).
inline engine::Vector2 FitInto(const engine::ui::RawImage* image, engine::Vector2 box, float scale = 1.f) {
  const engine::Rect r =
      TollbrookMain::Extensions::BestFit(image ? image->texture().get() : nullptr, box.x, box.y, scale, false);
  return {r.width, r.height};
}

}  // namespace TAMSEL::MODULE::DailyBonus
