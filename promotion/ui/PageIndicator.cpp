/*
 * Connects the engine's page dots to a paged view in both directions: the view builds the dots,
 * and a dot's tap handler leads back to the view's ShowPage. set_iPage must come before a tap can
 * turn anything.
 */
#include "promotion/ui/PageIndicator.h"

#include "core/EventTriggerListener.h"
#include "engine/core/GameObject.h"
#include "promotion/ui/IPage.h"

namespace MoreGame::UI {

// Stored as a component so that the reference notices its destruction. A page that is not a
// component gives null.
void PageIndicator::set_iPage(IPage* page) { m_IPage = dynamic_cast<engine::Component*>(page); }

void PageIndicator::Build(int count) {
  // An unchanged count returns early, so repeated calls do not lay the dots out again.
  if (static_cast<int>(children.size()) == count || !isInit || !defaultState || !selectedState) return;
  SizeDots(15.f);
  if (count < 1) return;
  HideDotsFrom(count);
  for (int i = 0; i < count; ++i)
    PlaceDot(i, static_cast<float>(i) * (m_PageItemWidth + 5.f * space) -
                    static_cast<float>(count - 1) * (m_PageItemWidth + space) / 2.f);
}

void PageIndicator::ListenToDot(engine::GameObject* dot) {
  engine::Ref<PageIndicator> self(this);
  TAMSEL::MODULE::EventTriggerListener::Get(dot)->OnClick.Add(
      [self](engine::GameObject* clicked, engine::ui::PointerEventData*) {
        if (PageIndicator* indicator = self.get()) indicator->OnDotClicked(clicked);
      });
}

void PageIndicator::TurnViewTo(int index) {
  // Casts back to the interface; with no view set, or a destroyed one, the result is null and
  // nothing turns.
  if (auto* page = dynamic_cast<IPage*>(m_IPage.get())) page->ShowPage(index);
}

}  // namespace MoreGame::UI
