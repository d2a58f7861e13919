#pragma once
// Something that shows one of its pages by index: the toolkit's paged view,
// which its dots turn.
class IPage {
 public:
  virtual ~IPage() = default;
  virtual void ShowPage(int index) = 0;
};
