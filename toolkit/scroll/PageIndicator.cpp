#include "toolkit/scroll/PageIndicator.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "toolkit/interaction/UIListeners.h"
#include "toolkit/scroll/IPage.h"

using engine::ui::Image;

void PageIndicator::set_iPage(IPage* page) { m_IPage = dynamic_cast<engine::Component*>(page); }

IPage* PageIndicator::Page() const { return dynamic_cast<IPage*>(m_IPage.get()); }

void PageIndicator::Build(int count) {
  if (!defaultState || !selectedState) return;
  const engine::Vector3 bounds = defaultState->bounds().size();
  m_PageItemWidth = bounds.x * 100.f;
  m_PageItemHeight = bounds.y * 100.f;
  if (count < 1) return;
  // Dots beyond the pages from an earlier build stay hidden until a page needs them again.
  for (std::size_t i = static_cast<std::size_t>(count); i < children.size(); ++i)
    if (Image* dot = children[i].get()) dot->gameObject()->SetActive(false);
  const float step = m_PageItemWidth + space;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    Image* dot = at < children.size() ? children[at].get() : nullptr;
    const bool fresh = at >= children.size();
    if (!dot) dot = engine::GameObject::Create("PageItem", gameObject())->AddComponent<Image>();
    engine::GameObject* go = dot->gameObject();
    go->SetActive(true);
    if (interactive) {
      const bool known = std::any_of(subscribed_.begin(), subscribed_.end(),
                                     [go](const engine::Ref<engine::GameObject>& d) { return d.get() == go; });
      if (!known) {
        engine::Ref<PageIndicator> self(this);
        EventTriggerListener::Get(go)->OnClick.Add([self](engine::GameObject* clicked) {
          if (PageIndicator* indicator = self.get()) indicator->OnDotClicked(clicked);
        });
        subscribed_.emplace_back(go);
      }
    }
    dot->set_sprite(i == m_prevPage ? selectedState : defaultState);
    if (material) dot->set_material(material);
    auto* rt = engine::ui::RectOf(go);
    rt->set_sizeDelta({m_PageItemWidth, m_PageItemHeight});
    if (go->transform()->parent() != transform()) go->transform()->SetParent(transform(), false);
    go->set_name("PageItem");
    rt->set_localScale(engine::Vector3::one);
    rt->set_anchoredPosition({static_cast<float>(i) * step - static_cast<float>(count - 1) * step / 2.f, 0.f});
    if (fresh) children.emplace_back(dot);
    else children[at] = dot;
  }
}

void PageIndicator::ShowPage(int index) {
  if (index == m_prevPage) return;
  auto dot = [this](int i) -> Image* {
    if (i < 0 || i >= static_cast<int>(children.size())) return nullptr;
    return children[static_cast<std::size_t>(i)].get();
  };
  if (Image* old = dot(m_prevPage)) old->set_sprite(defaultState);
  if (Image* now = dot(index)) now->set_sprite(selectedState);
  m_prevPage = index;
}

void PageIndicator::OnDotClicked(engine::GameObject* dot) {
  IPage* page = Page();
  if (!page || !dot || engine::Input::touchCount() > 1) return;
  page->ShowPage(dot->transform()->GetSiblingIndex());
}
