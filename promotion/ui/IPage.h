#pragma once
// Something that shows one of its pages by index: the paged banner row, which
// its dots turn.

namespace MoreGame::UI {

class IPage {
 public:
  virtual ~IPage() = default;
  virtual void ShowPage(int index) = 0;
};

}  // namespace MoreGame::UI
