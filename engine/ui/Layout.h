#pragma once
// Layout: controllers (layout groups, fitters) that size and place
// rectangles, rebuilt when marked dirty, children before parents' groups
// re-read them. Canvas::ForceUpdateCanvases runs the pending rebuilds; the
// event system and canvas drawing call it first.
#include <vector>

#include "engine/core/Object.h"

namespace engine::ui {

class RectTransform;

// A component that sets rectangles of its own object or its children.
class LayoutController {
 public:
  virtual ~LayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
  // Controllers that size their own object (fitters) run before the ones that place children.
  virtual bool controlsSelf() const { return false; }
};

// A component that tells layout its preferred sizes.
class LayoutElementSource {
 public:
  virtual ~LayoutElementSource() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const { return -1.f; }
  virtual float preferredWidth() const { return -1.f; }
  virtual float flexibleWidth() const { return -1.f; }
  virtual float minHeight() const { return -1.f; }
  virtual float preferredHeight() const { return -1.f; }
  virtual float flexibleHeight() const { return -1.f; }
  virtual int layoutPriority() const { return 0; }
};

class LayoutRebuilder {
 public:
  // Marks the rectangle's layout (and the layout groups above it that
  // depend on it) for rebuilding.
  static void MarkLayoutForRebuild(RectTransform* rect);
  // Rebuilds this rectangle's layout now.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
  static void RebuildPending();
};

}  // namespace engine::ui
