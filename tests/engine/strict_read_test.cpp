// Strict record reading: missing and null members keep their defaults, and
// the first value of the wrong shape stops the read naming its path.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/OrderedMap.h"
#include "engine/assets/Serialization.h"

namespace {

// Two small records, one nested in the other through a list, a map and an optional, drive
// ReadStrict and WriteRecord. Each record's Describe binds JSON names to members, and the same
// list serves reading and writing. The tests cover defaults, error paths and a round trip.
struct Leaf {
  std::string name = "leaf";
  std::int32_t count = 0;
  bool on = false;
  float scale = 1.f;
  static void Describe(engine::Fields<Leaf>& f) {
    f.Field("name", &Leaf::name).Field("count", &Leaf::count).Field("on", &Leaf::on).Field("scale", &Leaf::scale);
  }
};

struct Tree {
  std::vector<Leaf> leaves;
  std::map<std::string, Leaf> named;
  std::optional<Leaf> extra;
  std::vector<std::string> tags;
  // The order of these calls is also the order of the members in the written JSON, which the round
  // trip test compares as text.
  static void Describe(engine::Fields<Tree>& f) {
    f.Field("leaves", &Tree::leaves).Field("named", &Tree::named).Field("extra", &Tree::extra).Field("tags", &Tree::tags);
  }
};

// Gives the read error's text, or an empty string when the read succeeds, so a case that is
// wrongly accepted fails its comparison.
std::string StrictError(const std::string& text) {
  Tree tree;
  try {
    engine::ReadStrict(engine::Json::parse(text), tree);
  } catch (const engine::ReadError& e) {
    return e.what();
  }
  return "";
}

TEST(StrictRead, ReadsWholeRecordsAndKeepsDefaultsForMissingAndNullMembers) {
  Tree tree;
  // Null is treated by place: in a list or map it still adds a default item, so both sizes are 2,
  // while for "tags" it leaves the member alone. The unknown member is ignored.
  engine::ReadStrict(engine::Json::parse(R"({"leaves": [{"name": "a", "count": 12.0, "on": true}, null],
      "named": {"x": {"scale": 2}, "y": null}, "extra": {"count": -3}, "tags": null, "unknown": 5})"),
                     tree);
  ASSERT_EQ(tree.leaves.size(), 2u);
  EXPECT_EQ(tree.leaves[0].name, "a");
  EXPECT_EQ(tree.leaves[0].count, 12);  // a whole number written with a fraction
  EXPECT_TRUE(tree.leaves[0].on);
  EXPECT_EQ(tree.leaves[1].name, "leaf");  // a null item stays a default one
  ASSERT_EQ(tree.named.size(), 2u);
  EXPECT_EQ(tree.named.at("x").scale, 2.f);
  EXPECT_EQ(tree.named.at("y").name, "leaf");
  ASSERT_TRUE(tree.extra);
  EXPECT_EQ(tree.extra->count, -3);
  EXPECT_TRUE(tree.tags.empty());
}

TEST(StrictRead, TheFirstWrongShapeIsNamedByItsPath) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A count has to be whole and fit 32 bits: 12.0 passes above, 2.5 does not, and 2147483648 is
  // one past the largest value. Both failures get the "out of range" message, while a quoted "2"
  // is refused for its type.
  const std::vector<Case> cases = {
      {R"({"leaves": {}})", "leaves must be an array, not object"},
      {R"({"leaves": [{}, 3]})", "leaves[1] must be an object, not number"},
      {R"({"leaves": [{"name": 1}]})", "leaves[0].name must be a text, not number"},
      {R"({"leaves": [{"count": "2"}]})", "leaves[0].count must be a whole number, not string"},
      {R"({"leaves": [{"count": 2.5}]})", "leaves[0].count is out of range: 2.5"},
      {R"({"leaves": [{"count": 2147483648}]})", "leaves[0].count is out of range: 2147483648"},
      {R"({"leaves": [{"on": 1}]})", "leaves[0].on must be a boolean, not number"},
      {R"({"named": {"x": {"scale": "big"}}})", "named.x.scale must be a number, not string"},
      {R"({"named": []})", "named must be an object, not array"},
      {R"({"extra": {"name": false}})", "extra.name must be a text, not boolean"},
      {R"({"tags": ["a", ["b"]]})", "tags[1] must be a text, not array"},
  };
  for (const Case& c : cases) EXPECT_EQ(StrictError(c.text), c.error) << c.text;
}

TEST(StrictRead, ARecordWrittenByItsFieldListReadsBackTheSame) {
  Tree tree;
  tree.leaves = {Leaf{"a", 1, true, 0.5f}};
  tree.named["k"] = Leaf{"b", 2, false, 1.f};
  const engine::Json written = engine::WriteRecord(tree);
  // An unset optional is written as null and an empty list as [], so no member is left out.
  EXPECT_EQ(written.dump(),
            R"({"leaves":[{"name":"a","count":1,"on":true,"scale":0.5}],"named":{"k":{"name":"b","count":2,"on":false,)"
            R"("scale":1.0}},"extra":null,"tags":[]})");
  Tree back;
  engine::ReadStrict(written, back);
  // The records define no equality, so the one read back is written again and the two JSON values
  // are compared.
  EXPECT_EQ(engine::WriteRecord(back), written);
}

}  // namespace
