/*
 * Declares the components that take part in automatic layout and the queries that read their
 * sizes. Groups work on both sides: they report totals for their content and then place their
 * children, so in nested groups sizes travel upward and room travels downward. A LayoutElement
 * only reports sizes, and a ContentSizeFitter only sets them. Horizontal and vertical calls share
 * helpers that take an axis index, 0 for width and 1 for height.
 */
#pragma once
// Layout components: LayoutElement (sizes a child asks for), horizontal and
// vertical layout groups (children in a row or column: padding, spacing,
// alignment, sizes controlled or kept, spare room shared by flexible
// sizes), the grid layout group (fixed cells, row by row) and the content
// size fitter (an object sized to its own preferred or minimum size).
// Sizes of -1 mean "not set".
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/ui/Layout.h"

namespace engine::ui {

class RectTransform;

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  static void Describe(Fields<RectOffset>& f) {
    f.Field("left", &RectOffset::left).Field("right", &RectOffset::right).Field("top", &RectOffset::top).Field("bottom", &RectOffset::bottom);
  }
};

// Positions in a 3 x 3 box, reading order from the upper left.
enum class TextAnchor { UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class LayoutElement : public Component, public LayoutElementSource {
 public:
  // Has two effects while the component is enabled: a parent group leaves the child out, and the
  // sizes given here are skipped when the object is measured.
  bool ignoreLayout = false;
  float minWidth_ = -1, minHeight_ = -1, preferredWidth_ = -1, preferredHeight_ = -1, flexibleWidth_ = -1,
        flexibleHeight_ = -1;
  // One above the groups' 0, so an element on the same object as a group overrides its totals,
  // value by value.
  int layoutPriority_ = 1;
  float minWidth() const override { return minWidth_; }
  float minHeight() const override { return minHeight_; }
  float preferredWidth() const override { return preferredWidth_; }
  float preferredHeight() const override { return preferredHeight_; }
  float flexibleWidth() const override { return flexibleWidth_; }
  float flexibleHeight() const override { return flexibleHeight_; }
  int layoutPriority() const override { return layoutPriority_; }
  void OnEnable() override;
  void OnDisable() override;
  static void Describe(Fields<LayoutElement>& f) {
    f.Field("ignoreLayout", &LayoutElement::ignoreLayout)
        .Field("minWidth", &LayoutElement::minWidth_)
        .Field("minHeight", &LayoutElement::minHeight_)
        .Field("preferredWidth", &LayoutElement::preferredWidth_)
        .Field("preferredHeight", &LayoutElement::preferredHeight_)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth_)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight_)
        .Field("layoutPriority", &LayoutElement::layoutPriority_);
  }
};

// Sizes of an object as layout sees them: the highest-priority source that
// sets each one (min 0, preferred at least min, flexible 0 by default).
class LayoutUtility {
 public:
  // A null rectangle gives 0 in all three queries.
  static float GetMinSize(RectTransform* rect, int axis);
  static float GetPreferredSize(RectTransform* rect, int axis);
  static float GetFlexibleSize(RectTransform* rect, int axis);
  static float GetMinWidth(RectTransform* r) { return GetMinSize(r, 0); }
  static float GetPreferredWidth(RectTransform* r) { return GetPreferredSize(r, 0); }
  static float GetMinHeight(RectTransform* r) { return GetMinSize(r, 1); }
  static float GetPreferredHeight(RectTransform* r) { return GetPreferredSize(r, 1); }
};

// Holds the measured totals and the placing helpers. A derived class must write all three totals
// of an axis when measuring, or the layout above it reads stale ones.
class LayoutGroup : public Component, public LayoutController, public LayoutElementSource {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Before the first measuring these report 0, not -1, so a group counts as a source that sets its
  // sizes.
  float minWidth() const override { return totalMin_[0]; }
  float preferredWidth() const override { return totalPreferred_[0]; }
  float flexibleWidth() const override { return totalFlexible_[0]; }
  float minHeight() const override { return totalMin_[1]; }
  float preferredHeight() const override { return totalPreferred_[1]; }
  float flexibleHeight() const override { return totalFlexible_[1]; }
  int layoutPriority() const override { return 0; }

  void OnEnable() override;
  void OnDisable() override;
  // Lays out again when children came, went, or changed their rectangles.
  void Update() override;
  // Only queues the rectangle; nothing moves until the pending rebuilds run. Writing the plain
  // fields marks nothing by itself, so code that changes them needs this call to have the group
  // laid out again.
  void SetDirty();

 protected:
  std::size_t ChildrenSignature() const;
  // State of the children after the last vertical placing; Update marks the group when the current
  // state differs.
  std::size_t signature_ = 0;
  RectTransform* rectTransform() const;
  std::vector<RectTransform*> Children() const;
  // Adds the group's padding itself, so callers pass the bare content size.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float AlignmentOnAxis(int axis) const;
  // Places a child on one axis with its corner anchored to the upper left.
  void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const;
  void SetChildAlongAxis(RectTransform* child, int axis, float pos) const;

  // Index 0 is horizontal, 1 vertical. Padding is included in the min and preferred totals.
  float totalMin_[2] = {0, 0}, totalPreferred_[2] = {0, 0}, totalFlexible_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  // Applies along the group's direction only; across it there are no gaps to count.
  float spacing = 0.f;
  // Raises each child's flexible size to at least 1, so all of them share spare room. If the
  // child's size is not controlled, its cell grows and the child is aligned inside it.
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  // When on, sizes come from LayoutUtility and are written to the child; when off, the child's
  // sizeDelta is taken as its size and the child is only moved.
  bool childControlWidth = true;
  bool childControlHeight = true;
  // Affects placing only; the totals are the same in either order.
  bool reverseArrangement = false;

  template <typename T>
  static void DescribeGroup(Fields<T>& f) {
    f.Field("padding", &LayoutGroup::padding)
        .Field("childAlignment", &LayoutGroup::childAlignment)
        .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
        .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)
        .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight)
        .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
        .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight)
        .Field("reverseArrangement", &HorizontalOrVerticalLayoutGroup::reverseArrangement);
  }

 protected:
  // A child's min, preferred and flexible size on the axis, as this group counts them.
  static void ChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& mn, float& pref,
                         float& flex);
  // isVertical is the group's direction, axis the one being handled. A vertical group handling
  // axis 0 takes its widest child; handling axis 1 it sums the heights.
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, false); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
  static void Describe(Fields<HorizontalLayoutGroup>& f) { DescribeGroup(f); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, true); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
  static void Describe(Fields<VerticalLayoutGroup>& f) { DescribeGroup(f); }
};

class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
  // Written to each placed child as it is; the children's own min and preferred sizes are not
  // consulted.
  Vector2 cellSize = Vector2(100.f, 100.f);
  Vector2 spacing = Vector2::zero;
  Constraint constraint = Constraint::Flexible;
  // Counts columns or rows according to constraint; values below 1 are taken as 1, and the
  // flexible grid ignores it.
  int constraintCount = 2;

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCells(0); }
  void SetLayoutVertical() override { SetCells(1); }
  static void Describe(Fields<GridLayoutGroup>& f) {
    f.Field("padding", &LayoutGroup::padding)
        .Field("childAlignment", &LayoutGroup::childAlignment)
        .Field("cellSize", &GridLayoutGroup::cellSize)
        .Field("spacing", &GridLayoutGroup::spacing)
        .Field("constraint", &GridLayoutGroup::constraint)
        .Field("constraintCount", &GridLayoutGroup::constraintCount);
  }

 private:
  // The result is at least 1, so callers can divide by it.
  int Columns(int childCount) const;
  void SetCells(int axis);
};

class ContentSizeFitter : public Component, public LayoutController {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  // Each axis is fitted on its own; the default leaves the rectangle's size alone.
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }
  // Puts the fitter ahead of a group on the same object, so the group places its children in the
  // already fitted rectangle.
  bool controlsSelf() const override { return true; }
  void OnEnable() override;
  static void Describe(Fields<ContentSizeFitter>& f) {
    f.Field("horizontalFit", &ContentSizeFitter::horizontalFit).Field("verticalFit", &ContentSizeFitter::verticalFit);
  }

 private:
  void Fit(int axis);
};

}  // namespace engine::ui
