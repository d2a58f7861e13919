/*
 * Works out how large children want to be and where they go, one axis at a time: 0 is horizontal,
 * 1 vertical. Measuring turns the children's sizes, or the grid's cells, into a group's totals;
 * placing then writes anchors, sizes and positions to the children. Row and column groups weigh
 * the totals against their real size while placing, so an axis must be measured first. A signature
 * stored after the vertical placing lets Update notice later changes.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

float Get(const LayoutElementSource* s, int kind, int axis) {
  switch (kind * 2 + axis) {
    case 0: return s->minWidth();
    case 1: return s->minHeight();
    case 2: return s->preferredWidth();
    case 3: return s->preferredHeight();
    case 4: return s->flexibleWidth();
    default: return s->flexibleHeight();
  }
}

// The value of the highest-priority source that sets it (kind 0 min, 1 preferred, 2 flexible).
float LayoutProperty(RectTransform* rect, int kind, int axis, float fallback) {
  if (!rect) return 0.f;
  float value = fallback;
  int priority = std::numeric_limits<int>::min();
  for (auto& c : rect->gameObject()->components()) {
    auto* s = dynamic_cast<LayoutElementSource*>(c.get());
    if (!s || !c->IsAlive() || !c->enabled()) continue;
    if (auto* e = dynamic_cast<LayoutElement*>(c.get()); e && e->ignoreLayout) continue;
    float v = Get(s, kind, axis);
    // Negative means not set; written this way round, the test also drops NaN.
    if (!(v >= 0.f)) continue;
    int p = s->layoutPriority();
    // An element at priority 1 with preferred width 200 beats a group at 0 asking for 350; if the
    // element leaves it at -1, the 350 stands. Between equal priorities the larger value wins.
    if (p > priority) {
      priority = p;
      value = v;
    } else if (p == priority && v > value) {
      value = v;
    }
  }
  return value;
}

}  // namespace

float LayoutUtility::GetMinSize(RectTransform* rect, int axis) { return LayoutProperty(rect, 0, axis, 0.f); }
float LayoutUtility::GetPreferredSize(RectTransform* rect, int axis) {
  // A preferred size below the minimum is raised to it: min 80 and preferred 50 give 80. Placing
  // interpolates from min to preferred and relies on that order.
  return std::max(GetMinSize(rect, axis), LayoutProperty(rect, 1, axis, 0.f));
}
float LayoutUtility::GetFlexibleSize(RectTransform* rect, int axis) { return LayoutProperty(rect, 2, axis, 0.f); }

void LayoutElement::OnEnable() {
  if (RectTransform* rt = RectOf(this)) LayoutRebuilder::MarkLayoutForRebuild(rt);
}
void LayoutElement::OnDisable() {
  if (RectTransform* rt = RectOf(this)) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

// ---------------------------------------------------------------- groups

RectTransform* LayoutGroup::rectTransform() const { return RectOf(this); }

void LayoutGroup::OnEnable() { SetDirty(); }
void LayoutGroup::OnDisable() { SetDirty(); }
void LayoutGroup::SetDirty() {
  if (RectTransform* rt = rectTransform()) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

// Measuring and placing both take their children from here, so they agree on which ones count and
// in what order.
std::vector<RectTransform*> LayoutGroup::Children() const {
  std::vector<RectTransform*> out;
  RectTransform* rt = rectTransform();
  if (!rt) return out;
  for (Transform* t : rt->children()) {
    auto* child = dynamic_cast<RectTransform*>(t);
    if (!child || !child->IsAlive() || !child->gameObject()->activeInHierarchy()) continue;
    if (auto* e = child->GetComponent<LayoutElement>(); e && e->enabled() && e->ignoreLayout) continue;
    out.push_back(child);
  }
  return out;
}

// Hashes this rectangle's revision and, per child, its address, active state and revision. Each
// step folds in the hash so far, so the order of the children counts too.
std::size_t LayoutGroup::ChildrenSignature() const {
  std::size_t h = 0;
  RectTransform* rt = rectTransform();
  if (!rt) return h;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(rt->revision());
  for (Transform* t : rt->children()) {
    mix(std::hash<const void*>()(t));
    mix(t->gameObject()->activeInHierarchy() ? 1 : 2);
    if (auto* child = dynamic_cast<RectTransform*>(t)) mix(child->revision());
  }
  return h;
}

void LayoutGroup::Update() {
  if (ChildrenSignature() != signature_) SetDirty();
}

// Relies on the enum running in rows of three: MiddleRight is 5, so 5 % 3 = 2 gives 1.0 across and
// 5 / 3 = 1 gives 0.5 down.
float LayoutGroup::AlignmentOnAxis(int axis) const {
  int a = static_cast<int>(childAlignment);
  return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

// With width 200, content 100, left padding 10 and right 30, the surplus is 60, so centered
// content starts at 10 + 30 = 40. Content that is too large makes the surplus negative, and unless
// aligned to the left or top it then starts before the padding.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  RectTransform* rt = rectTransform();
  float required = requiredSpaceWithoutPadding + (axis == 0 ? padding.horizontal() : padding.vertical());
  float available = rt ? rt->rect().size()[axis] : 0.f;
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const {
  if (!child) return;
  Vector2 amin = child->anchorMin(), amax = child->anchorMax();
  // Both anchors collapse to the left edge (0) or the top edge (1), because sizeDelta stands for
  // the full size only when the anchors coincide.
  amin[axis] = amax[axis] = axis == 0 ? 0.f : 1.f;
  child->set_anchorMin(amin);
  child->set_anchorMax(amax);
  Vector2 sd = child->sizeDelta();
  sd[axis] = size;
  child->set_sizeDelta(sd);
  SetChildAlongAxis(child, axis, pos);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) const {
  if (!child) return;
  Vector2 amin = child->anchorMin(), amax = child->anchorMax();
  if (amin[axis] != amax[axis] || amin[axis] != (axis == 0 ? 0.f : 1.f)) {
    amin[axis] = amax[axis] = axis == 0 ? 0.f : 1.f;
    child->set_anchorMin(amin);
    child->set_anchorMax(amax);
  }
  float size = child->sizeDelta()[axis];
  Vector2 ap = child->anchoredPosition();
  // pos runs right from the left edge or down from the top, while anchored y grows upward, hence
  // the minus signs. With pos 10, size 40 and pivot 0.5, x becomes 30 and y becomes -30.
  ap[axis] = axis == 0 ? pos + size * child->pivot()[axis] : -pos - size * (1.f - child->pivot()[axis]);
  child->set_anchoredPosition(ap);
}

void HorizontalOrVerticalLayoutGroup::ChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                 float& mn, float& pref, float& flex) {
  if (controlSize) {
    mn = LayoutUtility::GetMinSize(child, axis);
    pref = LayoutUtility::GetPreferredSize(child, axis);
    flex = LayoutUtility::GetFlexibleSize(child, axis);
  } else {
    // With min and preferred equal, a child of uncontrolled size keeps its full share when the
    // group is squeezed.
    mn = pref = child->sizeDelta()[axis];
    flex = 0;
  }
  if (forceExpand) flex = std::max(flex, 1.f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  // True when the axis crosses the group's direction, such as the width of a vertical group. There
  // the largest child decides; along the direction the sizes add up.
  bool alongOtherAxis = isVertical != (axis == 1);
  auto children = Children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    RectTransform* child = children[i];
    float mn, pref, flex;
    ChildSizes(child, axis, controlSize, forceExpand, mn, pref, flex);
    if (alongOtherAxis) {
      totalMin = std::max(mn + combinedPadding, totalMin);
      totalPreferred = std::max(pref + combinedPadding, totalPreferred);
      totalFlexible = std::max(flex, totalFlexible);
    } else {
      totalMin += mn + spacing;
      totalPreferred += pref + spacing;
      totalFlexible += flex;
    }
  }
  // The loop added one gap per child, which is one too many: three children of 50 with spacing 10
  // give 180, then 170.
  if (!alongOtherAxis && !children.empty()) {
    totalMin -= spacing;
    totalPreferred -= spacing;
  }
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = std::max(totalMin, totalPreferred);
  totalFlexible_[axis] = totalFlexible;
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  float size = rt->rect().size()[axis];
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float alignment = AlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical != (axis == 1);
  auto children = Children();
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  auto sizes = [&](RectTransform* child, float& mn, float& pref, float& flex) {
    ChildSizes(child, axis, controlSize, forceExpand, mn, pref, flex);
  };
  if (alongOtherAxis) {
    float inner = size - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    for (RectTransform* child : children) {
      float mn, pref, flex;
      sizes(child, mn, pref, flex);
      float required = std::clamp(inner, mn, flex > 0 ? size : pref);
      float start = GetStartOffset(axis, required);
      if (controlSize) {
        SetChildAlongAxis(child, axis, start, required);
      } else {
        // A force-expanded child of 40 in an inner width of 100 gets a cell of 100; centered, it
        // sits 30 in.
        float offsetInCell = (required - child->sizeDelta()[axis]) * alignment;
        SetChildAlongAxis(child, axis, start + offsetInCell);
      }
    }
  } else {
    float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
    float itemFlexibleMultiplier = 0;
    // Room beyond the preferred total goes to flexible children in proportion: size 300, preferred
    // 200 and a flexible total of 2 add 50 per unit. If nothing is flexible, the whole run is
    // aligned instead.
    float surplus = size - totalPreferred_[axis];
    if (surplus > 0) {
      if (totalFlexible_[axis] == 0) pos = GetStartOffset(axis, totalPreferred_[axis] - (axis == 0 ? padding.horizontal() : padding.vertical()));
      else if (totalFlexible_[axis] > 0) itemFlexibleMultiplier = surplus / totalFlexible_[axis];
    }
    // Between the two totals children shrink together: min 100, preferred 200 and size 150 give
    // 0.5, so a child of min 20 and preferred 60 gets 40. Below the min total the factor stays 0
    // and the children overflow. Equal totals are skipped to avoid dividing by zero.
    float minMaxLerp = 0;
    if (totalMin_[axis] != totalPreferred_[axis])
      minMaxLerp = Mathf::Clamp01((size - totalMin_[axis]) / (totalPreferred_[axis] - totalMin_[axis]));
    for (RectTransform* child : children) {
      float mn, pref, flex;
      sizes(child, mn, pref, flex);
      float childSize = mn + (pref - mn) * minMaxLerp + flex * itemFlexibleMultiplier;
      if (controlSize) {
        SetChildAlongAxis(child, axis, pos, childSize);
      } else {
        float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignment;
        SetChildAlongAxis(child, axis, pos + offsetInCell);
      }
      pos += childSize + spacing;
    }
  }
  // Taken last, so that Update does not mistake the group's own writes for outside changes.
  if (axis == 1) signature_ = ChildrenSignature();
}

// ---------------------------------------------------------------- grid

int GridLayoutGroup::Columns(int n) const {
  if (constraint == Constraint::FixedColumnCount) return std::max(1, constraintCount);
  if (constraint == Constraint::FixedRowCount) {
    int rows = std::max(1, constraintCount);
    // Rounds up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
    return std::max(1, (n + rows - 1) / rows);
  }
  RectTransform* rt = rectTransform();
  float width = rt ? rt->rect().width : 0.f;
  // The last column has no gap after it, so one spacing is added back: width 320, cells of 100 and
  // spacing 10 give 330 / 110 = 3 columns. The 0.001 keeps rounding error from dropping a column
  // that fits exactly.
  float room = width - padding.horizontal() + spacing.x + 0.001f;
  return std::max(1, static_cast<int>(std::floor(room / (cellSize.x + spacing.x))));
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  int n = static_cast<int>(Children().size());
  // The flexible grid avoids Columns here, since that reads a width this pass has yet to settle.
  // It reports one column as minimum and a near-square block as preferred: 7 children prefer
  // ceil(2.65) = 3 columns.
  int cols = constraint == Constraint::FixedColumnCount ? std::max(1, constraintCount)
                                                        : (constraint == Constraint::FixedRowCount ? Columns(n) : 1);
  totalMin_[0] = padding.horizontal() + (cellSize.x + spacing.x) * cols - spacing.x;
  int prefCols = constraint == Constraint::Flexible ? std::max(1, static_cast<int>(std::ceil(std::sqrt(n)))) : cols;
  totalPreferred_[0] = padding.horizontal() + (cellSize.x + spacing.x) * prefCols - spacing.x;
  totalFlexible_[0] = 0;
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  int n = static_cast<int>(Children().size());
  // The horizontal pass has already run in a rebuild, so a flexible column count uses the new
  // width.
  int cols = Columns(n);
  int rows = (n + cols - 1) / cols;
  float h = padding.vertical() + (cellSize.y + spacing.y) * rows - spacing.y;
  totalMin_[1] = totalPreferred_[1] = std::max(0.f, h);
  totalFlexible_[1] = 0;
}

void GridLayoutGroup::SetCells(int axis) {
  auto children = Children();
  int n = static_cast<int>(children.size());
  int cols = Columns(n);
  int rows = n > 0 ? (n + cols - 1) / cols : 0;
  // Only occupied columns are aligned: 2 children with room for 5 are centered as a block of 2.
  int usedCols = std::min(cols, n);
  float required[2] = {usedCols * (cellSize.x + spacing.x) - spacing.x, rows * (cellSize.y + spacing.y) - spacing.y};
  float start = GetStartOffset(axis, required[axis]);
  for (int i = 0; i < n; ++i) {
    // Cells fill row by row: with 3 columns, child 4 (counting from 0) lands in column 1, row 1.
    int index = axis == 0 ? i % cols : i / cols;
    float cell = axis == 0 ? cellSize.x : cellSize.y;
    float gap = axis == 0 ? spacing.x : spacing.y;
    SetChildAlongAxis(children[static_cast<std::size_t>(i)], axis, start + (cell + gap) * index, cell);
  }
  if (axis == 1) signature_ = ChildrenSignature();
}

// ---------------------------------------------------------------- fitter

void ContentSizeFitter::OnEnable() {
  if (RectTransform* rt = RectOf(this)) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

// Reads the sizes reported by components on this same object, so it can fit the rectangle to a
// group's measured totals.
void ContentSizeFitter::Fit(int axis) {
  RectTransform* rt = RectOf(this);
  FitMode mode = axis == 0 ? horizontalFit : verticalFit;
  if (!rt || mode == FitMode::Unconstrained) return;
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis) : LayoutUtility::GetPreferredSize(rt, axis);
  rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

}  // namespace engine::ui
