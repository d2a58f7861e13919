// A looped list keeps a few cells and hands them new data indices as the
// content scrolls; each cell's ScrollIndexCallback renames it and tells the
// script which index it now shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Image.h"
#include "engine/ui/LoopScrollRect.h"
#include "scroll_support.h"
#include "toolkit/scroll/ScrollIndexCallback.h"
#include "toolkit/scroll/lua/ScrollBindings.h"

namespace scroll_test {

// A row of 100 x 50 that tells its index.
const char* kCell = R"({"objects": [{"name": "Row",
  "components": [{"type": "RectTransform", "sizeDelta": [100, 50]}, {"type": "ScrollIndexCallback"}]}]})";

class LoopedListTest : public ScrollTest {
 protected:
  void SetUp() override {
    ScrollTest::SetUp();
    RegisterToolkitScrollViewTypes();
    WriteResource("Lists/Row.prefab", kCell);
  }

  // A vertical list of 200 x 120 at the screen's lower left: four cells fit (two and a bit, plus one).
  LoopScrollRect* MakeList(int count) {
    auto* go = GameObject::Create("List", GameObject::Find("Canvas"));
    go->AddComponent<Image>();
    Place(go, {0, 0}, {0, 0}, {200, 120}, {0, 0});
    auto* list = go->AddComponent<LoopScrollRect>();
    list->horizontal = false;
    list->inertia = false;
    list->movementType = MovementType::Unrestricted;
    list->content = GameObject::Create("Content", go)->AddComponent<RectTransform>();
    list->prefabSource = Resources::Load<ObjectTemplate>("Lists/Row");
    list->totalCount = count;
    return list;
  }

  static std::set<std::string> Names(LoopScrollRect* list) {
    std::set<std::string> names;
    for (GameObject* cell : list->cells()) names.insert(cell->name());
    return names;
  }

  void Listen(LoopScrollRect* list) {
    for (GameObject* cell : list->cells())
      cell->GetComponent<ScrollIndexCallback>()->scrollCellIndex = [this](int idx, GameObject* go) {
        heard.emplace_back(idx, go);
      };
  }

  std::vector<std::pair<int, GameObject*>> heard;
};

TEST_F(LoopedListTest, ScrollingHandsTheCellThatLeftTheNextIndex) {
  LoopScrollRect* list = MakeList(10);
  list->RefillCells(0);
  ASSERT_EQ(list->cells().size(), 4u);
  EXPECT_EQ(Names(list), (std::set<std::string>{"Cell 0", "Cell 1", "Cell 2", "Cell 3"}));
  EXPECT_EQ(list->content->sizeDelta(), Vector2(100, 500));
  Listen(list);
  GameObject* top = list->content->GetChild(0)->gameObject();
  EXPECT_EQ(top->name(), "Cell 0");
  ASSERT_TRUE(top);

  // Up by 70 past the drag threshold: the first row left the view.
  Drag({100, 20}, {100, 100}, 8);
  EXPECT_EQ(list->firstIndex(), 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_pair(4, top));
  EXPECT_EQ(top->name(), "Cell 4");
  EXPECT_FLOAT_EQ(RectOf(top)->anchoredPosition().y, -200.f);
  EXPECT_EQ(Names(list), (std::set<std::string>{"Cell 1", "Cell 2", "Cell 3", "Cell 4"}));

  // Far past the end: the last four rows show and no index goes past the data.
  Drag({100, 20}, {100, 390}, 4);
  EXPECT_EQ(list->firstIndex(), 6);
  EXPECT_EQ(Names(list), (std::set<std::string>{"Cell 6", "Cell 7", "Cell 8", "Cell 9"}));
  for (const auto& h : heard) EXPECT_LT(h.first, 10);
  // Back to the top.
  heard.clear();
  for (int i = 0; i < 4; ++i) Drag({100, 115}, {100, 0}, 4);
  EXPECT_EQ(list->firstIndex(), 0);
  EXPECT_EQ(Names(list), (std::set<std::string>{"Cell 0", "Cell 1", "Cell 2", "Cell 3"}));
  // Each cell was last told the index its name shows.
  ASSERT_GE(heard.size(), 4u);
  for (GameObject* cell : list->cells()) {
    auto last = std::find_if(heard.rbegin(), heard.rend(), [cell](const auto& h) { return h.second == cell; });
    ASSERT_NE(last, heard.rend());
    EXPECT_EQ(cell->name(), "Cell " + std::to_string(last->first));
  }
}

TEST_F(LoopedListTest, ARefillStartsWhereAskedAndShortListsKeepFewCells) {
  LoopScrollRect* list = MakeList(3);
  list->RefillCells(0);
  EXPECT_EQ(list->cells().size(), 3u);
  EXPECT_EQ(list->content->sizeDelta(), Vector2(100, 150));
  list->totalCount = 20;
  list->RefillCells(12);
  EXPECT_EQ(list->firstIndex(), 12);
  EXPECT_FLOAT_EQ(list->content->anchoredPosition().y, 600.f);
  EXPECT_EQ(Names(list), (std::set<std::string>{"Cell 12", "Cell 13", "Cell 14", "Cell 15"}));
  EXPECT_EQ(list->content->childCount(), 4);
  // Without a template nothing is built, and the old cells are gone.
  list->prefabSource.reset();
  list->RefillCells(0);
  EXPECT_TRUE(list->cells().empty());
  EXPECT_EQ(list->content->childCount(), 0);
}

class LoopedListLuaTest : public LoopedListTest {
 protected:
  void SetUp() override {
    LoopedListTest::SetUp();
    engine::lua::RegisterEngineBindings();
    RegisterToolkitScrollViewBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    lua.reset();
    LoopedListTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(LoopedListLuaTest, AScriptHearsTheIndexOfEachRecycledCell) {
  MakeList(0);
  auto r = lua->DoString(R"lua(
    List = host.engine.GameObject.Find("List"):GetComponent("engine.UI.LoopScrollRect")
    List.totalCount = 8
    List:RefillCells(2)
    Shown = {}
    for i = 0, List.content.childCount - 1 do
      local cell = List.content:GetChild(i):GetComponent("ScrollIndexCallback")
      cell.scrollCellIndex = function(idx, go) Shown[#Shown + 1] = idx .. "=" .. go.name end
    end
    Listening = List.content:GetChild(0):GetComponent("ScrollIndexCallback").scrollCellIndex
    List.content:GetChild(0):GetComponent("ScrollIndexCallback"):ScrollCellIndex(7)
    First, Heard = List.firstIndex, Shown[1]
  )lua", "list");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(lua->Get<bool>("Listening").value());
  EXPECT_EQ(lua->Get<int>("First").value(), 2);
  EXPECT_EQ(lua->Get<std::string>("Heard").value(), "7=Cell 7");
}

}  // namespace scroll_test
