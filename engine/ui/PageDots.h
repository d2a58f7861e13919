#pragma once
// A row of page dots: one "PageItem" image per page, the current page's dot
// with the selected sprite, the others with the default one. Indicators
// built on it decide when and how wide the row is built, where each dot sits
// and how a tap on a dot reaches their view.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

class PageDots : public Component {
 public:
  std::shared_ptr<Sprite> defaultState;
  std::shared_ptr<Sprite> selectedState;
  bool interactive = true;
  float space = 0.f;
  float m_PageItemWidth = 0.f;
  float m_PageItemHeight = 0.f;
  std::shared_ptr<Material> material;
  int m_prevPage = 0;
  Ref<RectTransform> m_layer;
  std::vector<Ref<Image>> children;

  // The fields scenes set on every row of dots.
  template <typename T>
  static void DescribeDots(Fields<T>& f) {
    f.Field("defaultState", &PageDots::defaultState)
        .Field("selectedState", &PageDots::selectedState)
        .Field("interactive", &PageDots::interactive)
        .Field("space", &PageDots::space)
        .Field("material", &PageDots::material)
        .Field("m_layer", &PageDots::m_layer);
  }

  // Moves the highlight to the dot of `index`.
  void ShowPage(int index);
  // A tap on a dot: turns the view to the dot's page (with at most one touch down).
  void OnDotClicked(GameObject* dot);

 protected:
  // Sizes the dots from the default sprite's bounds times `scale`.
  void SizeDots(float scale);
  // Hides the dots from `count` on, kept for a later build with more pages.
  void HideDotsFrom(int count);
  // Dot i of the row, reused or made, with its sprite, size, name and place at (x, 0).
  Image* PlaceDot(int i, float x);
  // Subscribes a new dot's tap to OnDotClicked.
  virtual void ListenToDot(GameObject* dot) = 0;
  // Shows page `index` on the view the dots turn.
  virtual void TurnViewTo(int index) = 0;

 private:
  // Dots whose tap is already subscribed (a rebuild reuses them).
  std::vector<Ref<GameObject>> subscribed_;
};

}  // namespace engine::ui
