// Scripts change the catalogue and the local game state in place: the
// catalogue's game table with its dictionary operations, games added to the
// local state (kept in file order through a save and a reload), a game's icon
// record and its advertisement pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/LocalGameStateInfo.h"
#include "content/SummaryModel.h"
#include "content/lua/ContentBindings.h"
#include "engine/core/World.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"

namespace {

// Gives every test a SummaryModel of its own, with paint at version 3 and zoo at version 1, and a
// Lua state that sees the engine and content bindings. Script and C++ reach the same singletons,
// so a test changes a record on one side and checks it on the other.
class CatalogueLua : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::lua::RegisterEngineBindings();
    RegisterContentBindings();
    SummaryModel::Instance = std::make_shared<SummaryModel>();
    SummaryModel::Instance->gameconfig["paint"].version = 3;
    SummaryModel::Instance->gameconfig["zoo"].version = 1;
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    // The Lua state goes first, while the model and the world that its values may refer to still
    // exist.
    lua.reset();
    SummaryModel::Instance.reset();
    WorldTest::TearDown();
  }
  void Run(const std::string& code) {
    // The ASSERT leaves only this helper: a failing script marks the test as failed, but the
    // caller still goes on to its C++ checks.
    auto r = lua->DoString(code, "test.lua");
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(CatalogueLua, TheGameTableIsTheCataloguesOwnWithDictionaryOperations) {
  Run(R"(
    local config = host.SummaryModel.Instance.gameconfig
    config.paint.version = 7
    config.paint.icon.version = 2
    config.paint.adPic:Add({filename = "a.png", version = 1})
    assert(config:ContainsKey("zoo") and not config:ContainsKey("ark"))
    assert(config.Count == 2)
    local found, zoo = config:TryGetValue("zoo")
    assert(found and zoo.version == 1)
    config:Add("ark", {version = 4, showName = "Ark"})
    assert(config:Remove("zoo"))
    local names = {}
    for name, info in pairs(config) do names[#names + 1] = name .. ":" .. info.version end
    listed = table.concat(names, ",")
  )");
  const auto& config = SummaryModel::Instance->gameconfig;
  EXPECT_EQ(config.at("paint").version, 7);
  EXPECT_EQ(config.at("paint").icon.version, 2);
  ASSERT_EQ(config.at("paint").adPic.size(), 1u);
  EXPECT_EQ(config.at("paint").adPic[0].filename, "a.png");
  EXPECT_EQ(config.at("ark").showName, "Ark");
  EXPECT_FALSE(config.count("zoo"));
  // ark comes first although the script added it last, so pairs does not walk this table in the
  // order of insertion.
  EXPECT_EQ(lua->Get<std::string>("listed").value(), "ark:4,paint:7");
}

TEST_F(CatalogueLua, GamesAddedByAScriptStayInFileOrderThroughASave) {
  auto state = LocalGameStateInfo::Instance();
  // zebra goes in before apple so that the order of insertion differs from name order; a list
  // sorted by name would read apple,mango,zebra.
  for (const char* name : {"zebra", "apple"}) {
    auto g = std::make_shared<GameStateInfo>();
    g->gameName = name;
    g->adPic = {{"image", "p1.png", 1, "top"}, {"image", "p2.png", 1, ""}};
    state->mLocalGameStateInfo[name] = g;
  }
  Run(R"(
    local states = host.LocalGameStateInfo.Instance
    local all = states.mLocalGameStateInfo
    local g = host.GameStateInfo.new()
    g.gameName = "mango"
    all.mango = g
    states.mLocalGameStateInfo = all          -- the whole map back: the order stays
    local apple = all.apple
    apple.iconInfo.version = 5
    apple.iconInfo.filename = "icon.png"
    apple.adPic[2].version = 9
    apple.adPic[1].subtype = "side"
    assert(states:Save())
    order = table.concat(states:GetGameList(), ",")
  )");
  EXPECT_EQ(lua->Get<std::string>("order").value(), "zebra,apple,mango");

  lua.reset();
  engine::World::Reset();  // a new run reads the file
  auto again = LocalGameStateInfo::Instance();
  EXPECT_EQ(again->GetGameList(), (std::vector<std::string>{"zebra", "apple", "mango"}));
  auto apple = again->GetGameStateInfo("apple");
  ASSERT_TRUE(apple);
  EXPECT_EQ(apple->iconInfo.version, 5);
  EXPECT_EQ(apple->iconInfo.filename, "icon.png");
  // Lua counts from 1 and C++ from 0: the script's adPic[2].version = 9 is adPic[1] here, and its
  // adPic[1].subtype is adPic[0].
  EXPECT_EQ(apple->adPic[1].version, 9);
  EXPECT_EQ(apple->adPic[0].subtype, "side");
}

}  // namespace
