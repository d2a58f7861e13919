#pragma once
// The toolkit's dots for a paged view: one per page, the current page's dot
// with the selected sprite, the others with the default one, in a row
// centred on the indicator. With `interactive` a tap on a dot turns the view
// to that page. Building again reuses the dots there are and adds the
// missing ones.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

class IPage;

class PageIndicator : public engine::Component {
 public:
  std::shared_ptr<engine::Sprite> defaultState;
  std::shared_ptr<engine::Sprite> selectedState;
  bool interactive = true;
  float space = 0.f;
  float m_PageItemWidth = 0.f;
  float m_PageItemHeight = 0.f;
  std::shared_ptr<engine::Material> material;
  int m_prevPage = 0;
  engine::Ref<engine::ui::RectTransform> m_layer;
  std::vector<engine::Ref<engine::ui::Image>> children;

  // The view the dots turn (write-only for callers). The view must be a
  // component, so a destroyed one is never called.
  void set_iPage(IPage* page);
  void Build(int count);
  void ShowPage(int index);
  // A tap on a dot: turns the view to the dot's page.
  void OnDotClicked(engine::GameObject* dot);

  static void Describe(engine::Fields<PageIndicator>& f) {
    f.Field("defaultState", &PageIndicator::defaultState)
        .Field("selectedState", &PageIndicator::selectedState)
        .Field("interactive", &PageIndicator::interactive)
        .Field("space", &PageIndicator::space)
        .Field("material", &PageIndicator::material)
        .Field("m_layer", &PageIndicator::m_layer);
  }

 private:
  IPage* Page() const;
  engine::Ref<engine::Component> m_IPage;
  // Dots whose click is already subscribed (a rebuild reuses them).
  std::vector<engine::Ref<engine::GameObject>> subscribed_;
};
