#pragma once
// The banner row's dots: each dot 15 times the default sprite's size. With
// `interactive` a tap on a dot turns the view to that page. The dots are
// built only once the layout has set `isInit`.
#include "engine/assets/Serialization.h"
#include "engine/ui/PageDots.h"

namespace MoreGame::UI {

class IPage;

class PageIndicator : public engine::ui::PageDots {
 public:
  bool isInit = false;

  // The view the dots turn (write-only for callers). The view must be a
  // component, so a destroyed one is never called.
  void set_iPage(IPage* page);
  void Build(int count);

  static void Describe(engine::Fields<PageIndicator>& f) {
    DescribeDots(f);
    f.Field("isInit", &PageIndicator::isInit);
  }

 protected:
  void ListenToDot(engine::GameObject* dot) override;
  void TurnViewTo(int index) override;

 private:
  engine::Ref<engine::Component> m_IPage;
};

}  // namespace MoreGame::UI
