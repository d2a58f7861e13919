// The curve settings asset: its default straight line, conversions both
// ways, a curve read from a resource file, and the same from Lua.
#include <gtest/gtest.h>

#include "core/AnimationCurveAsset.h"
#include "core/CoreTypes.h"
#include "core/lua/CoreBindings.h"
#include "core/lua/ConsoleBindings.h"
#include "engine/assets/Resources.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"

namespace {

using TAMSEL::MODULE::AnimationCurveAsset;

// The fixture adds type registration to the world set-up, so a resource file can name
// AnimationCurveAsset in its "type" field and be loaded as one.
class AnimationCurveAssetTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterCoreTypes();
  }
};

TEST_F(AnimationCurveAssetTest, ConvertsBothWaysAndReadsItsCurveFromAFile) {
  AnimationCurveAsset fresh;
  struct Row {
    float t, v;
  } line[] = {{0.f, 0.f}, {0.25f, 0.25f}, {1.f, 1.f}, {2.f, 1.f}};
  // The row at t = 2 lies past the last key and expects 1, so the default line holds its end value
  // instead of climbing on. ToCurve(nullptr) has to give the same line, which lets a caller pass
  // an unset asset without a check of its own.
  for (const Row& r : line) {
    EXPECT_NEAR(fresh.curve.Evaluate(r.t), r.v, 1e-5f) << r.t;
    EXPECT_NEAR(AnimationCurveAsset::ToCurve(nullptr).Evaluate(r.t), r.v, 1e-5f) << "absent asset at " << r.t;
  }
  // A step curve survives the trip through an asset.
  engine::AnimationCurve step({{0.f, 0.f, 0.f, 0.f}, {0.5f, 1.f, 0.f, 0.f}});
  auto held = AnimationCurveAsset::FromCurve(step);
  ASSERT_TRUE(held);
  EXPECT_EQ(AnimationCurveAsset::ToCurve(held.get()).length(), 2);
  // Time 0.75 is past the last key at 0.5, so the curve holds that key's value of 1.
  EXPECT_FLOAT_EQ(AnimationCurveAsset::ToCurve(held.get()).Evaluate(0.75f), 1.f);
  held->curve.keys[1].value = 3.f;  // the asset keeps its own copy
  EXPECT_FLOAT_EQ(step.Evaluate(0.75f), 1.f);

  WriteResource("Curves/Bounce.asset", R"({"type": "AnimationCurveAsset", "curve": {"keys": [
      {"time": 0, "value": 0, "inTangent": 0, "outTangent": 0},
      {"time": 1, "value": 2, "inTangent": 0, "outTangent": 0}]}})");
  auto loaded = engine::Resources::Load<AnimationCurveAsset>("Curves/Bounce");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->ToString(), "Bounce");
  // With both tangents at 0 the cubic between the keys is 2 * (3t^2 - 2t^3). At t = 0.5 that is 2
  // * (0.75 - 0.25) = 1.
  EXPECT_FLOAT_EQ(loaded->curve.Evaluate(0.5f), 1.f);  // flat tangents: the middle of a smooth step
  EXPECT_FLOAT_EQ(loaded->curve.Evaluate(1.f), 2.f);
}

TEST_F(AnimationCurveAssetTest, ScriptsConvertCurves) {
  RegisterCoreBindings();
  RegisterConsoleBindings();
  engine::lua::State lua;
  WriteResource("Curves/Half.asset", R"({"type": "AnimationCurveAsset", "curve": {"keys": [
      {"time": 0, "value": 0, "inTangent": 0.5, "outTangent": 0.5},
      {"time": 1, "value": 0.5, "inTangent": 0.5, "outTangent": 0.5}]}})");
  // The script leaves its results in globals, which the C++ side reads back by name. The line from
  // (0, 0) to (1, 4) gives 2 at 0.5, and the Half file gives its last key's value, 0.5, at time 1.
  auto r = lua.DoString(R"(
    local A = host.TAMSEL.MODULE.AnimationCurveAsset
    straight = A.ToCurve(nil):Evaluate(0.5)
    local asset = A.FromCurve(host.AnimationCurve.Linear(0, 0, 1, 4))
    made = A.ToCurve(asset):Evaluate(0.5)
    local half = host.engine.Resources.Load("Curves/Half", "AnimationCurveAsset")
    loaded = A.ToCurve(half):Evaluate(1)
    name = half:ToString()
  )", "curves");
  // A script error stops the test here, before it reads globals that were never set.
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_FLOAT_EQ(lua.Get<float>("straight").value(), 0.5f);
  EXPECT_FLOAT_EQ(lua.Get<float>("made").value(), 2.f);
  EXPECT_FLOAT_EQ(lua.Get<float>("loaded").value(), 0.5f);
  EXPECT_EQ(lua.Get<std::string>("name").value(), "Half");
}

}  // namespace
