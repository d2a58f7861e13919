// The host's JSON type: member order as written, O(1) member lookup, and the
// nesting limit every reader of outside text goes through.
#include "engine/assets/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

std::string Nested(int depth, char open, char close, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(depth), open) + inner + std::string(static_cast<std::size_t>(depth), close);
}

TEST(JsonTest, MembersKeepTheirOrderThroughParseEditAndDump) {
  // The bytes files rely on: order as written, a repeated key taking the later
  // value in the first place, erase and insert keeping the others in place.
  auto j = ParseJson(R"({"zeta":1,"alpha":{"b":2,"a":1},"mid":[3,2,1],"zeta":4})");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->dump(), R"({"zeta":4,"alpha":{"b":2,"a":1},"mid":[3,2,1]})");
  (*j)["new"] = "x";
  j->erase("alpha");
  (*j)["zeta"] = 5;
  EXPECT_EQ(j->dump(), R"({"zeta":5,"mid":[3,2,1],"new":"x"})");
  Json copy = *j;
  copy["mid"].push_back(0);
  EXPECT_NE(copy, *j);
  copy = *j;
  EXPECT_EQ(copy, *j);
  EXPECT_TRUE(copy.contains("new"));
  EXPECT_EQ(copy.at("new"), "x");
  EXPECT_EQ(copy.find("none"), copy.end());
}

TEST(JsonTest, LargeObjectsAreReadAndFoundByKey) {
  // 100,000 members and 200,000 repeats of one key: lookups are hashed, so
  // this takes milliseconds (a linear lookup per member took seconds).
  std::string many = "{";
  for (int i = 0; i < 100000; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  many += "}";
  auto j = ParseJson(many);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->size(), 100000u);
  EXPECT_EQ((*j)["k99999"], 99999);
  EXPECT_EQ(j->begin().key(), "k0");
  std::string repeats = "{";
  for (int i = 0; i < 200000; ++i) repeats += (i ? ",\"same\":" : "\"same\":") + std::to_string(i);
  repeats += "}";
  auto r = ParseJson(repeats);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)["same"], 199999);
}

TEST(JsonTest, LookupsHoldAsObjectsGrowAndShrinkThroughEverySize) {
  // Small objects are searched in place and large ones through their index:
  // every member stays found (and no missing one appears) on the way up,
  // through erasing back down, after copies, and with a repeated key.
  Json j = Json::object();
  auto expectAll = [&](int from, int to, const char* when) {
    SCOPED_TRACE(when);
    for (int k = 0; k < 40; ++k) {
      const std::string key = "m" + std::to_string(k);
      const bool present = k >= from && k < to;
      ASSERT_EQ(j.contains(key), present) << key;
      if (present) {
        ASSERT_EQ(j.at(key), k) << key;
      }
    }
  };
  for (int k = 0; k < 30; ++k) {
    j["m" + std::to_string(k)] = k;
    j["m" + std::to_string(k)] = k;  // assigning again keeps one member
    ASSERT_EQ(j.size(), static_cast<std::size_t>(k + 1));
    expectAll(0, k + 1, "growing");
  }
  const Json big = j;
  for (int k = 0; k < 25; ++k) {
    j.erase("m" + std::to_string(k));
    expectAll(k + 1, 30, "shrinking");
  }
  Json small = j;
  EXPECT_EQ(small.dump(), R"({"m25":25,"m26":26,"m27":27,"m28":28,"m29":29})");
  for (int k = 0; k < 25; ++k) small["m" + std::to_string(k)] = k;
  EXPECT_EQ(small.begin().key(), "m25");
  j = small;
  expectAll(0, 30, "copied back up");
  j = big;
  expectAll(0, 30, "assigned");
  EXPECT_EQ(j.begin().key(), "m0");

  std::string text = "{";
  for (int k = 0; k < 20; ++k) text += "\"m" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  text += "\"m12\":112,\"m3\":103}";
  auto parsed = ParseJson(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 20u);
  EXPECT_EQ((*parsed)["m12"], 112);
  EXPECT_EQ((*parsed)["m3"], 103);
  EXPECT_EQ(std::next(parsed->begin(), 12).key(), "m12");
}

TEST(JsonTest, DeepNestingIsRefusedBeforeAnythingIsBuilt) {
  struct Row {
    std::string text;
    bool accepted;
  };
  const Row rows[] = {
      {Nested(kMaxJsonDepth, '[', ']'), true},
      {Nested(kMaxJsonDepth + 1, '[', ']'), false},
      {Nested(10000, '[', ']'), false},
      {Nested(100000, '[', ']'), false},
      // Objects and members: {"a":{"a":...}}.
      {[] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "{\"a\":";
         s += "1";
         for (int i = 0; i < 100000; ++i) s += "}";
         return s;
       }(),
       false},
      // Deep arrays inside one member, before other members.
      {"{\"deep\":" + Nested(50000, '[', ']') + ",\"b\":1}", false},
      // Brackets inside strings do not count.
      {"{\"s\":\"" + std::string(100000, '[') + "\"}", true},
      {"{\"s\":\"\\\"[[[[\"}", true},
  };
  for (const Row& row : rows) {
    std::string error;
    auto j = ParseJson(row.text, &error);
    EXPECT_EQ(j.has_value(), row.accepted) << row.text.substr(0, 40);
    if (!row.accepted) {
      EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
    }
  }
  std::string error;
  EXPECT_FALSE(ParseJson("{\"a\":", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine
