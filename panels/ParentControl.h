#pragma once
// The parental gate: three digits shown as words, typed on a keypad of digit
// buttons. A correct answer closes the gate and then reports success; a wrong
// one shakes the body and clears the slots, the question staying the same.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Text.h"
#include "panels/BasePanel.h"

namespace TAMSEL::MODULE {

class ParentControlScript : public BasePanel {
 public:
  std::function<void(bool)> OnValidated;  // raised with true only, once closed
  engine::Ref<engine::ui::Text> title1;
  engine::Ref<engine::ui::Text> title2;
  std::vector<engine::Ref<engine::ui::Text>> displayText;
  std::vector<engine::Ref<engine::ui::Graphic>> numBtns;  // objects named "0" to "9"
  engine::Ref<engine::ui::Text> targetTexts;
  std::vector<int> targetNums{0, 0, 0};
  std::vector<int> displayNums{-1, -1, -1};  // -1: an empty slot
  int clickCount = 0;

  // Opens an existing gate again from tran.
  void Show(bool isChinese, engine::Transform* tran);

  static void Describe(engine::Fields<ParentControlScript>& f) {
    DescribeBase(f);
    f.Field("title1", &ParentControlScript::title1)
        .Field("title2", &ParentControlScript::title2)
        .Field("displayText", &ParentControlScript::displayText)
        .Field("numBtns", &ParentControlScript::numBtns)
        .Field("targetTexts", &ParentControlScript::targetTexts);
  }

 protected:
  engine::Routine StartUp() override;

 private:
  void OnDigit(engine::GameObject* button);
  void ShowSlots();
  void ClearSlots();
  bool answered_ = false;  // a correct answer is closing the gate
};

class ParentControlManager {
 public:
  // Layout "ParentControlL" or "ParentControlP" under renderCanvas (the
  // scene's first canvas when null), opened from tran.
  static ParentControlScript* Show(bool isLandscape, std::function<void(bool)> onValidated,
                                   engine::ui::Canvas* renderCanvas, engine::Transform* tran);
};

}  // namespace TAMSEL::MODULE
