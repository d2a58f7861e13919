/*
 * Builds and updates a row of page dots, reusing the images in children by index. SizeDots has to
 * run before PlaceDot, which applies the stored size, and new dots have to be placed in ascending
 * order because they are appended. m_prevPage ties building and turning together: PlaceDot picks
 * the sprite by it and ShowPage moves it.
 */
#include "engine/ui/PageDots.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"

namespace engine::ui {

void PageDots::SizeDots(float scale) {
  const Vector3 bounds = defaultState->bounds().size();
  m_PageItemWidth = bounds.x * scale;
  m_PageItemHeight = bounds.y * scale;
}

void PageDots::HideDotsFrom(int count) {
  // A negative count hides the whole row; without the clamp it would wrap to a huge unsigned index
  // and hide nothing.
  for (std::size_t i = static_cast<std::size_t>(std::max(0, count)); i < children.size(); ++i)
    if (Image* dot = children[i].get()) dot->gameObject()->SetActive(false);
}

Image* PageDots::PlaceDot(int i, float x) {
  const auto at = static_cast<std::size_t>(i);
  Image* dot = at < children.size() ? children[at].get() : nullptr;
  const bool fresh = at >= children.size();
  if (!dot) dot = GameObject::Create("PageItem", gameObject())->AddComponent<Image>();
  GameObject* go = dot->gameObject();
  go->SetActive(true);
  if (interactive) {
    // A rebuild hands back dots that already listen, so they are looked up by object and
    // subscribed once.
    const bool known = std::any_of(subscribed_.begin(), subscribed_.end(),
                                   [go](const Ref<GameObject>& d) { return d.get() == go; });
    if (!known) {
      ListenToDot(go);
      subscribed_.emplace_back(go);
    }
  }
  dot->set_sprite(i == m_prevPage ? selectedState : defaultState);
  if (material) dot->set_material(material);
  auto* rt = RectOf(go);
  rt->set_sizeDelta({m_PageItemWidth, m_PageItemHeight});
  if (go->transform()->parent() != transform()) go->transform()->SetParent(transform(), false);
  go->set_name("PageItem");
  rt->set_localScale(Vector3::one);
  rt->set_anchoredPosition({x, 0.f});
  if (fresh) children.emplace_back(dot);
  else children[at] = dot;
  return dot;
}

void PageDots::ShowPage(int index) {
  if (index == m_prevPage) return;
  auto dot = [this](int i) -> Image* {
    if (i < 0 || i >= static_cast<int>(children.size())) return nullptr;
    return children[static_cast<std::size_t>(i)].get();
  };
  if (Image* old = dot(m_prevPage)) old->set_sprite(defaultState);
  if (Image* now = dot(index)) now->set_sprite(selectedState);
  // Kept even when no dot has this index, so a dot placed there later gets the selected sprite.
  m_prevPage = index;
}

void PageDots::OnDotClicked(GameObject* dot) {
  if (!dot || Input::touchCount() > 1) return;
  // The sibling index stands for the page, so the dots must be their parent's first children, in
  // page order.
  TurnViewTo(dot->transform()->GetSiblingIndex());
}

}  // namespace engine::ui
