// Scene-path helpers of Extensions: hierarchy paths out and back in, and
// GetOrAddComponent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Extensions.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/testing/WorldTest.h"

using TollbrookMain::Extensions;
using engine::GameObject;
using engine::Transform;

namespace {

// Counts its Awake calls, so that a component added twice or woken twice would show.
class Marker : public engine::Component {
 public:
  int awakes = 0;
  void Awake() override { ++awakes; }
};
// Gives the tests a component of another type to start from on the same object.
class Other : public engine::Component {};

class ExtensionsPathsTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    // The base class prepares the world first, and the objects below are made in it.
    WorldTest::SetUp();
    // r/a/b, r/a/hidden (inactive), r/c, then a second root also named "r"
    // and a root that survives scene loads.
    r = GameObject::Create("r");
    a = GameObject::Create("a", r);
    b = GameObject::Create("b", a);
    hidden = GameObject::Create("hidden", a);
    hidden->SetActive(false);
    c = GameObject::Create("c", r);
    secondR = GameObject::Create("r");
    // Exists only under the second "r", so finding it tells which of the two roots a lookup went
    // into.
    GameObject::Create("only-in-second", secondR);
    kept = GameObject::Create("kept");
    engine::DontDestroyOnLoad(kept);
  }

  // GoogleTest builds a new fixture for each test, so SetUp fills these afresh and no test sees
  // another's objects.
  GameObject* r = nullptr;
  GameObject* a = nullptr;
  GameObject* b = nullptr;
  GameObject* hidden = nullptr;
  GameObject* c = nullptr;
  GameObject* secondR = nullptr;
  GameObject* kept = nullptr;
};

// The object form has no leading slash and the transform form has one: b gives "r/a/b" and
// "/r/a/b". Code that stores a path for FindByHierarchyPath must use the object form.
TEST_F(ExtensionsPathsTest, HierarchyPathOfObjectAndOfTransform) {
  EXPECT_EQ(Extensions::GetHierarchyPath(r), "r");
  EXPECT_EQ(Extensions::GetHierarchyPath(r->transform()), "/r");
  EXPECT_EQ(Extensions::GetHierarchyPath(b), "r/a/b");
  EXPECT_EQ(Extensions::GetHierarchyPath(b->transform()), "/r/a/b");
  // The casts choose the overload, as a bare nullptr would fit both.
  EXPECT_EQ(Extensions::GetHierarchyPath(static_cast<const GameObject*>(nullptr)), "");
  EXPECT_EQ(Extensions::GetHierarchyPath(static_cast<const Transform*>(nullptr)), "");
}

TEST_F(ExtensionsPathsTest, ObjectPathFindsTheSameObjectAgain) {
  // secondR is left out because its path is "r" as well, and that leads to the first root.
  for (GameObject* go : {r, a, b, hidden, c}) {
    SCOPED_TRACE(go->name());
    const std::string path = Extensions::GetHierarchyPath(go);
    EXPECT_EQ(Extensions::FindByHierarchyPath(path), go->transform());
    EXPECT_EQ(Extensions::FindByHierarchyPath(Extensions::GetHierarchyPath(go->transform())), nullptr)
        << "the transform form starts with / and finds nothing";
  }
}

TEST_F(ExtensionsPathsTest, FindByHierarchyPath) {
  struct Row {
    const char* path;
    Transform* expected;
  };
  // A leading, trailing or doubled slash makes an empty name, which matches no object here, so
  // such paths give null instead of being tidied up. Inactive objects are found like active ones.
  const std::vector<Row> rows = {
      {"r", r->transform()},
      {"r/a", a->transform()},
      {"r/a/b", b->transform()},
      {"r/a/hidden", hidden->transform()},
      {"r/c", c->transform()},
      {"", nullptr},
      {"/", nullptr},
      {"/r", nullptr},
      {"/r/a", nullptr},
      {"x", nullptr},
      {"r/x", nullptr},
      {"r/a/x", nullptr},
      {"r/a/b/c", nullptr},
      {"r/", nullptr},
      {"r//a", nullptr},
      {"a", nullptr},  // not a root
      // The first root of that name is the one descended into.
      {"r/only-in-second", nullptr},
      // Only the active scene's roots count.
      {"kept", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("path \"" + std::string(row.path) + "\"");
    EXPECT_EQ(Extensions::FindByHierarchyPath(row.path), row.expected);
  }
}

TEST_F(ExtensionsPathsTest, DestroyedObjectsAreNotFound) {
  engine::Destroy(a);
  // No Step has run since Destroy, so the lookup must skip objects that are only marked for
  // destruction, and their children with them.
  EXPECT_EQ(Extensions::FindByHierarchyPath("r/a"), nullptr);
  EXPECT_EQ(Extensions::FindByHierarchyPath("r/a/b"), nullptr);
  engine::Destroy(r);
  // With the first root gone, the name "r" passes to the second root at once.
  EXPECT_EQ(Extensions::FindByHierarchyPath("r"), secondR->transform());
  Step();
  EXPECT_EQ(Extensions::FindByHierarchyPath("r/c"), nullptr);
  // The same path gave null in the table above, when the first "r" was still the one descended
  // into.
  EXPECT_EQ(Extensions::FindByHierarchyPath("r/only-in-second"), secondR->transform()->GetChild(0));
}

TEST_F(ExtensionsPathsTest, GetOrAddComponentAddsOnce) {
  Other* other = b->AddComponent<Other>();
  // The argument is a component, and the new one goes on the object that carries it.
  Marker* added = Extensions::GetOrAddComponent<Marker>(other);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->gameObject(), b);
  // Awake has already run, once, when the call returns.
  EXPECT_EQ(added->awakes, 1);
  EXPECT_EQ(Extensions::GetOrAddComponent<Marker>(other), added);
  EXPECT_EQ(Extensions::GetOrAddComponent<Marker>(added), added);
  EXPECT_EQ(b->GetComponents<Marker>().size(), 1u);
  // Starting from the Marker finds the existing Other, so any component of the object can serve as
  // the starting point.
  EXPECT_EQ(Extensions::GetOrAddComponent<Other>(added), other);
  // A null start gives null, so there is no object to which anything could be added.
  EXPECT_EQ(Extensions::GetOrAddComponent<Marker>(nullptr), nullptr);
}

}  // namespace
