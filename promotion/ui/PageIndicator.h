#pragma once
// One dot per page of a paged view: the current page's dot shows the
// selected sprite, the others the default one. With `interactive` a tap on
// a dot turns the view to that page. The dots are built only once the
// layout has set `isInit`.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace MoreGame::UI {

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
  bool isInit = false;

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
        .Field("m_layer", &PageIndicator::m_layer)
        .Field("isInit", &PageIndicator::isInit);
  }

 private:
  IPage* Page() const;
  engine::Ref<engine::Component> m_IPage;
  // Dots whose click is already subscribed (a rebuild reuses them).
  std::vector<engine::Ref<engine::GameObject>> subscribed_;
};

}  // namespace MoreGame::UI
