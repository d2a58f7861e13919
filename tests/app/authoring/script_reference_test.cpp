// The script reference is read from the registries: every bound class,
// record, enum and component type has its entry, with the members' types.
#include <gtest/gtest.h>

#include <string>

#include "app/describe/Reference.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/lua/Lua.h"

namespace {

namespace ld = engine::lua::detail;

// Compares the generated text with the live registries instead of a fixed list, so a newly bound
// class or component is checked without editing this test.
TEST(ScriptReference, CoversEveryRegisteredClassEnumAndComponent) {
  // Fills the registries; the reference has to be generated after it.
  describe::RegisterDescribedTypes();
  const std::string md = describe::ScriptReference();
  const ld::Registry& registry = ld::Registry::Get();
  // Guards the loops below, which would pass without checking anything if the registry were empty.
  ASSERT_GT(registry.classes().size(), 100u);
  for (const auto& c : registry.classes()) {
    // The backticks and the newline make the whole heading match, so a longer name that merely
    // contains this one does not count.
    EXPECT_NE(md.find("### `" + c->luaName + "`\n"), std::string::npos) << c->luaName;
    for (const auto& m : c->members) EXPECT_NE(md.find("| `" + m->name + "` |"), std::string::npos) << c->luaName << "." << m->name;
  }
  for (const auto& e : registry.enums()) EXPECT_NE(md.find("### `" + e->luaName + "`\n"), std::string::npos) << e->luaName;
  for (const engine::TypeInfo* t : engine::ComponentFactory::All()) {
    // The factory's list may hold types that are not components; those are not looked for here.
    if (t->isComponent) {
      EXPECT_NE(md.find("### `" + t->name + "`\n"), std::string::npos) << t->name;
    }
  }

  // Arguments, results and value types are spelled as Lua sees them.
  for (const char* row : {"| `SetActive(self, boolean)` | method | → nothing |",
                          "| `Find(string)` | static method | → host.engine.GameObject |",
                          "| `childCount` | property | integer (read-only) |",
                          "| `game` | static property | string (read-only) |",
                          "| `orthographicSize` | number | `5.0` |",
                          "| `FloatValue` | 0 |"})
    EXPECT_NE(md.find(row), std::string::npos) << row;
}

// Checks the JSON form of the same registries: the components are keyed by name, each with its own
// "fields" object.
TEST(ScriptReference, HostTypesListEveryComponentWithItsFields) {
  describe::RegisterDescribedTypes();
  nlohmann::json types = describe::HostTypes();
  // Asserted before Camera is indexed, because operator[] on a non-const json adds a missing key
  // as null instead of failing.
  ASSERT_TRUE(types["components"].contains("Camera"));
  EXPECT_TRUE(types["components"]["Camera"]["fields"].contains("orthographic"));
  EXPECT_TRUE(types["components"]["LuaBehaviour"]["fields"].contains("injections"));
  for (const engine::TypeInfo* t : engine::ComponentFactory::All()) {
    if (t->isComponent) {
      EXPECT_TRUE(types["components"].contains(t->name)) << t->name;
    }
  }
}

}  // namespace
