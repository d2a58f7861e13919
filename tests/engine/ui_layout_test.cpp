// Layout: vertical and horizontal groups (padding, spacing, alignment,
// flexible sharing), the grid, the content size fitter and relayout when a
// child comes or goes.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace ui_layout_test {

using namespace engine;
using namespace engine::ui;

// Small trees of rectangles are built under a 200 x 300 root, laid out, and their resulting sizes
// and offsets compared with sums worked out by hand. Child supplies the preferred sizes that the
// groups read, and TopLeft turns world corners into the offsets being checked. No Canvas is
// created: ForceUpdateCanvases is called for the pending layout it carries out, and must come
// before any measurement.
class UiLayoutTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    root = GameObject::Create("Root")->AddComponent<RectTransform>();
    root->set_sizeDelta({200, 300});
  }
  // The preferred size goes through a LayoutElement, not the rectangle itself, so the group
  // decides the final size and may exceed it.
  RectTransform* Child(RectTransform* parent, const char* name, float prefW, float prefH) {
    auto* rt = GameObject::Create(name, parent->gameObject())->AddComponent<RectTransform>();
    auto* e = rt->gameObject()->AddComponent<LayoutElement>();
    e->preferredWidth_ = prefW;
    e->preferredHeight_ = prefH;
    return rt;
  }
  // Top-left corner relative to the parent's top-left, y growing downwards.
  static Vector2 TopLeft(RectTransform* rt) {
    // Corner 1 is the top-left one. World y grows upwards, hence the child's y is subtracted from
    // the parent's. The parent must be a RectTransform, and offsets equal layout units because
    // nothing here is scaled.
    auto* parent = dynamic_cast<RectTransform*>(rt->parent());
    auto c = rt->worldCorners();
    auto p = parent->worldCorners();
    return {c[1].x - p[1].x, p[1].y - c[1].y};
  }
  RectTransform* root = nullptr;
};

TEST_F(UiLayoutTest, VerticalGroupStacksChildrenAndTheFitterSizesIt) {
  auto* list = GameObject::Create("List", root->gameObject())->AddComponent<RectTransform>();
  auto* group = list->gameObject()->AddComponent<VerticalLayoutGroup>();
  group->padding = {10, 10, 10, 10};
  group->spacing = 5;
  group->childForceExpandHeight = false;
  list->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  RectTransform* a = Child(list, "A", 50, 20);
  RectTransform* b = Child(list, "B", 50, 20);
  RectTransform* c = Child(list, "C", 50, 20);
  Canvas::ForceUpdateCanvases();
  // Three heights of 20, two gaps of 5 and 20 of padding make 90. Each child starts 25 below the
  // last: 10, 35, 60.
  EXPECT_FLOAT_EQ(list->rect().height, 90.f);
  EXPECT_FLOAT_EQ(TopLeft(a).y, 10.f);
  EXPECT_FLOAT_EQ(TopLeft(b).y, 35.f);
  EXPECT_FLOAT_EQ(TopLeft(c).y, 60.f);
  EXPECT_FLOAT_EQ(a->rect().width, 80.f);  // 100 wide minus padding, expanded across
  // A child leaving is noticed on the next frame.
  b->gameObject()->SetActive(false);
  Step();
  Canvas::ForceUpdateCanvases();
  // Two children leave 40 + 5 + 20 = 65, and C moves up into B's old place at 35.
  EXPECT_FLOAT_EQ(list->rect().height, 65.f);
  EXPECT_FLOAT_EQ(TopLeft(c).y, 35.f);
}

TEST_F(UiLayoutTest, HorizontalGroupSharesSpareRoomAndAlignsWithout) {
  auto* row = GameObject::Create("Row", root->gameObject())->AddComponent<RectTransform>();
  row->set_sizeDelta({200, 40});
  auto* group = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
  RectTransform* a = Child(row, "A", 50, 10);
  RectTransform* b = Child(row, "B", 50, 10);
  Canvas::ForceUpdateCanvases();
  // The preferred widths use 100 of 200; force expand, on by default, splits the other 100 evenly,
  // 50 to each.
  EXPECT_FLOAT_EQ(a->rect().width, 100.f);
  EXPECT_FLOAT_EQ(TopLeft(b).x, 100.f);
  group->childForceExpandWidth = false;
  group->childAlignment = TextAnchor::UpperCenter;
  // The two settings are plain fields, so the row is rebuilt explicitly. Without expansion the
  // children keep 50 each and the spare 100 is halved around them, which starts A at 50.
  LayoutRebuilder::ForceRebuildLayoutImmediate(row);
  EXPECT_FLOAT_EQ(a->rect().width, 50.f);
  EXPECT_FLOAT_EQ(TopLeft(a).x, 50.f);
  EXPECT_FLOAT_EQ(TopLeft(b).x, 100.f);
}

TEST_F(UiLayoutTest, GridPlacesCellsRowByRow) {
  auto* grid = GameObject::Create("Grid", root->gameObject())->AddComponent<RectTransform>();
  grid->set_sizeDelta({200, 200});
  auto* g = grid->gameObject()->AddComponent<GridLayoutGroup>();
  g->cellSize = {30, 30};
  g->spacing = {10, 5};
  g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  g->constraintCount = 3;
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(GameObject::Create("Cell", grid->gameObject())->AddComponent<RectTransform>());
  Canvas::ForceUpdateCanvases();
  // Columns are 30 + 10 apart, so the third starts at 80. The fourth cell wraps to x 0, one row of
  // 30 + 5 down.
  EXPECT_FLOAT_EQ(TopLeft(cells[2]).x, 80.f);
  EXPECT_FLOAT_EQ(TopLeft(cells[3]).x, 0.f);
  EXPECT_FLOAT_EQ(TopLeft(cells[3]).y, 35.f);
  EXPECT_FLOAT_EQ(cells[4]->rect().width, 30.f);
  // Five cells in three columns need two rows: 2 * 30 + 5.
  EXPECT_FLOAT_EQ(g->preferredHeight(), 65.f);
}

}  // namespace ui_layout_test
