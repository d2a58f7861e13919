/*
 * Lays out a centred row of page dots and passes a tap on a dot to the paged view.
 */
#include "toolkit/scroll/PageIndicator.h"

#include "engine/core/GameObject.h"
#include "toolkit/interaction/UIListeners.h"
#include "toolkit/scroll/IPage.h"

void PageIndicator::set_iPage(IPage* page) { m_IPage = dynamic_cast<engine::Component*>(page); }

void PageIndicator::Build(int count) {
  if (!defaultState || !selectedState) return;
  SizeDots(100.f);
  if (count < 1) return;
  HideDotsFrom(count);
  // With three dots and a step of 50, the offsets are -50, 0 and 50.
  const float step = m_PageItemWidth + space;
  for (int i = 0; i < count; ++i)
    PlaceDot(i, static_cast<float>(i) * step - static_cast<float>(count - 1) * step / 2.f);
}

void PageIndicator::ListenToDot(engine::GameObject* dot) {
  // The listener holds a weak reference, so a tap after the indicator is destroyed does nothing.
  engine::Ref<PageIndicator> self(this);
  EventTriggerListener::Get(dot)->OnClick.Add([self](engine::GameObject* clicked) {
    if (PageIndicator* indicator = self.get()) indicator->OnDotClicked(clicked);
  });
}

void PageIndicator::TurnViewTo(int index) {
  if (auto* page = dynamic_cast<IPage*>(m_IPage.get())) page->ShowPage(index);
}
