#pragma once
// The toolkit's dots for a paged view: a row centred on the indicator, each
// dot 100 times the default sprite's size. With `interactive` a tap on a dot
// (through the toolkit's EventTriggerListener) turns the view to that page.
// Building again reuses the dots there are and adds the missing ones.
#include "engine/assets/Serialization.h"
#include "engine/ui/PageDots.h"

class IPage;

class PageIndicator : public engine::ui::PageDots {
 public:
  // The view the dots turn (write-only for callers). The view must be a
  // component, so a destroyed one is never called.
  void set_iPage(IPage* page);
  void Build(int count);

  static void Describe(engine::Fields<PageIndicator>& f) { DescribeDots(f); }

 protected:
  void ListenToDot(engine::GameObject* dot) override;
  void TurnViewTo(int index) override;

 private:
  engine::Ref<engine::Component> m_IPage;
};
