#pragma once
// Tweens of the UI: a graphic's colour and alpha, a canvas group's alpha, a
// rectangle's anchored position and size. Each has its target set, so
// DOKill(target) and the target's destruction stop it.
//
//   DOAnchorPos(container, Vector2(0, 20), 0.5f);
//   DOFade(group, 0.f, 0.5f);
//   DOSizeDelta(item, Vector2(120, 90), 0.7f).SetEase(Ease::Linear);
#include "engine/math/Math.h"
#include "engine/tween/Tween.h"

namespace engine::ui {
class Graphic;
class CanvasGroup;
class RectTransform;
}  // namespace engine::ui

namespace engine {

Tween DOColor(ui::Graphic* g, const Color& to, float duration);
Tween DOFade(ui::Graphic* g, float to, float duration);
Tween DOFade(ui::CanvasGroup* g, float to, float duration);
Tween DOAnchorPos(ui::RectTransform* t, const Vector2& to, float duration);
Tween DOAnchorPosX(ui::RectTransform* t, float to, float duration);
Tween DOAnchorPosY(ui::RectTransform* t, float to, float duration);
Tween DOSizeDelta(ui::RectTransform* t, const Vector2& to, float duration);

}  // namespace engine
