/*
 * Builds the tweens of UI objects by giving TweenProperty a small getter and setter for each
 * property. TweenProperty checks the target, reads the start value when the tween starts and calls
 * the setter with each new value. Where only part of a colour or vector moves, the setter reads
 * the rest from the target first.
 */
#include "engine/tween/UiTweens.h"

#include "engine/tween/TweenPlugin.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

using detail::TweenProperty;
using ui::CanvasGroup;
using ui::Graphic;
using ui::RectTransform;

Tween DOColor(Graphic* g, const Color& to, float d) {
  return TweenProperty<Color>(
      g, [](Graphic& x) { return x.color(); }, [](Graphic& x, Color c) { x.set_color(c); }, to, d, "DOColor");
}
// Replaces alpha in the graphic's current colour, so red, green and blue may be changed by other
// code during the fade.
Tween DOFade(Graphic* g, float to, float d) {
  return TweenProperty<float>(
      g, [](Graphic& x) { return x.color().a; },
      [](Graphic& x, float a) {
        Color c = x.color();
        c.a = a;
        x.set_color(c);
      },
      to, d, "DOFade");
}
Tween DOFade(CanvasGroup* g, float to, float d) {
  return TweenProperty<float>(
      g, [](CanvasGroup& x) { return x.alpha(); }, [](CanvasGroup& x, float a) { x.set_alpha(a); }, to, d, "DOFade");
}
Tween DOAnchorPos(RectTransform* t, const Vector2& to, float d) {
  return TweenProperty<Vector2>(
      t, [](RectTransform& x) { return x.anchoredPosition(); },
      [](RectTransform& x, Vector2 v) { x.set_anchoredPosition(v); }, to, d, "DOAnchorPos");
}
// The y part is read again at each write, so DOAnchorPosX and DOAnchorPosY can run together on one
// rectangle.
Tween DOAnchorPosX(RectTransform* t, float to, float d) {
  return TweenProperty<float>(
      t, [](RectTransform& x) { return x.anchoredPosition().x; },
      [](RectTransform& x, float v) { x.set_anchoredPosition(Vector2(v, x.anchoredPosition().y)); }, to, d,
      "DOAnchorPosX");
}
Tween DOAnchorPosY(RectTransform* t, float to, float d) {
  return TweenProperty<float>(
      t, [](RectTransform& x) { return x.anchoredPosition().y; },
      [](RectTransform& x, float v) { x.set_anchoredPosition(Vector2(x.anchoredPosition().x, v)); }, to, d,
      "DOAnchorPosY");
}
Tween DOSizeDelta(RectTransform* t, const Vector2& to, float d) {
  return TweenProperty<Vector2>(
      t, [](RectTransform& x) { return x.sizeDelta(); }, [](RectTransform& x, Vector2 v) { x.set_sizeDelta(v); }, to,
      d, "DOSizeDelta");
}

}  // namespace engine
